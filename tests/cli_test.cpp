// The built program end to end: arguments, messages, exit statuses and the
// bytes on each stream. Runs from the directory that holds recdump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_size_limit.h"
#include "record_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace {

struct RunT {
  int status;
  std::string out;
  std::string err;
};

// Names and commands are UTF-8 here. Windows takes them as UTF-16, through
// its own conversion, so the program's is checked against another.
#if defined(_WIN32)
std::wstring wide(const std::string& text) {
  std::wstring units(text.size(), L'\0');
  units.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                       units.data(), static_cast<int>(units.size()))));
  return units;
}
#endif

std::FILE* open_file(const std::string& path, const char* mode) {
#if defined(_WIN32)
  return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

void remove_file(const std::string& path) {
#if defined(_WIN32)
  _wremove(wide(path).c_str());
#else
  std::remove(path.c_str());
#endif
}

std::string read_file(const std::string& path) {
  std::string bytes;
  if (std::FILE* const file = open_file(path, "rb")) {
    char buf[1 << 16];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, file)) > 0;) bytes.append(buf, got);
    std::fclose(file);
  }
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* const file = open_file(path, "wb");
  ASSERT_NE(file, nullptr) << path;
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size()) << path;
  EXPECT_EQ(std::fclose(file), 0) << path;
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

// Runs a shell command and returns its exit status.
int shell(const std::string& command) {
#if defined(_WIN32)
  return _wsystem(wide(command).c_str());
#else
  const int result = std::system(command.c_str());
  return WIFEXITED(result) ? WEXITSTATUS(result) : 128 + WTERMSIG(result);
#endif
}

#if defined(_WIN32)
const std::string kNullDevice = "NUL";
#else
const std::string kNullDevice = "/dev/null";
#endif

// Files of each test get the test's name, so tests may run in parallel.
std::string scratch(const std::string& suffix) {
  return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + suffix;
}

struct HowT {
  bool merge = false;       // stderr goes where stdout goes, as 2>&1 does
  std::string feed;         // a shell pipeline ahead of recdump, ending in |
  std::string stdout_to;    // a device or file instead of one read back; out stays empty
  std::string redirect = ">";  // or ">>", appending
  std::string command = RECDUMP_COMMAND;  // how the program is called
  std::string env;          // NAME=value words for the program alone, each followed by a space
};

// Runs recdump with `args`, words the shell takes as they are. An emulator,
// where the tests run under one, runs it as well.
RunT run_recdump(const std::string& args, const HowT& how = {}) {
  const std::string out = how.stdout_to.empty() ? scratch("out") : how.stdout_to;
  const std::string err = scratch("err");
  const std::string command = how.feed + how.env + RECDUMP_RUNNER + how.command + " " + args + " " + how.redirect + out +
                              (how.merge ? " 2>&1" : " 2>" + err);
  RunT run{shell(command), "", how.merge ? "" : read_file(err)};
  if (how.stdout_to.empty()) {
    run.out = read_file(out);
    remove_file(out);
  }
  remove_file(err);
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
// Also under a name outside any one code page, which Windows hands over
// only as UTF-16.
TEST(Cli, UsageNamesTheProgramAsCalled) {
#if defined(_WIN32)
  const std::string copy = u8"ダンプ.exe";
  const std::string commands[] = {"recdump.exe", "recdump", "tests\\..\\recdump.exe", copy};
#else
  const std::string copy = u8"./ダンプ";
  const std::string commands[] = {"./recdump", "tests/../recdump", copy};
#endif
  write_file(copy, read_file(RECDUMP_COMMAND));
#if !defined(_WIN32)
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
#endif
  for (const std::string& command : commands) {
    HowT how;
    how.command = command;
    const RunT run = run_recdump("", how);
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(run.out, console(std::string("Usage ").append(command).append(kUsageTail))) << command;
  }
  remove_file(copy);
}

TEST(Cli, MissingFileIsReportedWithItsName) {
  for (const std::string name : {"no-such-file.rec", u8"無い.rec"}) {
    const RunT run = run_recdump(name);
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    // As UTF-8 on a redirected stderr, on Windows too.
    EXPECT_EQ(run.err, console(name + ": No such file or directory\n"));
  }
}

// Names outside any one code page open, on Windows too, where a narrow
// name would pass through the ANSI code page and lose them.
TEST(Cli, OpensFilesOfAnyName) {
  const std::string bytes = header_block({{'I', 3}, {'C', 4}}) + i32(1) + text_field("ok", 4);
  for (const std::string name : {u8"日本語.rec", u8"Привет.rec", u8"Ελληνικά.rec", u8"café 😀.rec"}) {
    write_file(name, bytes);
    const RunT run = run_recdump("\"" + name + "\"");
    remove_file(name);
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.out, console("I,3,C,4 \n001,ok  \n\n")) << name;
    EXPECT_EQ(run.err, "") << name;
  }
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

// A dump onto its own input would read its output back as records without
// end. It is refused before anything is read or written: after >> the file
// is as it was; after > the shell has emptied it, and it stays empty.
TEST(Cli, DumpOntoItsOwnInputIsRefused) {
  const std::string bytes = read_file(EXAMPLES_DIR "/sample.rec");
  ASSERT_FALSE(bytes.empty());
  const std::string file = scratch("rec");
  struct CaseT {
    std::string input;  // the file, spelt one way or another
    std::string redirect;
    std::string left;
  };
  const CaseT cases[] = {{file, ">>", bytes}, {"./" + file, ">>", bytes}, {file, ">", ""}};
  for (const CaseT& c : cases) {
    write_file(file, bytes);
    HowT how;
    how.stdout_to = file;
    how.redirect = c.redirect;
    const RunT run = run_recdump(c.input, how);
    EXPECT_EQ(run.status, 1) << c.input << " " << c.redirect;
    EXPECT_EQ(run.err, console(c.input + ": input file is output file\n")) << c.redirect;
    EXPECT_TRUE(read_file(file) == c.left) << c.input << " " << c.redirect;
  }
  remove_file(file);
}

// Only the input itself is refused (every other test writes to a file of
// its own): the null device as output is no file, not even when it is the
// input as well.
TEST(Cli, NullDeviceTakesTheDump) {
  const std::string file = fixture(header_block({{'I', 3}}) + i32(1));
  for (const std::string& input : {file, kNullDevice}) {
    HowT how;
    how.stdout_to = kNullDevice;
    const RunT run = run_recdump(input, how);
    EXPECT_EQ(run.status, 0) << input;
    EXPECT_EQ(run.err, "") << input;
  }
}

#if !defined(_WIN32)
// Output enough to outlast the pipe and the program's buffers.
std::string big_file_bytes() {
  std::string file = header_block({{'C', 1000}});
  for (int i = 0; i < 3000; ++i) file += text_field("line", 1000);
  return file;
}

TEST(Cli, ReadFailureAfterOpenIsAnError) {
  const RunT run = run_recdump(".");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, ".: Is a directory\n");
}

// The dump and the usage message alike.
TEST(Cli, FullDiskIsAnError) {
  const std::string bytes = big_file_bytes();
  if (const std::string forbids = file_size_limit_forbids(bytes.size()); !forbids.empty()) GTEST_SKIP() << forbids;
  for (const std::string& args : {fixture(bytes), std::string()}) {
    HowT how;
    how.stdout_to = "/dev/full";
    const RunT run = run_recdump(args, how);
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_EQ(run.err, "stdout: No space left on device\n") << args;
  }
}

// The file opened then takes the free descriptor 1, read-only; that is no
// dump onto itself, but a stdout that cannot be written.
TEST(Cli, ClosedStdoutIsAnError) {
  HowT how;
  how.stdout_to = "&-";  // >&-, closed
  const RunT run = run_recdump(EXAMPLES_DIR "/sample.rec", how);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stdout: Bad file descriptor\n");
}

// With SIGPIPE ignored a closed pipe is a write error like any other.
TEST(Cli, ClosedPipeIsAnError) {
  const std::string bytes = big_file_bytes();
  if (const std::string forbids = file_size_limit_forbids(bytes.size()); !forbids.empty()) GTEST_SKIP() << forbids;
  const std::string err = scratch("err");
  const std::string command = "trap '' PIPE; { " RECDUMP_RUNNER RECDUMP_COMMAND " " + fixture(bytes) + " 2>" + err +
                              "; echo $? >" + err + ".status; } | head -c 10 >/dev/null";
  ASSERT_EQ(shell(command), 0);
  EXPECT_EQ(read_file(err + ".status"), "1\n");
  EXPECT_EQ(read_file(err), "stdout: Broken pipe\n");
}

#if defined(FSTAT_FAILS)
// Without its input's identity the program cannot tell that it would not
// dump a file onto itself, so it stops before reading.
TEST(Cli, InputWhoseIdentityCannotBeReadIsNotDumped) {
  const std::string file = fixture(header_block({{'I', 3}}) + i32(1));
  HowT how;
  how.env = "LD_PRELOAD=" FSTAT_FAILS " ";
  const RunT run = run_recdump(file, how);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, file + ": Input/output error\n");
}
#endif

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

#if !defined(_WIN32)
// With standard input closed the file opened gets descriptor 0, which is a
// descriptor like any other.
TEST(Cli, FileOnDescriptorZeroIsDumped) {
  const RunT expected = run_recdump(EXAMPLES_DIR "/sample.rec");
  const RunT run = run_recdump(EXAMPLES_DIR "/sample.rec <&-");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected.out);
}
#endif

}  // namespace
