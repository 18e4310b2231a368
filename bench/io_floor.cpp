// The floors the benchmark holds recdump against: what reading its input
// and what writing its output cost with no formatting at all.
//   io_floor read <file>   reads the file in 1 MiB pieces, as recdump does
//   io_floor pipe <file>   writes the file, the finished output, to stdout in
//                          512 KiB writes into a 1 MiB pipe, as recdump does
// The output is mapped, not read, so that the pipe floor costs no copy
// but the one into the pipe. Linux only, as the benchmark is.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dump/record_dump.h"

namespace {

int fail(const char* name) {
  std::fprintf(stderr, "io_floor: %s: %s\n", name, std::strerror(errno));
  return 1;
}

int read_floor(const char* path, int fd) {
  std::vector<unsigned char> buffer(kReadBufferSize);
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0 && errno != EINTR) return fail(path);
  }
}

int pipe_floor(const char* path, int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(path);
  const auto size = static_cast<size_t>(st.st_size);
  if (size == 0) return 0;
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return fail(path);
  madvise(mapped, size, MADV_SEQUENTIAL);
#if defined(F_SETPIPE_SZ)
  fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kPipeSize));  // not a pipe: nothing to do
#endif
  const char* p = static_cast<const char*>(mapped);
  for (size_t at = 0; at < size;) {
    const size_t piece = size - at < kWriteBufferSize ? size - at : kWriteBufferSize;
    const ssize_t put = write(STDOUT_FILENO, p + at, piece);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return fail("stdout");
    at += static_cast<size_t>(put);
  }
  munmap(mapped, size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool read_mode = argc == 3 && std::strcmp(argv[1], "read") == 0;
  const bool pipe_mode = argc == 3 && std::strcmp(argv[1], "pipe") == 0;
  if (!read_mode && !pipe_mode) {
    std::fprintf(stderr, "usage: io_floor read|pipe <file>\n");
    return 2;
  }
  const int fd = open(argv[2], O_RDONLY);
  if (fd < 0) return fail(argv[2]);
  const int status = read_mode ? read_floor(argv[2], fd) : pipe_floor(argv[2], fd);
  close(fd);
  return status;
}
