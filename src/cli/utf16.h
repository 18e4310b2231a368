// UTF-16, in which Windows hands over names, to and from UTF-8, the
// program's own text. Exact for every sequence of 16-bit units: a
// surrogate without its partner, which a Windows file name may hold, goes
// to UTF-8 as the three bytes of its code point and comes back as itself,
// so that every name reopens the file it named.
#pragma once

#include <cstddef>

// One UTF-16 unit per wchar_t, as on Windows; a wider wchar_t holds the
// units as well, which lets the conversion be tested anywhere.

// The UTF-8 size of units[0, n).
size_t utf8_size(const wchar_t* units, size_t n);

// Writes the utf8_size(units, n) bytes at out and returns their end.
char* utf16_to_utf8(const wchar_t* units, size_t n, char* out);

// Converts text[0, size) into at most `room` units at out, as far as whole
// characters fit, and sets *used to the bytes converted; returns the units
// written. Never more units than bytes, so room = size takes all; room 2
// always makes progress. A byte that begins no well-formed character
// becomes U+FFFD.
size_t utf8_to_utf16(const char* text, size_t size, wchar_t* out, size_t room, size_t* used);
