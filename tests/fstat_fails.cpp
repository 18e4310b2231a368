// Loaded into recdump with LD_PRELOAD by a test: fstat fails with EIO for
// every descriptor above the standard streams, as on a file system gone
// bad, so that the test sees what the program does without its input's
// identity. The standard streams keep the real fstat.
#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace {

using FstatT = int (*)(int, void*);

int fstat_or_fail(const char* name, int fd, void* st) {
  if (fd > 2) {
    errno = EIO;
    return -1;
  }
  void* const symbol = dlsym(RTLD_NEXT, name);
  if (!symbol) {
    errno = ENOSYS;
    return -1;
  }
  FstatT real = nullptr;
  std::memcpy(&real, &symbol, sizeof real);  // a data pointer to a function pointer, as dlsym requires
  return real(fd, st);
}

}  // namespace

// Both names: with 64-bit file offsets the program calls fstat64.
extern "C" int fstat(int fd, void* st) { return fstat_or_fail("fstat", fd, st); }
extern "C" int fstat64(int fd, void* st) { return fstat_or_fail("fstat64", fd, st); }
