// The built program end to end: arguments, messages, exit statuses and the
// bytes on each stream. Runs from the directory that holds recdump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "record_file.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

struct RunT {
  int status;
  std::string out;
  std::string err;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a console program's text-mode stream makes of "\n". The one place
// where tests account for the platform's line ends.
std::string console(const std::string& text) {
#if defined(_WIN32)
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
#else
  return text;
#endif
}

int exit_status(int system_result) {
#if defined(_WIN32)
  return system_result;
#else
  return WIFEXITED(system_result) ? WEXITSTATUS(system_result) : 128 + WTERMSIG(system_result);
#endif
}

// Files of each test get the test's name, so tests may run in parallel.
std::string scratch(const std::string& suffix) {
  return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + suffix;
}

struct HowT {
  bool merge = false;       // stderr goes where stdout goes, as 2>&1 does
  std::string feed;         // a shell pipeline ahead of recdump, ending in |
  std::string stdout_to;    // a device instead of a file read back; out stays empty
  std::string command = RECDUMP_COMMAND;  // how the program is called
};

// Runs recdump with `args`: plain words, no quoting needed.
RunT run_recdump(const std::string& args, const HowT& how = {}) {
  const std::string out = how.stdout_to.empty() ? scratch("out") : how.stdout_to;
  const std::string err = scratch("err");
  const std::string command =
      how.feed + how.command + " " + args + " >" + out + (how.merge ? " 2>&1" : " 2>" + err);
  RunT run{exit_status(std::system(command.c_str())), "", how.merge ? "" : read_file(err)};
  if (how.stdout_to.empty()) {
    run.out = read_file(out);
    std::remove(out.c_str());
  }
  std::remove(err.c_str());
  return run;
}

std::string fixture(const std::string& bytes) {
  std::string path = scratch("rec");
  write_file(path, bytes);
  return path;
}

const std::string kUsageTail = " filename\nwhere filename is the name of Vardelk file to dump\n";

TEST(Cli, NoArgumentPrintsUsageOnStdout) {
  const RunT run = run_recdump("");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // The invocation name's spelling is the platform's; its place is fixed.
  ASSERT_EQ(run.out.rfind("Usage ", 0), 0u) << run.out;
  ASSERT_GE(run.out.size(), console(kUsageTail).size());
  EXPECT_EQ(run.out.substr(run.out.size() - console(kUsageTail).size()), console(kUsageTail));
  EXPECT_NE(run.out.find("recdump"), std::string::npos);
}

// The usage message names the program as it was called, whatever the
// spelling: with or without a directory, and on Windows without ".exe".
TEST(Cli, UsageNamesTheProgramAsCalled) {
#if defined(_WIN32)
  const char* const commands[] = {"recdump.exe", "recdump", "tests\\..\\recdump.exe"};
#else
  const char* const commands[] = {"./recdump", "tests/../recdump"};
#endif
  for (const char* command : commands) {
    HowT how;
    how.command = command;
    const RunT run = run_recdump("", how);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.out, console("Usage " + std::string(command) + kUsageTail)) << command;
  }
}

TEST(Cli, MissingFileIsReportedWithItsName) {
  const RunT run = run_recdump("no-such-file.rec");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, console("no-such-file.rec: No such file or directory\n"));
}

TEST(Cli, DumpsTheExampleAndIgnoresFurtherArguments) {
  const std::string expected = read_file(EXAMPLES_DIR "/sample.txt");
  ASSERT_FALSE(expected.empty());
  for (const char* extra : {"", " more words"}) {
    const RunT run = run_recdump(EXAMPLES_DIR "/sample.rec" + std::string(extra));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console(expected));
    EXPECT_EQ(run.err, "");
  }
}

TEST(Cli, WarningsInterleaveWhenBothStreamsShareAFile) {
  const std::string file = fixture(header_block({{'I', 3}, {'X', 1}}) + i32(7) + i32(8));
  HowT how;
  how.merge = true;
  const RunT run = run_recdump(file, how);
  const std::string warn = "Bad type X. Ignored\n";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console("I,3,X,1 \n" + warn + "007,\n" + warn + "008,\n\n"));
}

// Data bytes that text-mode reading would change reach the fields as they are.
TEST(Cli, ReadsTheFileAsBytes) {
  const std::string file = fixture(header_block({{'C', 6}, {'I', 1}}) + text_field("a\x1A\r\nb", 6) + i32(5));
  const RunT run = run_recdump(file);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console("C,6,I,1 \na\x1A\r\nb ,5\n\n"));
}

#if !defined(_WIN32)
std::string big_file() {
  std::string file = header_block({{'C', 1000}});
  for (int i = 0; i < 3000; ++i) file += text_field("line", 1000);
  return fixture(file);
}

TEST(Cli, ReadFailureAfterOpenIsAnError) {
  const RunT run = run_recdump(".");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, ".: Is a directory\n");
}

TEST(Cli, FullDiskIsAnError) {
  HowT how;
  how.stdout_to = "/dev/full";
  const RunT run = run_recdump(big_file(), how);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stdout: No space left on device\n");
}

// With SIGPIPE ignored a closed pipe is a write error like any other.
TEST(Cli, ClosedPipeIsAnError) {
  const std::string err = scratch("err");
  const std::string command = "trap '' PIPE; { " RECDUMP_COMMAND " " + big_file() + " 2>" + err +
                              "; echo $? >" + err + ".status; } | head -c 10 >/dev/null";
  ASSERT_EQ(exit_status(std::system(command.c_str())), 0);
  EXPECT_EQ(read_file(err + ".status"), "1\n");
  EXPECT_EQ(read_file(err), "stdout: Broken pipe\n");
}

// A pipe hands the data over in pieces; only its end ends the data.
TEST(Cli, PipeDeliveringInPiecesDumpsEverything) {
  const std::string file = fixture(header_block({{'I', 3}, {'C', 6}}) + i32(1) + text_field("ab", 6) + i32(2));
  const RunT expected = run_recdump(file);
  HowT how;
  how.feed = "{ head -c 1000 " + file + "; sleep 0.2; head -c 1030 " + file + " | tail -c 30; sleep 0.2; tail -c +1031 " +
             file + "; } | ";
  const RunT piecewise = run_recdump("/dev/stdin", how);
  EXPECT_EQ(piecewise.status, 0);
  EXPECT_EQ(piecewise.out, expected.out);
  EXPECT_EQ(piecewise.out, "I,3,C,6 \n001,ab    \n002,\n");
}
#else
// Windows does not open a directory as a file: the open fails, and its
// error is told in the runtime's words.
TEST(Cli, DirectoryFailsToOpen) {
  const RunT run = run_recdump(".");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, console(".: Permission denied\n"));
}
#endif

}  // namespace
