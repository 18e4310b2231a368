// The few operating-system calls the tool needs, behind one interface so
// that everything else is portable C++.
#pragma once

#include <cstddef>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "cli/message.h"

constexpr int kStdout = 1;
constexpr int kStderr = 2;

// Opens the file named by `path`, UTF-8 text, for reading its bytes
// unchanged. On Windows the name is opened as UTF-16, so any name opens.
// Returns a descriptor, or -1 with the errno in *error.
int open_for_reading(const char* path, int* error);
void close_file(int fd);

#if defined(_WIN32)
// wmain's UTF-16 arguments as UTF-8, followed by a null pointer, in one
// block for std::free; nullptr when there is no memory for it.
char** utf8_arguments(int argc, wchar_t** argv);
#endif

// Writes a message, UTF-8 text that may carry a name, whole: to a Windows
// console as its characters, so that a name shows as it was typed;
// anywhere else as its bytes. Returns 0, or the errno of a failed write.
int write_message(int fd, const char* text, size_t size);

// write_message() over fd, for send_message().
MessageSinkT message_sink(int fd);

// Sources and sinks over a descriptor.
ByteSourceT fd_source(int fd);
ByteSinkT fd_sink(int fd);

// When fd is a pipe, asks the system to let it hold `size` bytes, so that
// a writer can go on formatting while the reader drains what it wrote
// before; where the system says no, the most below that it allows, by
// halves. Does nothing elsewhere.
void widen_pipe(int fd, size_t size);

// A terminal, or on Windows a console; not a file, a pipe or the null
// device.
bool is_terminal(int fd);

// Whether both descriptors lead to the same file, pipe or terminal, where
// the order of what each writes must be kept; the null device keeps
// nothing, so it is no such place. When it cannot be told, the answer is
// yes, which only costs some speed.
bool same_destination(int fd1, int fd2);

// Whether `out` writes to the very regular file that `in` reads, so that a
// dump would read its own output back: in *same. Returns 0, or the errno
// when what `in` is cannot be told, so that the caller need not guess. An
// `out` that cannot be told is no such file: writing to it fails anyway.
int same_regular_file(int in, int out, bool* same);

// The system's text for an errno value, as perror prints it.
const char* error_text(int error);
