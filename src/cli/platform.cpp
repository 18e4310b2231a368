#include "cli/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "cli/utf16.h"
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

// A read or write call's result as sources and sinks give it: the bytes,
// or a negative errno. A descriptor left non-blocking by whoever started
// the program is waited on until it is ready for `reading` or writing, so
// that the retry of EAGAIN does not spin.
int64_t call_result(int64_t done, int fd, bool reading) {
  if (done >= 0) return done;
#if !defined(_WIN32)
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    pollfd p{fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
    poll(&p, 1, -1);
    return -EAGAIN;
  }
#else
  (void)fd;
  (void)reading;
#endif
  return -int64_t{errno};
}

int64_t read_fd(void* ctx, unsigned char* dst, size_t max) {
  if (max > kMaxIo) max = kMaxIo;
  const int fd = ctx_fd(ctx);
#if defined(_WIN32)
  return call_result(_read(fd, dst, static_cast<unsigned>(max)), fd, true);
#else
  return call_result(read(fd, dst, max), fd, true);
#endif
}

int64_t write_fd(void* ctx, const char* p, size_t n) {
  if (n > kMaxIo) n = kMaxIo;
  const int fd = ctx_fd(ctx);
#if defined(_WIN32)
  return call_result(_write(fd, p, static_cast<unsigned>(n)), fd, false);
#else
  return call_result(write(fd, p, n), fd, false);
#endif
}

#if defined(_WIN32)
HANDLE os_handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

int write_units(HANDLE console, const wchar_t* units, size_t n) {
  while (n > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(console, units, static_cast<DWORD>(n), &written, nullptr) || written == 0) return EIO;
    units += written;
    n -= written;
  }
  return 0;
}

// The text's characters, each line ended with CR LF as a text-mode stream
// ends it, converted piece by piece in a fixed buffer: a message about a
// lack of memory needs none.
int write_console(HANDLE console, const char* text, size_t size) {
  wchar_t units[512];
  const size_t room = sizeof units / sizeof units[0];
  size_t pending = 0;
  const char* const end = text + size;
  while (text < end) {
    if (room - pending < 2) {
      if (const int error = write_units(console, units, pending)) return error;
      pending = 0;
    }
    if (*text == '\n') {
      units[pending++] = L'\r';
      units[pending++] = L'\n';
      ++text;
      continue;
    }
    const void* const newline = std::memchr(text, '\n', static_cast<size_t>(end - text));
    const char* const line_end = newline ? static_cast<const char*>(newline) : end;
    size_t used = 0;
    pending += utf8_to_utf16(text, static_cast<size_t>(line_end - text), units + pending, room - pending, &used);
    text += used;
  }
  return write_units(console, units, pending);
}

bool same_file_id(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}
#endif

}  // namespace

ByteSourceT fd_source(int fd) { return ByteSourceT{read_fd, fd_ctx(fd)}; }
ByteSinkT fd_sink(int fd) { return ByteSinkT{write_fd, fd_ctx(fd)}; }

MessageSinkT message_sink(int fd) {
  return MessageSinkT{[](void* ctx, const char* text, size_t size) { return write_message(ctx_fd(ctx), text, size); },
                      fd_ctx(fd)};
}

int open_for_reading(const char* path, int* error) {
#if defined(_WIN32)
  const size_t size = std::strlen(path);
  auto* const wide = static_cast<wchar_t*>(std::malloc((size + 1) * sizeof(wchar_t)));
  if (!wide) {
    *error = ENOMEM;
    return -1;
  }
  size_t used = 0;
  wide[utf8_to_utf16(path, size, wide, size, &used)] = L'\0';
  const int fd = _wopen(wide, _O_RDONLY | _O_BINARY);
  const int open_error = errno;
  std::free(wide);
  errno = open_error;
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

#if defined(_WIN32)
char** utf8_arguments(int argc, wchar_t** argv) {
  const size_t count = argc > 0 ? static_cast<size_t>(argc) : 0;
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += utf8_size(argv[i], std::wcslen(argv[i])) + 1;
  void* const block = std::malloc((count + 1) * sizeof(char*) + bytes);
  if (!block) return nullptr;
  auto** const args = static_cast<char**>(block);
  char* text = reinterpret_cast<char*>(args + count + 1);
  for (size_t i = 0; i < count; ++i) {
    args[i] = text;
    text = utf16_to_utf8(argv[i], std::wcslen(argv[i]), text);
    *text++ = '\0';
  }
  args[count] = nullptr;
  return args;
}
#endif

int write_message(int fd, const char* text, size_t size) {
#if defined(_WIN32)
  const HANDLE handle = os_handle(fd);
  if (is_console(handle)) return write_console(handle, text, size);
#endif
  // Every byte, through short and interrupted writes.
  return sink_put(fd_sink(fd), text, size);
}

void widen_pipe(int fd, size_t size) {
#if defined(F_SETPIPE_SZ)
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // A size the system refuses (above fs.pipe-max-size, or past the user's
  // share of pipe pages) leaves the pipe as it was, often 64 KiB, where a
  // dump into it ran twice as slow as into 1 MiB: half as much is asked
  // then, until the system says yes or the pipe would not grow.
  const long current = fcntl(fd, F_GETPIPE_SZ);
  for (size_t ask = size; ask > static_cast<size_t>(current > 0 ? current : 0); ask /= 2) {
    if (ask <= INT32_MAX && fcntl(fd, F_SETPIPE_SZ, static_cast<int>(ask)) >= 0) return;
  }
#else
  (void)fd;
  (void)size;
#endif
}

bool is_terminal(int fd) {
#if defined(_WIN32)
  // _isatty is true for every character device, the null device too.
  return is_console(os_handle(fd));
#else
  return isatty(fd) != 0;
#endif
}

bool same_destination(int fd1, int fd2) {
#if defined(_WIN32)
  const HANDLE a = os_handle(fd1);
  const HANDLE b = os_handle(fd2);
  // A process has one console, whichever handles lead to it.
  const bool console_a = is_console(a);
  const bool console_b = is_console(b);
  if (console_a || console_b) return console_a && console_b;
  if (GetFileType(a) != GetFileType(b)) return false;
  // A character device other than the console is NUL, which keeps
  // nothing, so there is no order to keep there.
  if (GetFileType(a) == FILE_TYPE_CHAR) return false;
  BY_HANDLE_FILE_INFORMATION info_a;
  BY_HANDLE_FILE_INFORMATION info_b;
  if (!GetFileInformationByHandle(a, &info_a) || !GetFileInformationByHandle(b, &info_b)) return true;
  return same_file_id(info_a, info_b);
#else
  struct stat a {};
  struct stat b {};
  if (fstat(fd1, &a) != 0 || fstat(fd2, &b) != 0) return true;
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
  // The null device keeps nothing, so there is no order to keep there.
  struct stat null {};
  return !(S_ISCHR(a.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && a.st_rdev == null.st_rdev);
#endif
}

int same_regular_file(int in, int out, bool* same) {
  *same = false;
#if defined(_WIN32)
  const HANDLE a = os_handle(in);
  const HANDLE b = os_handle(out);
  // FILE_TYPE_UNKNOWN is also the answer of a failed call, told apart by
  // the error left.
  SetLastError(NO_ERROR);
  const DWORD type_a = GetFileType(a);
  if (type_a == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return EBADF;
  if (type_a != FILE_TYPE_DISK || GetFileType(b) != FILE_TYPE_DISK) return 0;
  BY_HANDLE_FILE_INFORMATION info_a;
  BY_HANDLE_FILE_INFORMATION info_b;
  if (!GetFileInformationByHandle(a, &info_a)) return EIO;
  *same = GetFileInformationByHandle(b, &info_b) && same_file_id(info_a, info_b);
#else
  struct stat a {};
  struct stat b {};
  if (fstat(in, &a) != 0) return errno;
  *same = fstat(out, &b) == 0 && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#endif
  return 0;
}

const char* error_text(int error) { return std::strerror(error); }
