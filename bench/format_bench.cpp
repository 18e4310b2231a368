// Micro-benchmarks of the formatter, without I/O: the small-width helpers
// on values and texts like those of real files, and the whole dump from
// memory into a sink that discards. For tuning; bench/run-bench gives the
// figures that count.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "render/field_render.h"
#include "convert/level_table.h"
#include "dump/record_dump.h"
#include "record_file.h"

namespace {

// Half spread over the whole int32 range, half small, as in run-bench's files.
std::vector<int32_t> sample_values() {
  std::mt19937 random(1);
  std::vector<int32_t> values(4096);
  for (int32_t& v : values) v = random() % 2 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 1100) - 100;
  return values;
}

template <char* (*Put)(char*, int32_t, int32_t)>
void BM_Number(benchmark::State& state) {
  const std::vector<int32_t> values = sample_values();
  const auto width = static_cast<int32_t>(state.range(0));
  std::vector<char> out(values.size() * (1 + kStoredPadding + kStoredPadding) + kRenderSlack);
  for (auto _ : state) {
    char* p = out.data();
    for (int32_t v : values) p = Put(p, v, width);
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_Number<put_zero_filled>)->Arg(1)->Arg(5)->Arg(12);
BENCHMARK(BM_Number<put_left_aligned>)->Arg(4)->Arg(12);

// The conversion kernel of each level alone, on values of every length
// printing at least one digit; a level the machine lacks is skipped.
void BM_ConvertSlots(benchmark::State& state) {
  const ConvertLevelT level = kLevelRows[state.range(0)].level;
  if (!level_runs_at(level, machine_convert_level())) {
    state.SkipWithError("the machine lacks this level");
    return;
  }
  const std::vector<int32_t> values = sample_values();
  std::vector<unsigned char> stored(4 * values.size());
  for (size_t i = 0; i < values.size(); ++i) std::memcpy(&stored[4 * i], &values[i], 4);
  const std::vector<int32_t> least(values.size(), 1);
  std::vector<char> slots(values.size() * kDigitSlotSize);
  std::vector<uint32_t> starts(values.size());
  for (auto _ : state) {
    convert_slots(level, stored.data(), least.data(), values.size(), slots.data(), starts.data());
    benchmark::DoNotOptimize(slots.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
  state.SetLabel(convert_level_name(level));
}
BENCHMARK(BM_ConvertSlots)->DenseRange(0, static_cast<int>(kLevelCount) - 1);

// Texts of random length 0..width, zero-terminated when shorter.
void BM_Text(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const size_t stored = static_cast<size_t>(width) + 1;
  std::mt19937 random(2);
  std::vector<unsigned char> texts(4096 * stored + kWidestShortText);  // whole vectors may be read past the last
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = static_cast<unsigned char>('a' + random() % 26);
  for (size_t i = 0; i + stored <= 4096 * stored; i += stored) texts[i + random() % stored] = 0;
  std::vector<char> out(4096 * stored + kRenderSlack);
  for (auto _ : state) {
    char* p = out.data();
    for (size_t i = 0; i + stored <= 4096 * stored; i += stored) {
      p = put_text(p, &texts[i], width);
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 4096));
}
BENCHMARK(BM_Text)->Arg(6)->Arg(16)->Arg(40)->Arg(100);

struct MemoryT {
  const std::string* file;
  size_t pos;
};

int64_t read_memory(void* ctx, unsigned char* dst, size_t max) {
  auto* m = static_cast<MemoryT*>(ctx);
  const size_t n = m->file->copy(reinterpret_cast<char*>(dst), max, m->pos);
  m->pos += n;
  return static_cast<int64_t>(n);
}

int64_t discard(void*, const char*, size_t n) { return static_cast<int64_t>(n); }

// The whole dump of 16 MiB of I 5, C 6, D 8 records, with the program's
// buffer sizes.
void BM_DumpNarrowInMemory(benchmark::State& state) {
  std::string file = header_block(kICD);
  const std::vector<int32_t> values = sample_values();
  std::mt19937 random(3);
  for (size_t i = 0; file.size() < (size_t{16} << 20); ++i) {
    append_i32(file, values[i * 3 % values.size()]);
    std::string text(7, '\0');
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    text[random() % 7] = '\0';
    file += text;
    append_i32(file, values[(i * 3 + 1) % values.size()]);
    append_i32(file, values[(i * 3 + 2) % values.size()]);
  }
  std::vector<unsigned char> in_buf(kReadBufferSize + kReadSlack);
  std::vector<char> out_buf(kWriteBufferSize);
  for (auto _ : state) {
    MemoryT memory{&file, 0};
    ByteReaderT in = make_reader(ByteSourceT{read_memory, &memory}, in_buf.data(), in_buf.size());
    ByteWriterT out = make_writer(ByteSinkT{discard, nullptr}, out_buf.data(), out_buf.size());
    benchmark::DoNotOptimize(dump_stream(DumpStreamsT{&in, &out, ByteSinkT{discard, nullptr}, false, machine_convert_level()}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DumpNarrowInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
