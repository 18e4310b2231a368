#include "platform.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A descriptor travels in the context pointer itself.
void* fd_ctx(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd)); }
int ctx_fd(void* ctx) { return static_cast<int>(reinterpret_cast<intptr_t>(ctx)); }

// Large enough that the per-call cost vanishes, small enough for the
// 32-bit counts of the Windows runtime.
constexpr size_t kMaxIo = size_t{1} << 30;

#if !defined(_WIN32)
// A descriptor left non-blocking by whoever started the program: wait until
// it is ready, so that the retry of EAGAIN does not spin.
void wait_until_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  poll(&p, 1, -1);
}
#endif

int64_t read_fd(void* ctx, unsigned char* dst, size_t max) {
  if (max > kMaxIo) max = kMaxIo;
#if defined(_WIN32)
  const int got = _read(ctx_fd(ctx), dst, static_cast<unsigned>(max));
#else
  const ssize_t got = read(ctx_fd(ctx), dst, max);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    wait_until_ready(ctx_fd(ctx), POLLIN);
    return -EAGAIN;
  }
#endif
  return got >= 0 ? got : -int64_t{errno};
}

int64_t write_fd(void* ctx, const char* p, size_t n) {
  if (n > kMaxIo) n = kMaxIo;
#if defined(_WIN32)
  const int put = _write(ctx_fd(ctx), p, static_cast<unsigned>(n));
#else
  const ssize_t put = write(ctx_fd(ctx), p, n);
  if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    wait_until_ready(ctx_fd(ctx), POLLOUT);
    return -EAGAIN;
  }
#endif
  return put >= 0 ? put : -int64_t{errno};
}

}  // namespace

int open_for_reading(const char* path, int* error) {
#if defined(_WIN32)
  const int fd = _open(path, _O_RDONLY | _O_BINARY);
#else
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
#endif
  if (fd < 0) *error = errno;
  return fd;
}

void close_file(int fd) {
#if defined(_WIN32)
  _close(fd);
#else
  close(fd);
#endif
}

ByteSourceT fd_source(int fd) { return ByteSourceT{read_fd, fd_ctx(fd)}; }
ByteSinkT fd_sink(int fd) { return ByteSinkT{write_fd, fd_ctx(fd)}; }

bool is_terminal(int fd) {
#if defined(_WIN32)
  return _isatty(fd) != 0;
#else
  return isatty(fd) != 0;
#endif
}

bool same_destination(int fd1, int fd2) {
#if defined(_WIN32)
  (void)fd1;
  (void)fd2;
  return true;
#else
  struct stat a {};
  struct stat b {};
  if (fstat(fd1, &a) != 0 || fstat(fd2, &b) != 0) return true;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
}

const char* error_text(int error) { return std::strerror(error); }
