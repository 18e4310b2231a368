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
      {"huge-number-widths", header_block({{'D', 50000000}, {'I', 50000000}}) + i32(7) + i32(-8) + i32(-42)},
      {"sample", sample},
  };
}

// The stream settings, as the reserved bytes 1-3 and 9 hold them for the
// dump check: read chunk, read buffer, write buffer, fault.
struct VariantT {
  const char* name;
  unsigned char knobs[5];  // bytes 1, 2, 3, 9 and 10 of the file; see dump_check.h
};

constexpr VariantT kVariants[] = {
    {"plain", {0, 0, 0, 0, 0}},
    {"byte-at-a-time", {1, 1, 1, 0, 0}},
    {"small-buffers", {7, 40, 13, 0, 0}},
    {"interrupted-short-writes", {5, 0, 0, 0, 1 | 3 << 1}},
    {"read-fails", {0, 1, 200, 64, 0}},
    {"write-fails", {3, 1, 0, 192, 0}},
};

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
  for (const SeedT& shape : shapes()) {
    for (const VariantT& v : kVariants) {
      // A file too short for the settings' bytes only comes as it is.
      if (shape.bytes.size() < 12 && v.knobs[0] + v.knobs[1] + v.knobs[2] + v.knobs[3] + v.knobs[4] != 0) continue;
      SeedT seed{shape.name + "." + v.name, shape.bytes};
      if (seed.bytes.size() >= 12) {
        seed.bytes[1] = static_cast<char>(v.knobs[0]);
        seed.bytes[2] = static_cast<char>(v.knobs[1]);
        seed.bytes[3] = static_cast<char>(v.knobs[2]);
        seed.bytes[9] = static_cast<char>(v.knobs[3]);
        seed.bytes[10] = static_cast<char>(v.knobs[4]);
      }
      seeds.push_back(seed);
    }
  }
  for (const SeedT& finding : findings()) seeds.push_back(finding);
  return seeds;
}
