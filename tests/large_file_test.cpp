// A file larger than 4 GiB, read to its end through the real file functions:
// nothing on the read path may hold an offset or a size in 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dump_harness.h"
#include "platform.h"
#include "record_dump.h"
#include "record_file.h"

#if defined(_WIN32)
#include <windows.h>
#include <winioctl.h>
#endif

namespace {

// Removed however the test ends.
struct ScratchFileT {
  std::string path;
  ~ScratchFileT() { std::remove(path.c_str()); }
};

// NTFS writes out the zeros of a gap unless the file is marked sparse first;
// Linux file systems leave a hole anyway. Unmarked, the test is only slower.
void mark_sparse(const std::string& path) {
#if defined(_WIN32)
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  CloseHandle(file);
#else
  (void)path;
#endif
}

// A file of `head`, then zero bytes up to `tail_at`, then `tail`, with the
// zeros left unwritten. Returns the file's size, or 0 if writing failed.
uint64_t make_sparse_file(const std::string& path, const std::string& head, uint64_t tail_at,
                          const std::string& tail) {
  std::ofstream(path, std::ios::binary).close();
  mark_sparse(path);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.write(head.data(), static_cast<std::streamsize>(head.size()));
  file.seekp(static_cast<std::streamoff>(tail_at));
  file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  const std::streamoff size = file.tellp();
  file.close();
  return file && size > 0 ? static_cast<uint64_t>(size) : 0;
}

// Counts what it is given and keeps the last bytes of it.
struct TailSinkT {
  uint64_t bytes;
  std::string tail;
};

int64_t count_and_keep_tail(void* ctx, const char* p, size_t n) {
  auto* sink = static_cast<TailSinkT*>(ctx);
  sink->bytes += n;
  keep_tail(sink->tail, p, n);
  return static_cast<int64_t>(n);
}

// Two texts of the largest width make one record of 4 GiB + 4 bytes, so its
// integer lies past the 4 GiB mark. The texts print as 2 GiB of spaces
// each, which are only counted.
TEST(LargeFile, IsReadToTheEndPastFourGiB) {
  const uint64_t text_size = uint64_t{INT32_MAX} + 1;
  const uint64_t value_at = kHeaderSize + 2 * text_size;
  const ScratchFileT file{"LargeFile.rec.tmp"};
  ASSERT_EQ(make_sparse_file(file.path, header_block({{'C', INT32_MAX}, {'C', INT32_MAX}, {'I', 5}}), value_at,
                             i32(42)),
            value_at + 4);

  int error = 0;
  const int fd = open_for_reading(file.path.c_str(), &error);
  ASSERT_GE(fd, 0) << error_text(error);
  std::vector<unsigned char> in_buffer(kReadBufferSize + kReadSlack);  // the program's sizes
  std::vector<char> out_buffer(kWriteBufferSize);
  TailSinkT out_sink{0, ""};
  TailSinkT err_sink{0, ""};
  ByteReaderT in = make_reader(fd_source(fd), in_buffer.data(), in_buffer.size());
  ByteWriterT out = make_writer(ByteSinkT{count_and_keep_tail, &out_sink}, out_buffer.data(), out_buffer.size());
  const DumpResultT result = dump_stream(DumpStreamsT{&in, &out, ByteSinkT{count_and_keep_tail, &err_sink}, false, machine_convert_level()});
  close_file(fd);

  const std::string header = "C,2147483647,C,2147483647,I,5 \n";
  const std::string tail = "   ,00042\n\n";  // the record's end, then the empty last line
  EXPECT_EQ(result.end, DumpEndT::kEndOfData);
  EXPECT_EQ(out_sink.bytes, header.size() + 2 * (text_size - 1) + 2 + 5 + 2);
  ASSERT_GE(out_sink.tail.size(), tail.size());
  EXPECT_EQ(out_sink.tail.substr(out_sink.tail.size() - tail.size()), tail);
  EXPECT_EQ(err_sink.tail, "");
}

}  // namespace
