// The built program started directly, with standard streams that no shell
// redirection sets up: a terminal, a non-blocking pipe, no arguments at
// all. Linux only: the tests look in /proc to see the program asleep,
// waiting for input or for room, so that what they check never depends on
// timing. Runs from the directory that holds recdump.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "file_size_limit.h"
#include "cli/platform.h"
#include "dump/record_dump.h"
#include "record_file.h"
#include "reference_dump.h"

extern char** environ;

namespace {

// A descriptor of the test's, closed however the test ends.
struct FdT {
  int fd = -1;
  FdT() = default;
  explicit FdT(int f) : fd(f) {}
  FdT(const FdT&) = delete;
  FdT& operator=(const FdT&) = delete;
  ~FdT() { reset(); }
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

struct StatPathT {
  char text[64];
};

StatPathT process_stat(pid_t pid) {
  StatPathT path{};
  std::snprintf(path.text, sizeof path.text, "/proc/%d/stat", static_cast<int>(pid));
  return path;
}

StatPathT own_thread_stat() {
  StatPathT path{};
  std::snprintf(path.text, sizeof path.text, "/proc/self/task/%ld/stat", static_cast<long>(syscall(SYS_gettid)));
  return path;
}

// The state letter of a process or thread ('R' running, 'S' asleep, 'Z'
// ended...), '?' when it cannot be read. Allocates nothing, since one
// thread calls it while another waits in a system call.
char task_state(const StatPathT& path) {
  const int fd = open(path.text, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '?';
  char text[512];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return '?';
  text[got] = '\0';
  // "pid (name) S ...", where the name may hold a ')'.
  const char* const paren = std::strrchr(text, ')');
  return paren && paren[1] == ' ' && paren[2] != '\0' ? paren[2] : '?';
}

bool tasks_can_be_watched() { return task_state(process_stat(getpid())) == 'R'; }

// Returns once the task is asleep, or gone. The program sleeps only where
// it waits for input or for room in its output: it has then written all
// it can until it gets either.
void wait_until_asleep(const StatPathT& path) {
  for (;;) {
    const char state = task_state(path);
    if (state == 'S' || state == 'Z' || state == 'X' || state == '?') return;
    sched_yield();
  }
}

// Starts recdump with `argv`, which need not hold even its name, and the
// descriptors as its standard streams. All of the test's own descriptors
// are close-on-exec, so the program holds no end of its input's pipe.
pid_t start(const std::vector<const char*>& argv, int in, int out, int err) {
  std::vector<char*> args(argv.size() + 1, nullptr);
  for (size_t i = 0; i < argv.size(); ++i) args[i] = const_cast<char*>(argv[i]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, RECDUMP_COMMAND, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(error, 0) << std::strerror(error);
  return error == 0 ? pid : -1;
}

int exit_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void put_all(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    ASSERT_GT(put, 0) << std::strerror(errno);
    at += static_cast<size_t>(put);
  }
}

// Everything up to the end of the data.
std::string read_all(int fd) {
  std::string bytes;
  char piece[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.append(piece, static_cast<size_t>(got));
  }
}

// Files of each test get the test's name, so tests may run in parallel.
std::string scratch(const char* suffix) {
  const testing::TestInfo* const test = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test->test_suite_name()) + "." + test->name() + "." + suffix;
}

int open_scratch(const std::string& path) { return open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

// What a file opened by open_scratch() holds now.
std::string read_back(int fd) {
  lseek(fd, 0, SEEK_SET);
  return read_all(fd);
}

// A terminal in raw mode, so that its bytes are the program's own, no CR
// put before each LF. The test holds the program's end too: what the
// program wrote stays readable after it has ended.
struct TerminalT {
  FdT master;
  FdT slave;
};

bool open_terminal(TerminalT& t) {
  t.master.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master.fd < 0 || grantpt(t.master.fd) != 0 || unlockpt(t.master.fd) != 0) return false;
  const char* const name = ptsname(t.master.fd);
  if (!name) return false;
  t.slave.fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (t.slave.fd < 0 || tcgetattr(t.slave.fd, &raw) != 0) return false;
  cfmakeraw(&raw);
  return tcsetattr(t.slave.fd, TCSANOW, &raw) == 0;
}

// What the terminal has been given since last asked. A marker written
// behind the program's bytes ends them: the terminal keeps the order of
// writes, and the program, asleep or ended, writes nothing meanwhile.
std::string shown(const TerminalT& t) {
  const char marker = '\x01';
  if (write(t.slave.fd, &marker, 1) != 1) return "(the marker could not be written)";
  std::string bytes;
  char piece[4096];
  for (;;) {
    const size_t at = bytes.find(marker);
    if (at != std::string::npos) return bytes.substr(0, at);
    const ssize_t got = read(t.master.fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes + "(the terminal failed)";
    bytes.append(piece, static_cast<size_t>(got));
  }
}

// One piece of the input and what the terminal then shows.
struct StepT {
  std::string feed;
  std::string shown;
};

struct TerminalCaseT {
  const char* what;
  bool merge;                // stderr on the terminal too, as 2>&1 puts it
  std::vector<StepT> steps;  // each fed and shown before the next is fed
  std::string at_end;        // shown once the input has ended
  std::string err;           // a stderr of its own, a file, ends with this
};

// On a terminal each line appears as soon as it is complete, not when the
// buffer fills or the program ends, and a warning ahead of its own
// record's line. The input is a pipe the test feeds piece by piece, and
// each piece's lines must be on the terminal before the next is fed.
TEST(Terminal, EachLineAppearsOnceComplete) {
  if (!tasks_can_be_watched()) GTEST_SKIP() << "/proc does not tell when the program waits";
  if (TerminalT probe; !open_terminal(probe)) GTEST_SKIP() << "no terminal to be had: " << std::strerror(errno);
  signal(SIGPIPE, SIG_IGN);  // a program that ended early must not end the test
  const std::string ab = i32(1) + text_field("ab", 4);
  const std::string warn = "Bad type X. Ignored\n";
  const std::string with_bad = header_block({{'I', 3}, {'X', 1}});
  const TerminalCaseT cases[] = {
      {"records",
       false,
       {{header_block({{'I', 3}, {'C', 4}}), "I,3,C,4 \n"},
        {ab, "001,ab  \n"},
        {i32(-2) + text_field("cd", 4) + i32(3) + text_field("", 4), "-002,cd  \n003,    \n"}},
       "\n",
       ""},
      {"a record in two pieces",
       false,
       {{header_block({{'I', 3}, {'C', 4}}), "I,3,C,4 \n"}, {ab.substr(0, 6), ""}, {ab.substr(6), "001,ab  \n"}},
       "\n",
       ""},
      {"a record cut short by the end",
       false,
       {{header_block({{'I', 3}, {'C', 4}}), "I,3,C,4 \n"}, {ab + i32(5), "001,ab  \n"}},
       "005,\n",
       ""},
      {"warnings on the same terminal",
       true,
       {{with_bad, "I,3,X,1 \n"}, {i32(7), warn + "007,\n"}, {i32(8) + i32(9), warn + "008,\n" + warn + "009,\n"}},
       "\n",
       ""},
      {"warnings to a file of their own",
       false,
       {{with_bad, "I,3,X,1 \n"}, {i32(7), "007,\n"}, {i32(8), "008,\n"}},
       "\n",
       warn + warn},
      // The line feed ends no line of the dump: the warning still comes
      // ahead of all of the record's line.
      {"a line feed in a text",
       true,
       {{header_block({{'C', 4}, {'X', 1}}), "C,4,X,1 \n"}, {text_field("a\nb", 4), warn + "a\nb ,\n"}},
       "\n",
       ""},
  };
  for (const TerminalCaseT& c : cases) {
    TerminalT terminal;
    ASSERT_TRUE(open_terminal(terminal)) << std::strerror(errno);
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    FdT in(ends[0]);
    FdT feed(ends[1]);
    const std::string err_path = scratch("err");
    FdT err_file(c.merge ? -1 : open_scratch(err_path));
    const int err = c.merge ? terminal.slave.fd : err_file.fd;
    ASSERT_GE(err, 0);
    const pid_t pid = start({RECDUMP_COMMAND, "/dev/stdin"}, in.fd, terminal.slave.fd, err);
    ASSERT_GT(pid, 0);
    in.reset();
    const StatPathT program = process_stat(pid);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      put_all(feed.fd, c.steps[i].feed);
      wait_until_asleep(program);
      EXPECT_EQ(shown(terminal), c.steps[i].shown) << c.what << ", piece " << i;
    }
    feed.reset();
    EXPECT_EQ(exit_status(pid), 0) << c.what;
    EXPECT_EQ(shown(terminal), c.at_end) << c.what << ", at the end";
    if (!c.merge) {
      EXPECT_EQ(read_back(err_file.fd), c.err) << c.what;
      std::remove(err_path.c_str());
    }
  }
}

// A descriptor left non-blocking by whoever started the program refuses
// reads and writes with EAGAIN. A source or sink over it then waits until
// it is ready before it hands the EAGAIN on to be tried again, rather than
// have the caller spin. Another thread makes it ready, once this one is
// seen asleep.
TEST(NonBlocking, DescriptorIsWaitedOnNotSpunOn) {
  if (!tasks_can_be_watched()) GTEST_SKIP() << "/proc does not tell when a thread waits";
  struct CaseT {
    const char* what;
    bool reading;
  };
  const CaseT cases[] = {{"an empty pipe, read", true}, {"a full pipe, written", false}};
  for (const CaseT& c : cases) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    FdT read_end(ends[0]);
    FdT write_end(ends[1]);
    const int fd = c.reading ? read_end.fd : write_end.fd;
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    char page[4096] = {};
    if (!c.reading) {
      while (write(fd, page, sizeof page) > 0) {
      }
      ASSERT_EQ(errno, EAGAIN);
    }
    const StatPathT self = own_thread_stat();
    std::atomic<bool> calling{false};
    std::atomic<bool> returned{false};
    std::thread helper([&] {
      while (!calling) sched_yield();
      while (!returned && task_state(self) != 'S') sched_yield();
      if (returned) return;
      char byte = 'x';
      char drained[sizeof page];
      // A byte to read, or a page's room to write.
      const ssize_t done = c.reading ? write(write_end.fd, &byte, 1) : read(read_end.fd, drained, sizeof drained);
      (void)done;
    });
    const ByteSourceT source = fd_source(fd);
    const ByteSinkT sink = fd_sink(fd);
    unsigned char byte = 0;
    calling = true;
    const int64_t first = c.reading ? source.read(source.ctx, &byte, 1) : sink.write(sink.ctx, page, sizeof page);
    pollfd p{fd, static_cast<short>(c.reading ? POLLIN : POLLOUT), 0};
    const bool ready = poll(&p, 1, 0) == 1;
    returned = true;
    helper.join();
    EXPECT_EQ(first, -EAGAIN) << c.what;
    EXPECT_TRUE(ready) << c.what << ": EAGAIN came back before the descriptor was ready";
    if (ready) {
      // And the call tried again goes through.
      const int64_t again = c.reading ? source.read(source.ctx, &byte, 1) : sink.write(sink.ctx, page, sizeof page);
      EXPECT_EQ(again, c.reading ? 1 : static_cast<int64_t>(sizeof page)) << c.what;
    }
  }
}

// The program's stdout left non-blocking, and a reader that takes nothing
// until the program is asleep, the pipe full: every write past that point
// is first refused with EAGAIN. The dump must still arrive whole.
TEST(NonBlocking, StdoutPipeThatFillsLosesNothing) {
  if (!tasks_can_be_watched()) GTEST_SKIP() << "/proc does not tell when the program waits";
  std::string file = header_block({{'I', 10}, {'C', 50}});
  for (int i = 0; i < 50000; ++i) file += i32(i * 7919) + text_field("record " + std::to_string(i), 50);
  if (const std::string forbids = file_size_limit_forbids(file.size()); !forbids.empty()) GTEST_SKIP() << forbids;
  const std::string expected = reference_dump_bytes(file).out;
  // More than the pipe and the program's buffer hold together.
  ASSERT_GT(expected.size(), kPipeSize + kWriteBufferSize);
  const std::string path = scratch("rec");
  {
    FdT f(open_scratch(path));
    ASSERT_GE(f.fd, 0);
    put_all(f.fd, file);
  }
  const std::string err_path = scratch("err");
  FdT err(open_scratch(err_path));
  FdT null_device(open("/dev/null", O_RDONLY | O_CLOEXEC));
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  FdT read_end(ends[0]);
  FdT write_end(ends[1]);
  ASSERT_EQ(fcntl(write_end.fd, F_SETFL, fcntl(write_end.fd, F_GETFL) | O_NONBLOCK), 0);
  const pid_t pid = start({RECDUMP_COMMAND, path.c_str()}, null_device.fd, write_end.fd, err.fd);
  ASSERT_GT(pid, 0);
  write_end.reset();
  wait_until_asleep(process_stat(pid));
  const std::string out = read_all(read_end.fd);
  EXPECT_EQ(exit_status(pid), 0);
  EXPECT_EQ(read_back(err.fd), "");
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
  std::remove(path.c_str());
  std::remove(err_path.c_str());
}

// With no name to go by, the usage message names the program recdump. An
// argument list without even the name is made by the system into one
// empty name (Linux since 5.18), or reaches the program as argc 0.
TEST(EmptyArgv, UsageWithoutAProgramNameSaysRecdump) {
  struct CaseT {
    const char* what;
    std::vector<const char*> argv;
  };
  const CaseT cases[] = {{"no arguments at all", {}}, {"an empty name", {""}}};
  for (const CaseT& c : cases) {
    const std::string out_path = scratch("out");
    const std::string err_path = scratch("err");
    FdT out(open_scratch(out_path));
    FdT err(open_scratch(err_path));
    FdT null_device(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const pid_t pid = start(c.argv, null_device.fd, out.fd, err.fd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_status(pid), 1) << c.what;
    EXPECT_EQ(read_back(out.fd), "Usage recdump filename\nwhere filename is the name of Vardelk file to dump\n") << c.what;
    EXPECT_EQ(read_back(err.fd), "") << c.what;
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
  }
}

}  // namespace
