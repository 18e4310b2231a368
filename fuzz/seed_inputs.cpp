#include "seed_inputs.h"

#include <cstdint>

#include "record_file.h"

namespace {

std::vector<SeedT> shapes() {
  const std::string zeros3(3, '\0');
  const std::string rec42 = icd_record(42, "abc", 3, 25);
  std::string all128;
  std::string all128_record;
  for (int i = 0; i < 128; ++i) {
    all128 += slot("ICDX"[i % 4], zeros3, i % 7);
    all128_record += i % 4 == 0 ? i32(i) : i % 4 == 1 ? text_field("t", i % 7) : i % 4 == 2 ? i32(-i) + i32(i) : "";
  }
  std::string sample = header_block({{'I', 5}, {'C', 8}, {'D', 7}});
  sample += i32(1) + text_field("alpha", 8) + i32(12) + i32(5);
  sample += i32(-7) + std::string("charlie!X") + i32(1000) + i32(-1);
  std::string long_texts = header_block({{'C', 3000}, {'I', 1}});
  long_texts += text_field("short", 3000) + i32(1) + std::string(3001, 'q') + i32(2) + std::string(2000, 'q');

  return {
      {"empty", ""},
      {"zero-header", std::string(1024, '\0')},
      {"header-only", header_block(kICD)},
      {"five-bytes", std::string("I\1\2\3\xC8", 5)},
      {"type-zero-ends-list", padded_header(slot('I', zeros3, 2) + slot(0, "abc", 7) + slot('I', zeros3, 9)) + i32(5)},
      {"all-slots", padded_header(all128) + all128_record + all128_record.substr(0, 100)},
      {"raw-type-bytes", header_block({{0x80, 1}, {0x01, 2}, {'I', 2}}) + i32(3)},
      {"one-record", header_block(kICD) + rec42},
      {"negative-values-full-text", header_block(kICD) + icd_record(-42, "abcdefg", -3, -25)},
      {"cut-in-second-record", header_block(kICD) + rec42 + rec42.substr(0, 10)},
      {"cut-in-first-field", header_block(kICD) + rec42.substr(0, 3)},
      {"boundary-values", header_block({{'I', 2}, {'D', 3}, {'I', 12}}) + i32(345) + i32(INT32_MIN) + i32(INT32_MAX) +
                              i32(-1) + i32(999999999) + i32(1000000000) + i32(0) + i32(-10)},
      {"zero-widths", header_block({{'I', 0}, {'C', 0}, {'D', 0}}) + i32(0) + "z" + i32(0) + i32(25)},
      {"odd-pair-widths", header_block({{'D', 7}, {'D', 1}}) + i32(1) + i32(2) + i32(3) + i32(4)},
      {"bad-types", header_block({{'i', 4}, {'X', 1}, {'I', 3}}) + i32(9) + i32(8)},
      {"negative-widths",
       header_block({{'I', -3}, {'D', -5}, {'C', -3}, {'I', -1}}) + i32(42) + i32(3) + i32(-25) + i32(0)},
      {"reads-nothing", header_block({{'X', 1}, {'C', -3}})},
      {"huge-text-small-file", header_block({{'C', INT32_MAX}}) + std::string(100, 'a')},
      {"huge-text-after-field", header_block({{'I', 1}, {'C', INT32_MAX}}) + i32(4) + "abc"},
      {"long-text-zero-first", header_block({{'C', 3000}, {'I', 1}}) + text_field("", 3000) + i32(5)},
      {"long-texts", long_texts},
      // With a read buffer of 1024 bytes, warned about only when reached.
      {"bad-field-past-read-buffer", header_block({{'C', 3000}, {'X', 1}, {'I', 3}}) + text_field("abc", 3000) +
                                         i32(7) + std::string(3001, 'b') + i32(8)},
      {"huge-number-widths", header_block({{'D', 50000000}, {'I', 50000000}}) + i32(7) + i32(-8) + i32(-42)},
      // Wider than the write buffer, so streamed, and narrow enough for
      // printf to be held against.
      {"streamed-numbers", header_block({{'I', 300000}, {'D', 700001}}) + i32(-5) + i32(6) + i32(-7) + i32(12345) +
                               i32(1) + i32(INT32_MIN)},
      {"sample", sample},
  };
}

// Records enough for every field to pass line 4096, where the dump resets
// the fields' modes: values that fit their width with now and then one
// that does not, so that a shortcut is turned off and given back.
std::vector<SeedT> large_shapes() {
  uint32_t state = 2026;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  const int32_t outside[] = {10, -1, INT32_MIN, INT32_MAX, 100000, -100000};
  const auto value = [&](uint32_t fits_below) {
    const uint32_t r = next();
    return r % 97 == 0 ? outside[r / 97 % 6] : static_cast<int32_t>(r % fits_below);
  };
  std::string single_digits = header_block({{'I', 1}, {'I', 1}, {'I', 1}, {'I', 1}, {'I', 5}, {'D', 6}});
  for (int i = 0; i < 9000; ++i) {
    for (int j = 0; j < 4; ++j) single_digits += i32(value(10));
    single_digits += i32(value(100000)) + i32(value(1000)) + i32(value(1000));
  }
  std::string ints = header_block({{'I', 1}});
  for (int i = 0; i < 6000; ++i) ints += i32(value(10));
  std::string pairs = header_block({{'D', 4}, {'I', 3}});
  for (int i = 0; i < 5000; ++i) pairs += i32(value(100)) + i32(value(100)) + i32(value(1000));
  // 127 warnings for every 4-byte record: 20 MB of them, far more than any
  // sink keeps.
  std::vector<DescriptorT> bad(128, DescriptorT{'X', 1});
  bad[0] = DescriptorT{'I', 1};
  std::string warnings = header_block(bad);
  for (int i = 0; i < 8000; ++i) warnings += i32(i % 10);
  return {
      {"single-digits-past-reset", single_digits},
      {"ints-past-reset", ints},
      {"pairs-past-reset", pairs},
      {"warnings-every-field", warnings},
  };
}

// The stream settings, as the reserved bytes 1-3 and 9-11 hold them for
// the dump check: read chunk, read buffer, write buffer, fault, I/O and
// destination.
struct VariantT {
  const char* name;
  unsigned char knobs[6];  // bytes 1, 2, 3, 9, 10 and 11 of the file; see dump_check.h
};

constexpr VariantT kVariants[] = {
    {"plain", {0, 0, 0, 0, 0, 0}},
    {"byte-at-a-time", {1, 1, 1, 0, 0, 0}},
    {"small-buffers", {7, 40, 13, 0, 0, 0}},
    {"interrupted-short-writes", {5, 0, 0, 0, 1 | 3 << 1, 0}},
    {"read-fails", {0, 1, 200, 64, 0, 0}},
    {"write-fails", {3, 1, 0, 192, 0, 0}},
    {"shared", {0, 0, 0, 0, 0, 1}},
    {"terminal", {0, 0, 0, 0, 0, 2}},
    {"shared-terminal-small-buffers", {7, 1, 13, 0, 0, 3}},
    {"shared-write-fails", {3, 1, 0, 192, 0, 1}},
};

constexpr VariantT kLargeVariants[] = {
    {"plain", {0, 0, 0, 0, 0, 0}},
    {"shared-terminal", {0, 0, 0, 0, 0, 3}},
    {"small-buffers-shared", {7, 40, 13, 0, 0, 1}},
};

template <size_t N>
void add_variants(std::vector<SeedT>& seeds, const std::vector<SeedT>& shapes, const VariantT (&variants)[N]) {
  for (const SeedT& shape : shapes) {
    for (const VariantT& v : variants) {
      bool plain = true;
      for (const unsigned char b : v.knobs) plain = plain && b == 0;
      // A file too short for the settings' bytes only comes as it is.
      if (shape.bytes.size() < 12 && !plain) continue;
      SeedT seed{shape.name + "." + v.name, shape.bytes};
      if (seed.bytes.size() >= 12) {
        const size_t at[] = {1, 2, 3, 9, 10, 11};
        for (size_t i = 0; i < 6; ++i) seed.bytes[at[i]] = static_cast<char>(v.knobs[i]);
      }
      seeds.push_back(seed);
    }
  }
}

// Inputs the fuzzer once failed on, with their own stream settings.
std::vector<SeedT> findings() {
  // The read fails after five records of 862,215-digit numbers, and the
  // last flush of their 4.3 MB then overfills the counting sink.
  std::string read_error_then_full_sink = header_block({{'A', 5}, {'I', 862215}});
  for (int i = 0; i < 10; ++i) read_error_then_full_sink += i32(i);
  read_error_then_full_sink[9] = static_cast<char>(125);  // fails at byte 1047
  return {{"read-error-then-full-sink", read_error_then_full_sink}};
}

}  // namespace

std::vector<SeedT> seed_inputs() {
  std::vector<SeedT> seeds;
  add_variants(seeds, shapes(), kVariants);
  for (const SeedT& finding : findings()) seeds.push_back(finding);
  return seeds;
}

std::vector<SeedT> large_seed_inputs() {
  std::vector<SeedT> seeds;
  add_variants(seeds, large_shapes(), kLargeVariants);
  return seeds;
}
