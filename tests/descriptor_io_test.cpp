// Reading and writing through real descriptors that give way a little at a
// time: non-blocking pipes, fed and drained slowly by other threads, so
// that reads and writes come up short and are refused with EAGAIN.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "cli/platform.h"
#include "dump/record_dump.h"
#include "record_file.h"
#include "reference_dump.h"

namespace {

void make_non_blocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A pipe that holds as little as the system allows, so writes fill it.
void make_small(int fd) {
#if defined(F_SETPIPE_SZ)
  fcntl(fd, F_SETPIPE_SZ, 4096);
#else
  (void)fd;
#endif
}

void pause_a_little() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

TEST(DescriptorIo, NonBlockingPipesOnBothSidesLoseNothing) {
  signal(SIGPIPE, SIG_IGN);  // a feeder cut off gets EPIPE instead
  std::string file = header_block(kICD);
  for (int i = 0; i < 20000; ++i) file += icd_record(i * 7919, "text", -i, i % 977);
  const ReferenceOutputT expected = reference_dump_bytes(file);

  int in_pipe[2];
  int out_pipe[2];
  ASSERT_EQ(pipe(in_pipe), 0);
  ASSERT_EQ(pipe(out_pipe), 0);
  make_small(in_pipe[1]);
  make_small(out_pipe[1]);
  make_non_blocking(in_pipe[0]);
  make_non_blocking(out_pipe[1]);

  std::thread feeder([&] {
    for (size_t at = 0; at < file.size();) {
      const ssize_t put = write(in_pipe[1], file.data() + at, std::min<size_t>(1000, file.size() - at));
      if (put < 0) break;  // the dump stopped reading
      at += static_cast<size_t>(put);
      pause_a_little();
    }
    close(in_pipe[1]);
  });
  std::string out;
  std::thread drainer([&] {
    char piece[700];
    for (;;) {
      const ssize_t got = read(out_pipe[0], piece, sizeof piece);
      if (got <= 0) break;
      out.append(piece, static_cast<size_t>(got));
      pause_a_little();
    }
  });

  std::string in_buffer(kReadBufferSize + kReadSlack, '\0');
  std::string out_buffer(kWriteBufferSize, '\0');
  ByteReaderT in =
      make_reader(fd_source(in_pipe[0]), reinterpret_cast<unsigned char*>(&in_buffer[0]), in_buffer.size());
  ByteWriterT writer = make_writer(fd_sink(out_pipe[1]), &out_buffer[0], out_buffer.size());
  const DumpResultT result = dump_stream(DumpStreamsT{&in, &writer, fd_sink(out_pipe[1]), false, machine_convert_level()});
  // Whatever the dump did, both threads then see their pipe closed.
  close(in_pipe[0]);
  close(out_pipe[1]);
  feeder.join();
  drainer.join();
  close(out_pipe[0]);

  EXPECT_EQ(result.end, DumpEndT::kEndOfData);
  EXPECT_EQ(out.size(), expected.out.size());
  EXPECT_TRUE(out == expected.out);
}

}  // namespace
#endif
