// Every number the dump prints must be byte for byte what printf prints
// with the conversion patterns built from the templates.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "dump_harness.h"
#include "field_format.h"
#include "record_file.h"

namespace {

// Both sides of each width where the dump changes method: 16 and 17 for
// numbers and texts, 32 to 34 for pairs, whose halves are 16 and 17.
const std::vector<int32_t> kWidths = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 21, 32, 33, 34, 40};

std::vector<int32_t> boundary_values() {
  std::vector<int32_t> values = {0, 1, -1, 2, -2, 42, -42, INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  for (int64_t p = 10; p <= INT32_MAX; p *= 10) {
    for (int64_t v : {p - 1, p, p + 1}) {
      values.push_back(static_cast<int32_t>(v));
      values.push_back(static_cast<int32_t>(-v));
    }
  }
  return values;
}

template <typename... Args>
std::string printf_text(const char* pattern, Args... args) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

std::string filled_template(const char* templ, int32_t a, int32_t b, int32_t c = 0) {
  return printf_text(templ, a, b, c);
}

TEST(FieldFormat, IntegersAndPairsMatchPrintfForEveryWidthAndBoundaryValue) {
  const std::vector<int32_t> values = boundary_values();
  for (int32_t w : kWidths) {
    std::string file = header_block({{'I', w}, {'D', w}});
    std::string expected = printf_text("I,%d,D,%d \n", w, w);
    const std::string int_pattern = filled_template("%%%d.%dd", w, w);
    const std::string pair_pattern = filled_template("%%%d.%dd.%%-%dd", w - w / 2, w - w / 2, w / 2);
    for (size_t i = 0; i < values.size(); ++i) {
      const int32_t v = values[i];
      const int32_t second = values[(i * 7 + 3) % values.size()];
      file += i32(v) + i32(v) + i32(second);
      expected += printf_text(int_pattern.c_str(), v) + "," + printf_text(pair_pattern.c_str(), v, second) + "\n";
    }
    expected += "\n";
    EXPECT_EQ(run_dump(file).out, expected) << "width " << w;
  }
}

// Digits are made four at a time from each half of the low eight: x * 10001
// puts every group of four digits into both halves at once.
TEST(FieldFormat, EveryGroupOfFourDigitsMatchesPrintf) {
  std::string file = header_block({{'I', 10}, {'D', 20}});
  std::string expected = "I,10,D,20 \n";
  for (int32_t x = 0; x < 10000; ++x) {
    const int32_t v = x * 10001;
    const int32_t high = (x % 21) * 100000000 + v % 100000000;  // top digits 00 to 20 too
    file += i32(v) + i32(-high) + i32(high);
    expected += printf_text("%10.10d,%10.10d.%-10d\n", v, -high, high);
  }
  expected += "\n";
  EXPECT_EQ(run_dump(file).out, expected);
}

TEST(FieldFormat, TextsMatchPrintfWithAndWithoutZeroByte) {
  // Texts ending on both sides of each 8-byte word, and bytes with the
  // high bit set or just above 0, which a zero-byte search may mistake.
  const std::vector<std::string> texts = {"",         "a",         "abc",        "abcdefg",
                                          "abcdefgh", "abcdefghi", "abcdefghijklmno",
                                          "abcdefghijklmnop", "abcdefghijklmnopq",
                                          "abcdefghijklmnopqrstuvwxyz0123456789", "\x80\x01\xff\x01\x7f\x81\x01\x01\x80\xfe"};
  for (int32_t w : kWidths) {
    std::string file = header_block({{'C', w}});
    std::string expected = printf_text("C,%d \n", w);
    const std::string pattern = filled_template("%%-%d.%ds", w, w);
    for (const std::string& text : texts) {
      // Stored without a zero byte when the text fills the field.
      std::string stored = text.substr(0, static_cast<size_t>(w) + 1);
      stored.resize(static_cast<size_t>(w) + 1, '\0');
      file += stored;
      const std::string terminated = stored + '\0';
      expected += printf_text(pattern.c_str(), terminated.c_str()) + "\n";
    }
    expected += "\n";
    EXPECT_EQ(run_dump(file).out, expected) << "width " << w;
  }
}

TEST(FieldFormat, CountDigitsAtEveryPowerOfTen) {
  EXPECT_EQ(count_digits(0), 1);
  uint64_t p = 1;
  for (int digits = 1; digits <= 10; ++digits, p *= 10) {
    EXPECT_EQ(count_digits(static_cast<uint32_t>(p)), digits);
    if (p > 1) {
      EXPECT_EQ(count_digits(static_cast<uint32_t>(p - 1)), digits - 1);
    }
  }
  EXPECT_EQ(count_digits(UINT32_MAX), 10);
}

}  // namespace
