// A file larger than 4 GiB, read to its end through the real file functions:
// nothing on the read path may hold an offset or a size in 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dump_harness.h"
#include "file_size_limit.h"
#include "cli/platform.h"
#include "dump/record_dump.h"
#include "record_file.h"

#if defined(_WIN32)
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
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

std::string bytes_text(uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

#if defined(_WIN32)
// The name and the flags of the working directory's file system, asked of a
// handle to the directory: asked of the drive, Wine reads the raw device and
// complains.
bool working_volume(std::wstring& file_system, DWORD& flags) {
  const HANDLE dir = CreateFileA(".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  wchar_t name[MAX_PATH + 1] = L"";
  const bool known = GetVolumeInformationByHandleW(dir, nullptr, 0, nullptr, nullptr, &flags, name, MAX_PATH + 1);
  CloseHandle(dir);
  file_system = name;
  return known;
}

// Under Wine the program is a Linux process, held to its caller's file-size
// limit, which no Windows call reads; Linux shows it in /proc, on the drive
// Wine maps to the root. No limit elsewhere.
uint64_t wine_file_size_limit() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return UINT64_MAX;
  std::ifstream limits("Z:\\proc\\self\\limits");
  std::string line;
  const std::string key = "Max file size";
  while (std::getline(limits, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    const char* soft = line.c_str() + key.size();
    while (*soft == ' ') ++soft;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(soft, &end, 10);
    return end == soft ? UINT64_MAX : bytes;  // "unlimited"
  }
  return UINT64_MAX;
}
#endif

// Whether the file system of the working directory leaves a hole where a
// file skips over bytes: a byte written 1 MiB into a new file takes one
// block, not 1 MiB of them.
bool leaves_holes() {
#if defined(_WIN32)
  std::wstring file_system;
  DWORD flags = 0;
  return working_volume(file_system, flags) && (flags & FILE_SUPPORTS_SPARSE_FILES) != 0;
#else
  const char* probe = "LargeFile.probe.tmp";
  const int fd = ::open(probe, O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  const bool holes = ::pwrite(fd, "", 1, 1 << 20) == 1 && ::fstat(fd, &st) == 0 && st.st_blocks * 512 < (1 << 19);
  ::close(fd);
  ::unlink(probe);
  return holes;
#endif
}

// Why a file of `size` bytes, all but its first and last `ends` bytes a
// hole, cannot be made in the working directory; "" if it can. It must fit
// the caller's file-size limit, which would kill the test with SIGXFSZ, and
// FAT's largest file, and its blocks the free disk: the ends alone where the
// file system leaves holes, the whole size where it does not.
std::string why_it_cannot_be_made(uint64_t size, uint64_t ends) {
  const std::string what = "the test writes a sparse file of " + bytes_text(size);
#if defined(_WIN32)
  const uint64_t limit = wine_file_size_limit();
  if (limit < size) return "the file-size limit (ulimit -f) Wine runs under is " + bytes_text(limit) + "; " + what;
  std::wstring file_system;
  DWORD flags = 0;
  if (working_volume(file_system, flags) && (file_system == L"FAT" || file_system == L"FAT32")) {
    return "the file system is FAT, whose largest file is 4 GiB - 1 byte; " + what;
  }
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(".", &available, nullptr, nullptr)) return "";  // unknown: let the writing tell
  const uint64_t free_bytes = available.QuadPart;
#else
  if (std::string forbids = file_size_limit_forbids(size); !forbids.empty()) return forbids;
#if defined(__linux__)
  struct statfs file_system {};
  if (statfs(".", &file_system) == 0 && file_system.f_type == MSDOS_SUPER_MAGIC) {
    return "the file system is FAT, whose largest file is 4 GiB - 1 byte; " + what;
  }
#endif
  struct statvfs disk {};
  if (statvfs(".", &disk) != 0) return "";  // unknown: let the writing tell
  const uint64_t free_bytes = uint64_t{disk.f_bavail} * disk.f_frsize;
#endif
  const uint64_t need = leaves_holes() ? ends + (uint64_t{1} << 20) : size;  // a MiB for blocks and metadata
  if (free_bytes < need) {
    return "the disk has " + bytes_text(free_bytes) + " free, and " + what + " that takes " + bytes_text(need);
  }
  return "";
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
  const std::string head = header_block({{'C', INT32_MAX}, {'C', INT32_MAX}, {'I', 5}});
  const std::string why_not = why_it_cannot_be_made(value_at + 4, head.size() + 4);
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const ScratchFileT file{"LargeFile.rec.tmp"};
  ASSERT_EQ(make_sparse_file(file.path, head, value_at, i32(42)), value_at + 4);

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
