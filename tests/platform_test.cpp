// What the platform calls tell about real descriptors: which is a terminal,
// which lead to the same place, and which is the very file being read.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

#if defined(_WIN32)
const char* const kNullDevice = "NUL";
int open_writing(const char* path) { return _open(path, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE); }
bool make_pipe(int ends[2]) { return _pipe(ends, 4096, _O_BINARY) == 0; }
void close_fd(int fd) { _close(fd); }
#else
const char* const kNullDevice = "/dev/null";
int open_writing(const char* path) { return open(path, O_WRONLY | O_CREAT, 0644); }
bool make_pipe(int ends[2]) { return pipe(ends) == 0; }
void close_fd(int fd) { close(fd); }
#endif

// The descriptors a test opens, closed and their files removed however it
// ends.
struct OpenedT {
  int fds[16] = {};
  int count = 0;
  std::string files[2];
  ~OpenedT() {
    for (int i = 0; i < count; ++i) close_fd(fds[i]);
    for (const std::string& f : files) {
      if (!f.empty()) std::remove(f.c_str());
    }
  }
  int add(int fd) {
    EXPECT_GE(fd, 0);
    fds[count++] = fd;
    return fd;
  }
};

// Each test's own names, since tests may run in parallel.
std::string scratch(const char* suffix) {
  return std::string("Platform.") + testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

TEST(Platform, OnlyATerminalIsATerminal) {
  OpenedT opened;
  opened.files[0] = scratch(".file");
  const int file = opened.add(open_writing(opened.files[0].c_str()));
  // The null device is a character device, as a terminal is.
  const int null_device = opened.add(open_writing(kNullDevice));
  int ends[2] = {-1, -1};
  ASSERT_TRUE(make_pipe(ends));
  opened.add(ends[0]);
  opened.add(ends[1]);
  EXPECT_FALSE(is_terminal(file));
  EXPECT_FALSE(is_terminal(null_device));
  EXPECT_FALSE(is_terminal(ends[1]));
#if !defined(_WIN32)
  const int master = opened.add(posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = opened.add(open(ptsname(master), O_RDWR | O_NOCTTY));
  EXPECT_TRUE(is_terminal(terminal));
#endif
}

TEST(Platform, TellsDestinationsApart) {
  OpenedT opened;
  opened.files[0] = scratch(".a");
  opened.files[1] = scratch(".b");
  const int a = opened.add(open_writing(opened.files[0].c_str()));
  const int a_again = opened.add(open_writing(opened.files[0].c_str()));
  const int b = opened.add(open_writing(opened.files[1].c_str()));
  const int null_device = opened.add(open_writing(kNullDevice));
  int ends[2] = {-1, -1};
  ASSERT_TRUE(make_pipe(ends));
  opened.add(ends[0]);
  opened.add(ends[1]);

  struct CaseT {
    const char* what;
    int fd1;
    int fd2;
    bool same_destination;
    bool same_regular_file;
  };
  std::vector<CaseT> cases = {
      {"one file, opened twice", a, a_again, true, true},
      {"two files", a, b, false, false},
      {"a file and a pipe", a, ends[1], false, false},
      {"a file and the null device", a, null_device, false, false},
      // Nothing is kept there, so warnings need not wait for lines.
      {"the null device, twice", null_device, null_device, false, false},
  };
#if !defined(_WIN32)
  // A terminal is a character device too, and keeps what both write.
  const int master = opened.add(posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string name = ptsname(master);
  const int terminal = opened.add(open(name.c_str(), O_RDWR | O_NOCTTY));
  const int terminal_again = opened.add(open(name.c_str(), O_RDWR | O_NOCTTY));
  const int other_master = opened.add(posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_EQ(grantpt(other_master), 0);
  ASSERT_EQ(unlockpt(other_master), 0);
  const int other_terminal = opened.add(open(ptsname(other_master), O_RDWR | O_NOCTTY));
  cases.push_back({"one terminal, opened twice", terminal, terminal_again, true, false});
  cases.push_back({"two terminals", terminal, other_terminal, false, false});
  cases.push_back({"a terminal and the null device", terminal, null_device, false, false});
#endif
  for (const CaseT& c : cases) {
    EXPECT_EQ(same_destination(c.fd1, c.fd2), c.same_destination) << c.what;
    EXPECT_EQ(same_destination(c.fd2, c.fd1), c.same_destination) << c.what;
    bool same = !c.same_regular_file;
    EXPECT_EQ(same_regular_file(c.fd1, c.fd2, &same), 0) << c.what;
    EXPECT_EQ(same, c.same_regular_file) << c.what;
  }
  // What the input is must be known, or the check cannot be made.
  bool same = true;
  EXPECT_EQ(same_regular_file(-1, a, &same), EBADF);
  EXPECT_FALSE(same);
}

}  // namespace

#if defined(F_SETPIPE_SZ)
// A pipe asked to hold more than the system lets this user have still
// grows, to the most it allows below that: a refused size must not leave
// it at its default.
TEST(Platform, PipeTooWideForTheSystemWidensAsFarAsAllowed) {
  std::FILE* const max_file = std::fopen("/proc/sys/fs/pipe-max-size", "r");
  long most = 0;
  if (max_file != nullptr) {
    if (std::fscanf(max_file, "%ld", &most) != 1) most = 0;
    std::fclose(max_file);
  }
  if (most <= 0) GTEST_SKIP() << "no /proc/sys/fs/pipe-max-size to read the most a pipe may hold";
  int ends[2];
  ASSERT_TRUE(make_pipe(ends)) << std::strerror(errno);
  const long usual = fcntl(ends[1], F_GETPIPE_SZ);
  // Twice the most, rounded to pages as the system rounds: refused unless
  // this user may pass the limit.
  const auto asked = static_cast<size_t>(2 * most);
  const bool refused = fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(asked)) < 0;
  fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(usual));
  if (!refused || most <= usual) {
    close_fd(ends[0]);
    close_fd(ends[1]);
    GTEST_SKIP() << "this user may widen a pipe past fs.pipe-max-size, or the most is no more than the usual size";
  }
  widen_pipe(ends[1], asked);
  EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), most);
  close_fd(ends[0]);
  close_fd(ends[1]);
}

// A pipe that already holds more than is asked keeps its size: its reader
// or an earlier writer may have widened it.
TEST(Platform, WiderPipeIsNotNarrowed) {
  int ends[2];
  ASSERT_TRUE(make_pipe(ends)) << std::strerror(errno);
  const long usual = fcntl(ends[1], F_GETPIPE_SZ);
  const long wider = fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(4 * usual));
  if (wider < 4 * usual) {
    close_fd(ends[0]);
    close_fd(ends[1]);
    GTEST_SKIP() << "a pipe cannot be widened to " << 4 * usual << " bytes here";
  }
  widen_pipe(ends[1], static_cast<size_t>(2 * usual));
  EXPECT_EQ(fcntl(ends[1], F_GETPIPE_SZ), wider);
  close_fd(ends[0]);
  close_fd(ends[1]);
}
#endif
