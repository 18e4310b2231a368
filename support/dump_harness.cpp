#include "dump_harness.h"

#include <cassert>
#include <cerrno>
#include <memory>

namespace {

// A stream buffer left uninitialised, as the program's are: the dump must
// never read what it has not put there, and pages it never touches cost the
// fuzzer nothing.
template <typename T>
class RawBufferT {
 public:
  explicit RawBufferT(size_t size) : bytes_(new T[size]), size_(size) {}
  T* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<T[]> bytes_;
  size_t size_;
};

// EINTR, then EAGAIN, then the call goes through, over and over.
struct InterruptionsT {
  bool on;
  unsigned calls;
};

int interruption(InterruptionsT& i) {
  if (!i.on) return 0;
  switch (i.calls++ % 3) {
    case 0:
      return EINTR;
    case 1:
      return EAGAIN;
    default:
      return 0;
  }
}

struct SourceT {
  const std::string* file;
  size_t pos;
  size_t chunk;
  size_t fail_at;
  InterruptionsT interruptions;
  int reads;
};

int64_t read_memory(void* ctx, unsigned char* dst, size_t max) {
  auto* s = static_cast<SourceT*>(ctx);
  ++s->reads;
  if (const int refused = interruption(s->interruptions)) return -refused;
  if (s->pos >= s->fail_at) return -EIO;
  size_t n = s->file->size() - s->pos;
  if (n > max) n = max;
  if (n > s->chunk) n = s->chunk;
  if (n > s->fail_at - s->pos) n = s->fail_at - s->pos;
  s->file->copy(reinterpret_cast<char*>(dst), n, s->pos);
  s->pos += n;
  return static_cast<int64_t>(n);
}

// What lands in one place: a file, or with a shared destination the one
// file both streams go to.
struct StreamT {
  std::string* text;
  bool count_only;
  bool hashed;
  StreamHashT hash;
};

// Room left on a disk: it takes what fits, then refuses with ENOSPC.
struct DiskT {
  uint64_t bytes;
  uint64_t accept;
};

struct SinkT {
  StreamT* to;
  DiskT* disk;
  uint64_t bytes;  // this sink's own share of what it wrote
  size_t chunk;
  InterruptionsT interruptions;
  std::vector<size_t>* writes;
  int refused;
};

// Takes what fits before the disk is full, as a file does, and fails the
// write after that.
int64_t write_memory(void* ctx, const char* p, size_t n) {
  auto* s = static_cast<SinkT*>(ctx);
  if (const int refused = interruption(s->interruptions)) return -refused;
  if (n > s->chunk) n = s->chunk;
  DiskT& disk = *s->disk;
  if (disk.bytes == disk.accept) {
    ++s->refused;
    return -ENOSPC;
  }
  if (n > disk.accept - disk.bytes) n = static_cast<size_t>(disk.accept - disk.bytes);
  if (s->writes) s->writes->push_back(n);
  s->bytes += n;
  disk.bytes += n;
  StreamT& to = *s->to;
  if (to.hashed) stream_hash(to.hash, p, n);
  if (!to.count_only) {
    to.text->append(p, n);
  } else {
    keep_tail(*to.text, p, n);
  }
  return static_cast<int64_t>(n);
}

// Test scaffolding's own setting; the program has none.
ConvertLevelT harness_default_level = machine_convert_level();

}  // namespace

ConvertLevelT harness_level() { return harness_default_level; }

void set_harness_level(ConvertLevelT level) {
  assert(level_runs_at(level, machine_convert_level()));
  harness_default_level = level;
}

void keep_tail(std::string& tail, const char* p, size_t n) {
  const size_t keep = n < kTailSize ? n : kTailSize;
  tail.append(p + n - keep, keep);
  if (tail.size() > kTailSize) tail.erase(0, tail.size() - kTailSize);
}

HarnessOutputT run_dump(const std::string& file, const HarnessOptionsT& options) {
  HarnessOutputT output{};
  const InterruptionsT interruptions{options.interrupted, 0};
  SourceT source{&file, 0, options.read_chunk, options.fail_read_at, interruptions, 0};
  const bool hashed = options.count_only && options.hashed;
  StreamT out_stream{&output.out, options.count_only, hashed, kStreamHashStart};
  StreamT err_stream{&output.err, options.count_only, hashed, kStreamHashStart};
  DiskT out_disk{0, options.fail_write_after};
  DiskT err_disk{0, options.fail_warnings_after};
  const bool shared = options.shared_destination;
  std::vector<size_t>* writes = options.count_only ? nullptr : &output.writes;
  SinkT out_sink{&out_stream, &out_disk, 0, options.write_chunk, interruptions, writes, 0};
  SinkT err_sink{shared ? &out_stream : &err_stream,
                 shared && options.one_disk ? &out_disk : &err_disk,
                 0,
                 options.write_chunk,
                 interruptions,
                 nullptr,
                 0};

  const RawBufferT<unsigned char> read_buffer(options.read_buffer + kReadSlack);
  const RawBufferT<char> write_buffer(options.write_buffer);
  ByteReaderT in = make_reader(ByteSourceT{read_memory, &source}, read_buffer.data(), read_buffer.size());
  ByteWriterT out = make_writer(ByteSinkT{write_memory, &out_sink}, write_buffer.data(), write_buffer.size());
  if (options.terminal) writer_flush_each_line(out);
  output.result = dump_stream(DumpStreamsT{&in, &out, ByteSinkT{write_memory, &err_sink}, options.shared_destination, options.level});
  output.out_bytes = out_sink.bytes;
  output.err_bytes = err_sink.bytes;
  output.out_hash = stream_hash_value(out_stream.hash);
  output.err_hash = stream_hash_value(err_stream.hash);
  output.reads = source.reads;
  output.refused_writes = out_sink.refused;
  return output;
}
