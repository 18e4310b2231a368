// One input of the fuzzer: the bytes as a record file, through the real
// dump in memory, held against the printf reference.
#pragma once

#include <cstddef>
#include <cstdint>

// Aborts, after saying why on stderr, when the dump prints other bytes than
// the reference or ends otherwise than it should. Inputs that may print up
// to 256 KiB are compared byte by byte. Larger ones go to sinks that keep
// a count, a tail and a running hash of each stream, and that report a
// full disk after 1 MiB; the reference is streamed through the same
// hash as far as the dump got. Only lines of over 8 MiB, and a shared
// stream with warnings given when reached, are counted alone.
//
// With a shared destination the one stream must hold each warning after
// the lines before it and ahead of its own record's line, as a dump that
// flushes once per record puts it; a bad field preceded within its record
// by more than the read buffer may be warned about anywhere from the start
// of its line to the field itself.
//
// The reserved bytes of the first two descriptor slots, which the dump
// ignores, choose how the file is fed and its output drained; all 0 is the
// program's own setting:
//   byte 1  most bytes one read returns, 0 for no limit
//   byte 2  read buffer of 1024 + (b - 1) * 61 bytes, 0 for 1 MiB
//   byte 3  write buffer of b bytes, 0 for 512 KiB
//   byte 9  1-127: reading fails at b/127 of the file;
//           128-255: writing fails at (b - 128)/128 of the output, both
//           streams together with a shared destination (a counted input's
//           sink always fails after 1 MiB instead)
//   byte 10 bit 0: every read and write is first refused with EINTR and
//           EAGAIN; bits 1-7: most bytes one write takes, 0 for no limit
//           (a counted input's sink takes whole writes at once)
//   byte 11 bit 0: stdout and stderr share one destination, so complete
//           lines are flushed before each warning; bit 1: stdout is a
//           terminal, flushed at each line end, which must end a write;
//           bits 2-3: the conversion level, 0 the harness's (the
//           machine's unless a test chose one), 1 portable, 2 AVX2,
//           3 AVX-512, each at most the machine's

void check_dump_input(const uint8_t* data, size_t size);
