// Whether the caller's file-size limit (ulimit -f) lets a test write a
// file of a given size: past it the test would die of SIGXFSZ, where it
// should say that it was skipped, and why.
#pragma once

#include <cstdint>
#include <string>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

// Empty when a file of `bytes` may be written; otherwise the reason it
// may not, for GTEST_SKIP().
inline std::string file_size_limit_forbids(uint64_t bytes) {
#if defined(_WIN32)
  (void)bytes;
  return "";
#else
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= bytes) return "";
  return "the file-size limit (ulimit -f) is " + std::to_string(limit.rlim_cur) + " bytes; the test writes a file of " +
         std::to_string(bytes) + " bytes";
#endif
}
