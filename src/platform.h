// The few operating-system calls the tool needs, behind one interface so
// that everything else is portable C++.
#pragma once

#include "byte_reader.h"
#include "byte_writer.h"

constexpr int kStdout = 1;
constexpr int kStderr = 2;

// Opens a file for reading its bytes unchanged. Returns a descriptor, or -1
// with the errno in *error.
int open_for_reading(const char* path, int* error);
void close_file(int fd);

// Sources and sinks over a descriptor.
ByteSourceT fd_source(int fd);
ByteSinkT fd_sink(int fd);

bool is_terminal(int fd);

// Whether both descriptors lead to the same file, pipe or terminal. When it
// cannot be told, the answer is yes, which only costs some speed.
bool same_destination(int fd1, int fd2);

// The system's text for an errno value, as perror prints it.
const char* error_text(int error);
