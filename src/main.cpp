// recdump: prints a record file as text. The run: arguments, open, dump,
// close, and the exit status.
#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "platform.h"
#include "record_dump.h"

namespace {

// Big blocks make the per-call cost vanish. Writes stay within the 64 KiB
// a pipe holds by default on Linux: a larger write into a pipe waits for
// the reader to drain it several times over, where this tool could be
// formatting the next block meanwhile.
constexpr size_t kReadBufferSize = size_t{1} << 20;
constexpr size_t kWriteBufferSize = size_t{64} << 10;

// "what: text\n", the perror form, in one write so that it stays whole.
void report(const std::string& what, int error) {
  const std::string message = what + ": " + error_text(error) + "\n";
  sink_put(fd_sink(kStderr), message.data(), message.size());
}

int usage(ByteWriterT& out, const char* name) {
  const std::string text = std::string("Usage ") + name +
                           " filename\nwhere filename is the name of Vardelk file to dump\n";
  writer_put(out, text.data(), text.size());
  if (!writer_flush(out)) report("stdout", out.error);
  return 1;
}

int finish(const DumpResultT& result, const ByteWriterT& out, const char* path) {
  switch (result.end) {
    case DumpEndT::kEndOfData:
      return 0;
    case DumpEndT::kReadError:
      report(path, result.error);
      break;
    case DumpEndT::kWriteError:
      report("stdout", result.error);
      return 1;
    case DumpEndT::kNoMemory:
      report(std::string(path) + ": field " + std::to_string(result.field) + " (C," +
                 std::to_string(result.width) + ")",
             ENOMEM);
      break;
  }
  // The dump stopped for another reason but its output may still be cut.
  if (out.error != 0) report("stdout", out.error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "recdump";
  const std::unique_ptr<unsigned char[]> in_buf(new (std::nothrow) unsigned char[kReadBufferSize]);
  const std::unique_ptr<char[]> out_buf(new (std::nothrow) char[kWriteBufferSize]);
  if (!in_buf || !out_buf) {
    report(name, ENOMEM);
    return 1;
  }
  ByteWriterT out = make_writer(fd_sink(kStdout), out_buf.get(), kWriteBufferSize);
  out.flush_each_line = is_terminal(kStdout);
  if (argc < 2) return usage(out, name);

  const char* path = argv[1];
  int error = 0;
  const int fd = open_for_reading(path, &error);
  if (fd < 0) {
    report(path, error);
    return 1;
  }
  ByteReaderT in = make_reader(fd_source(fd), in_buf.get(), kReadBufferSize);
  const DumpStreamsT io{&in, &out, fd_sink(kStderr), same_destination(kStdout, kStderr)};
  const DumpResultT result = dump_stream(io);
  close_file(fd);
  return finish(result, out, path);
}
