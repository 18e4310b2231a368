// The built program under resource limits: memory must follow what is read,
// never what a header declares, and every run must end. Linux only, and
// not under AddressSanitizer, which cannot run in a limited address space.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "record_file.h"

namespace {

struct LimitsT {
  rlim_t address_space = RLIM_INFINITY;
  // A spinning run is killed instead of hanging the suite.
  rlim_t cpu_seconds = 60;
  // More output than this is taken for a run that never ends.
  uint64_t most_output = uint64_t{1} << 30;
  // Standard output goes here rather than to the test's pipe: /dev/full
  // is a disk with no room left.
  const char* stdout_to = nullptr;
};

// What goes into standard input: head, then `fill` copies of one byte.
struct FeedT {
  std::string head;
  uint64_t fill = 0;
  char fill_byte = 'a';
};

struct LimitedRunT {
  int status;         // the exit status, or 128 + the signal that ended it
  int exec_error;     // errno of a failed exec, 0 if the program was started
  uint64_t out_bytes;
  std::string out;    // the first 4 KiB of standard output
  std::string err;
  long max_rss_kib;
  long stdout_pipe_size;  // as the run left it
};

constexpr size_t kKeptOutput = 4096;

// The exec's errno goes back through `report`, which the exec closes when it
// succeeds.
[[noreturn]] void exec_recdump(const std::string& path, const LimitsT& limits, const int pipes[3][2], int report) {
  // Moved above 2 first: a pipe end may itself be 0, 1 or 2 when the test
  // was started with a standard stream closed.
  const int ends[3] = {fcntl(pipes[0][0], F_DUPFD, 3), fcntl(pipes[1][1], F_DUPFD, 3),
                       fcntl(pipes[2][1], F_DUPFD, 3)};
  for (int i = 0; i < 3; ++i) {
    for (int side = 0; side < 2; ++side) {
      if (pipes[i][side] > 2) close(pipes[i][side]);
    }
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (ends[fd] < 0 || dup2(ends[fd], fd) != fd) _exit(126);
    close(ends[fd]);
  }
  if (limits.stdout_to != nullptr) {
    const int out = open(limits.stdout_to, O_WRONLY);
    if (out < 0 || dup2(out, 1) != 1) _exit(126);
    close(out);
  }
  signal(SIGPIPE, SIG_DFL);
  const rlimit as{limits.address_space, limits.address_space};
  const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds};
  if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(126);
  execl(RECDUMP_COMMAND, RECDUMP_COMMAND, path.c_str(), static_cast<char*>(nullptr));
  const int error = errno;
  if (write(report, &error, sizeof error) != sizeof error) _exit(126);
  _exit(127);
}

// Feeds standard input and drains both outputs at once, so that neither
// side waits on the other, then reaps the child with its resource usage.
LimitedRunT run_limited(const std::string& path, const LimitsT& limits, const FeedT& feed = {}) {
  LimitedRunT run{-1, 0, 0, "", "", 0, 0};
  int pipes[3][2];
  for (auto& p : pipes) {
    if (pipe(p) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return run;
    }
  }
  int report[2];
  if (pipe(report) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return run;
  }
  // Above 2, out of the way of the standard streams, and closed by the exec.
  const int report_end = fcntl(report[1], F_DUPFD_CLOEXEC, 3);
  close(report[1]);
  const pid_t pid = fork();
  if (pid == 0) exec_recdump(path, limits, pipes, report_end);
  close(report_end);
  close(pipes[0][0]);
  close(pipes[1][1]);
  close(pipes[2][1]);
  int in = pipes[0][1];
  fcntl(in, F_SETFL, O_NONBLOCK);
  // Keeps the pipe, whose size the program may change, past its end of data.
  const int out_pipe = dup(pipes[1][0]);

  const std::string fill(1 << 16, feed.fill_byte);
  std::string pending = feed.head;
  uint64_t fill_left = feed.fill;
  pollfd fds[3] = {{pipes[1][0], POLLIN, 0}, {pipes[2][0], POLLIN, 0}, {in, POLLOUT, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (fds[2].fd >= 0 && pending.empty() && fill_left > 0) {
      pending.assign(fill, 0, fill_left < fill.size() ? fill_left : fill.size());
      fill_left -= pending.size();
    }
    if (fds[2].fd >= 0 && pending.empty()) {
      close(in);
      fds[2].fd = -1;
    }
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      break;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t put = write(in, pending.data(), pending.size());
      if (put > 0) {
        pending.erase(0, static_cast<size_t>(put));
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        // The program stopped reading: it has ended, or is about to.
        close(in);
        fds[2].fd = -1;
      }
    }
    char buf[1 << 16];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        close(fds[i].fd);
        fds[i].fd = -1;
      } else if (i == 1) {
        run.err.append(buf, static_cast<size_t>(got));
      } else {
        const size_t keep = run.out.size() < kKeptOutput ? kKeptOutput - run.out.size() : 0;
        run.out.append(buf, static_cast<size_t>(got) < keep ? static_cast<size_t>(got) : keep);
        run.out_bytes += static_cast<uint64_t>(got);
        if (run.out_bytes > limits.most_output) kill(pid, SIGKILL);
      }
    }
  }
  if (fds[2].fd >= 0) close(in);

  int status = 0;
  rusage usage{};
  const pid_t waited = wait4(pid, &status, 0, &usage);
  const int wait_error = errno;
  run.stdout_pipe_size = fcntl(out_pipe, F_GETPIPE_SZ);
  close(out_pipe);
  if (waited != pid) {
    ADD_FAILURE() << "wait4: " << std::strerror(wait_error);
    return run;
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.max_rss_kib = usage.ru_maxrss;
  int error = 0;
  if (read(report[0], &error, sizeof error) == sizeof error) run.exec_error = error;
  close(report[0]);
  return run;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fixture(const std::string& bytes) {
  std::string path = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".rec";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class Limits : public testing::Test {
 protected:
  // Feeding a program that has stopped reading must give EPIPE, not end
  // the test.
  void SetUp() override { previous_ = signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { signal(SIGPIPE, previous_); }

 private:
  void (*previous_)(int) = SIG_DFL;
};

// However little memory there is, the run dumps the file or says that
// memory ran out, with status 1: never an abort. Where the memory runs out
// moves with the build, so the limits sweep from too little to start the
// program to enough for the whole dump.
TEST_F(Limits, TightAddressSpaceNeverAborts) {
  const std::string expected = read_file(EXAMPLES_DIR "/sample.txt");
  ASSERT_FALSE(expected.empty());
  const std::string no_memory = RECDUMP_COMMAND ": Cannot allocate memory\n";
  int dumped = 0;
  int out_of_memory = 0;
  for (rlim_t kib = 1024; kib <= rlim_t{12} * 1024; kib += 128) {
    LimitsT limits;
    limits.address_space = kib << 10;
    const LimitedRunT run = run_limited(EXAMPLES_DIR "/sample.rec", limits);
    // Too little for the exec, or for the dynamic loader to map the
    // libraries or to set up the first thread: the program never ran.
    // Which of these a limit meets moves with the binary's size.
    if (run.exec_error != 0) continue;
    if (run.status == 127 && (run.err.find("error while loading shared libraries") != std::string::npos ||
                              run.err.find("cannot allocate TLS data structures") != std::string::npos)) {
      continue;
    }
    if (run.status == 0) {
      ++dumped;
      EXPECT_EQ(run.out, expected) << kib << " KiB";
      EXPECT_EQ(run.err, "") << kib << " KiB";
    } else {
      ++out_of_memory;
      EXPECT_EQ(run.status, 1) << kib << " KiB: " << run.err;
      EXPECT_EQ(run.out, "") << kib << " KiB";
      EXPECT_EQ(run.err, no_memory) << kib << " KiB";
    }
  }
  // Both ends of the band were reached, or the sweep showed nothing.
  EXPECT_GT(dumped, 0);
  EXPECT_GT(out_of_memory, 0);
}

// The widest text, and more bytes before its first zero byte than the
// address space can hold: the run ends with the field named, never with a
// crash, and a stdout that failed as well is reported after it. The data
// comes through a pipe, so no large file is written; twice the address
// space in bytes cannot be held however the memory is laid out.
TEST_F(Limits, TextTooLargeToHoldIsReported) {
  const std::string no_memory = "/dev/stdin: field 1 (C,2147483647): Cannot allocate memory\n";
  const struct {
    const char* stdout_to;
    std::string out;
    std::string err;
  } cases[] = {
      {nullptr, "C,2147483647 \n\n", no_memory},
      {"/dev/full", "", no_memory + "stdout: " + std::strerror(ENOSPC) + "\n"},
  };
  for (const auto& c : cases) {
    const std::string name = c.stdout_to ? c.stdout_to : "a pipe";
    if (c.stdout_to && access(c.stdout_to, W_OK) != 0) {
      GTEST_SKIP() << c.stdout_to << " cannot be written: " << std::strerror(errno);
    }
    LimitsT limits;
    limits.address_space = rlim_t{16} << 20;
    limits.stdout_to = c.stdout_to;
    FeedT feed;
    feed.head = header_block({{'C', INT32_MAX}});
    feed.fill = 2 * uint64_t{limits.address_space};
    const LimitedRunT run = run_limited("/dev/stdin", limits, feed);
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, c.err) << name;
    EXPECT_EQ(run.out, c.out) << name;
  }
}

// A text longer than the read buffer is held only until it is printed:
// forty of them, 44 MB in all, dump in a 16 MiB address space.
TEST_F(Limits, LongTextsAreLetGoOnceWritten) {
  const int32_t w = 1100000;
  const uint64_t records = 40;
  LimitsT limits;
  limits.address_space = rlim_t{16} << 20;
  FeedT feed;
  feed.head = header_block({{'C', w}});
  feed.fill = records * (w + 1);
  const LimitedRunT run = run_limited("/dev/stdin", limits, feed);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string header = "C,1100000 \n";
  EXPECT_EQ(run.out_bytes, header.size() + records * (w + 1) + 1);
  EXPECT_EQ(run.out.substr(0, header.size() + 3), header + "aaa");
}

// Padding is streamed: a field printed 50 MB wide needs no 50 MB buffer.
TEST_F(Limits, HugeNumberWidthKeepsMemorySmall) {
  const int32_t w = 50000000;
  const LimitedRunT run = run_limited(fixture(header_block({{'I', w}}) + i32(7) + i32(-8)), LimitsT{});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string header = "I,50000000 \n";
  EXPECT_EQ(run.out_bytes, header.size() + (w + 1) + (1 + w + 1) + 1);
  EXPECT_EQ(run.out.substr(0, header.size() + 3), header + "000");
  EXPECT_LT(run.max_rss_kib, 16 * 1024);
}

// A pipe on stdout is widened to hold two writes, so that the dump goes on
// formatting while the reader drains it: a speed the output cannot show.
// Skipped where this user may not widen a pipe that far (fs.pipe-max-size,
// or the pipe pages its other pipes hold).
TEST_F(Limits, OutputPipeIsWidened) {
  const long widened = long{1} << 20;
  int probe[2];
  ASSERT_EQ(pipe(probe), 0) << std::strerror(errno);
  const long usual = fcntl(probe[0], F_GETPIPE_SZ);
  const bool may_widen = fcntl(probe[0], F_SETPIPE_SZ, widened) >= widened;
  const int error = errno;
  close(probe[0]);
  close(probe[1]);
  if (!may_widen) GTEST_SKIP() << "a pipe cannot be widened to " << widened << " bytes: " << std::strerror(error);
  const LimitedRunT run = run_limited(EXAMPLES_DIR "/sample.rec", LimitsT{});
  EXPECT_EQ(run.status, 0);
  EXPECT_GT(run.stdout_pipe_size, usual);
}

// Fields that read nothing never meet the end of the data; the run must
// end anyway, after one record line.
TEST_F(Limits, ListOfOnlyBadTypesEnds) {
  LimitsT limits;
  limits.cpu_seconds = 10;
  limits.most_output = 1 << 20;
  const LimitedRunT run = run_limited(fixture(header_block({{'X', 1}, {'y', 2}}) + i32(5)), limits);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "X,1,y,2 \n,\n");
  EXPECT_EQ(run.err, "Bad type X. Ignored\nBad type y. Ignored\n");
}

}  // namespace
