// recdump: prints a record file as text. The run: arguments, open, dump,
// close, and the exit status. Memory comes from malloc alone, and a message
// needs none but for a name of kilobytes (see send_message), so that a
// lack of memory ends with its message and status 1, never with an abort.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cli/message.h"
#include "cli/platform.h"
#include "dump/record_dump.h"

namespace {

// "what: text\n", the perror form.
void report(const char* what, const char* text) {
  const char* const parts[] = {what, ": ", text, "\n"};
  send_message(message_sink(kStderr), parts, 4);
}

// A decimal number, for messages.
struct DecimalT {
  char text[16];
};

DecimalT decimal(int64_t value) {
  DecimalT d{};
  *std::to_chars(d.text, d.text + sizeof d.text - 1, value).ptr = '\0';
  return d;
}

int usage(const char* name) {
  const char* const parts[] = {"Usage ", name, " filename\nwhere filename is the name of Vardelk file to dump\n"};
  if (const int error = send_message(message_sink(kStdout), parts, 3)) {
    report("stdout", error_text(error));
  }
  return 1;
}

int finish(const DumpResultT& result, const ByteWriterT& out, const char* path) {
  switch (result.end) {
    case DumpEndT::kEndOfData:
      return 0;
    case DumpEndT::kReadError:
      report(path, error_text(result.error));
      break;
    case DumpEndT::kWriteError:
      report("stdout", error_text(result.error));
      return 1;
    case DumpEndT::kNoMemory: {
      const DecimalT field = decimal(result.field);
      const DecimalT width = decimal(result.width);
      const char* const parts[] = {path, ": field ", field.text, " (C,", width.text, "): ", error_text(ENOMEM), "\n"};
      send_message(message_sink(kStderr), parts, 8);
      break;
    }
  }
  // The dump stopped for another reason but its output may still be cut.
  if (writer_failed(out)) report("stdout", error_text(writer_error(out)));
  return 1;
}

// Dumps the open file `fd` with buffers of the program's sizes.
int dump_file(int fd, const char* path, const char* name) {
  // The reader itself places its reads on page boundaries.
  void* const in_block = std::malloc(kReadBufferSize + kReadSlack);
  void* const out_block = std::malloc(kWriteBufferSize);
  int status = 1;
  if (!in_block || !out_block) {
    report(name, error_text(ENOMEM));
  } else {
    ByteReaderT in = make_reader(fd_source(fd), static_cast<unsigned char*>(in_block), kReadBufferSize + kReadSlack);
    ByteWriterT out = make_writer(fd_sink(kStdout), static_cast<char*>(out_block), kWriteBufferSize);
    if (is_terminal(kStdout)) writer_flush_each_line(out);
    widen_pipe(kStdout, kPipeSize);
    const DumpStreamsT io{&in, &out, fd_sink(kStderr), same_destination(kStdout, kStderr),
                            machine_convert_level()};
    status = finish(dump_stream(io), out, path);
  }
  std::free(in_block);
  std::free(out_block);
  return status;
}

// argv holds UTF-8 text.
int run(int argc, char** argv) {
  // Linux makes an empty argument list into one empty name: no name either.
  const char* name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "recdump";
  if (argc < 2) return usage(name);

  const char* path = argv[1];
  int error = 0;
  const int fd = open_for_reading(path, &error);
  if (fd < 0) {
    report(path, error_text(error));
    return 1;
  }
  // Its own output would be read back as records, without end. With
  // stdout closed the file itself may get its descriptor, read-only: then
  // writing fails, and nothing is overwritten.
  bool same = false;
  const int stat_error = fd != kStdout ? same_regular_file(fd, kStdout, &same) : 0;
  int status = 1;
  if (stat_error != 0) {
    // Without the input's identity the check cannot be made: fail closed.
    report(path, error_text(stat_error));
  } else if (same) {
    report(path, "input file is output file");
  } else {
    status = dump_file(fd, path, name);
  }
  close_file(fd);
  return status;
}

}  // namespace

#if defined(_WIN32)
// Windows hands over the command line as UTF-16: every name arrives as it
// was typed, whatever the code page, and goes on as UTF-8.
int wmain(int argc, wchar_t** wide_argv) {
  char** const argv = utf8_arguments(argc, wide_argv);
  if (!argv) {
    report("recdump", error_text(ENOMEM));
    return 1;
  }
  const int status = run(argc, argv);
  std::free(argv);
  return status;
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
