// Every number the dump prints must be byte for byte what printf prints
// with the conversion patterns built from the templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "dump_harness.h"
#include "levels.h"
#include "render/digits.h"
#include "render/field_render.h"
#include "format/field_widths.h"
#include "dump/record_line.h"
#include "format/record_plan.h"
#include "record_file.h"

namespace {

// Both sides of each width where the formatter changes method, from the
// constants that choose it (field_widths.h, field_render.h), so that a
// cut-off moved there moves here too. Numbers go by the shortcut up to
// kMostNarrowDigits at the vector levels, then from slots up to
// kMostSlotDigits (pairs up to twice that), from a slot after one store of
// zeros up to kMostLongDigits, by the renderer beyond; every value fits
// from kMostInt32Digits on; a left-aligned value is padded by one store up
// to kStoredPadding. Texts go by one word up to kWidestWordText, by vectors
// of kTextVectorBytes up to kWidestShortText, by library calls from there.
// Besides, the renderers' own steps: numbers that fit take 3, 4 or 8
// digits at a time, ten beyond that, after one word of zeros up to 18 and
// filled zeros from 19; so 2/3, 4/5, 8/9 and 18/19, and for pairs, whose
// first half is w - w / 2 and second w / 2, widths 17 to 22 and 32 to 38.
std::vector<int32_t> boundary_widths() {
  const int32_t last_of_a_method[] = {kMostNarrowDigits, kMostInt32Digits - 1, kMostInt32Digits,
                                      kMostSlotDigits,   kStoredPadding,       kMostLongDigits,
                                      kWidestWordText,   kTextVectorBytes,     2 * kTextVectorBytes,
                                      3 * kTextVectorBytes, kWidestShortText};
  const int32_t last_of_a_pair_method[] = {kMostInt32Digits - 1, kMostSlotDigits};
  std::vector<int32_t> widths = {0,  1,  2,  3,  4,  5,  7,  8,  9,  12, 13, 17, 18, 19, 20, 21,
                                 22, 31, 32, 33, 34, 35, 36, 37, 38, 40, 47, 62, 63, 100};
  for (const int32_t w : last_of_a_method) widths.insert(widths.end(), {w, w + 1});
  // A pair's first half takes k digits up to w = 2k.
  for (const int32_t k : last_of_a_pair_method) widths.insert(widths.end(), {2 * k, 2 * k + 1});
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  return widths;
}

const std::vector<int32_t> kWidths = boundary_widths();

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

// The tables that go through the dump, at every conversion level.
class FieldFormatAtLevel : public AtEveryLevel {};
INSTANTIATE_AT_EVERY_LEVEL(FieldFormatAtLevel);

TEST_P(FieldFormatAtLevel, IntegersAndPairsMatchPrintfForEveryWidthAndBoundaryValue) {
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

// Ten digits are made from halves of five, cut into tables of three and
// two digits: x * 10001 repeats each group of four digits, which puts every
// entry of both tables at each of its places.
TEST_P(FieldFormatAtLevel, EveryGroupOfFourDigitsMatchesPrintf) {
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

// Numbers of fewer than ten digits are scaled up to ten before the same
// tables are looked up, so every digit count puts the entries at other
// places. The first c digits of x written thrice, as "%c.cd" (exactly c
// digits, leading zeros included), and as a pair's halves.
TEST_P(FieldFormatAtLevel, EveryGroupOfFourDigitsMatchesPrintfAtEveryDigitCount) {
  std::vector<DescriptorT> fields;
  for (int32_t c = 1; c <= 9; ++c) fields.push_back({'I', c});
  fields.push_back({'D', 2});
  std::string file = header_block(fields);
  std::string expected = "I,1,I,2,I,3,I,4,I,5,I,6,I,7,I,8,I,9,D,2 \n";
  for (int32_t x = 0; x < 10000; ++x) {
    const std::string digits = printf_text("%04d%04d%04d", x, x, x);
    const int32_t sign = x % 2 ? -1 : 1;
    std::string line;
    for (int32_t c = 1; c <= 9; ++c) {
      const int32_t v = sign * std::stoi(digits.substr(0, static_cast<size_t>(c)));
      file += i32(v);
      line += printf_text("%*.*d,", c, c, v);
    }
    const int32_t first = -sign * std::stoi(digits.substr(1, 9));
    const int32_t second = sign * std::stoi(digits.substr(3, 9));
    file += i32(first) + i32(second);
    expected += line + printf_text("%1.1d.%-1d\n", first, second);
  }
  expected += "\n";
  EXPECT_EQ(run_dump(file).out, expected);
}

// A text of each length from 0 to past the width, ended by a zero byte when
// shorter than the stored bytes, and followed by bytes that are not zero:
// what lies after the text's end must never be printed. Bytes with the high
// bit set or just above 0 are there for a zero-byte search to mistake.
TEST_P(FieldFormatAtLevel, TextsMatchPrintfWithAndWithoutZeroByte) {
  const std::string letters = "ab\x80\x01\xff\x01\x7f\x81\x01\x01\x80\xfe" "cdefghijklmnopqrstuvwxyz0123456789";
  for (int32_t w : kWidths) {
    std::string file = header_block({{'C', w}});
    std::string expected = printf_text("C,%d \n", w);
    const std::string pattern = filled_template("%%-%d.%ds", w, w);
    const auto stored_size = static_cast<size_t>(w) + 1;
    for (size_t length = 0; length <= stored_size && length <= 70; ++length) {
      std::string stored;
      while (stored.size() < length) stored += letters[stored.size() % letters.size()];
      if (length < stored_size) stored += '\0';
      stored.resize(stored_size, 'Z');
      file += stored;
      const std::string terminated = stored + '\0';
      expected += printf_text(pattern.c_str(), terminated.c_str()) + "\n";
    }
    expected += "\n";
    EXPECT_EQ(run_dump(file).out, expected) << "width " << w;
  }
}

// The portable line loop takes shortcuts for values that fit their width,
// the general renderer for a value that does not, and the general renderer
// alone once kMostMisses values have missed. Every value against printf,
// once with the shortcuts still open and once after values too large for
// them have closed them.
TEST(FieldFormat, ShortcutsAndGeneralRenderersMatchPrintf) {
  const std::vector<int32_t> values = boundary_values();
  for (int32_t w : kWidths) {
    const std::string block = header_block({{'I', w}, {'D', w}});
    HeaderT e;
    std::memcpy(header_bytes(e), block.data(), kHeaderSize);
    RecordPlanT plan;
    plan_record(plan, e, 2);
    LinePlanT line_plan;
    plan_line(line_plan, plan);
    const std::string int_pattern = filled_template("%%%d.%dd", w, w);
    const std::string pair_pattern = filled_template("%%%d.%dd.%%-%dd", w - w / 2, w - w / 2, w / 2);
    const std::string closing = i32(INT32_MIN) + i32(INT32_MIN) + i32(INT32_MIN);
    std::vector<char> line(static_cast<size_t>(lines_room(plan, 1)));
    for (size_t i = 0; i < values.size(); ++i) {
      const int32_t v = values[i];
      const int32_t second = values[(i * 7 + 3) % values.size()];
      const std::string record = i32(v) + i32(v) + i32(second);
      const std::string expected =
          printf_text(int_pattern.c_str(), v) + "," + printf_text(pair_pattern.c_str(), v, second) + "\n";
      for (bool open : {true, false}) {
        reset_modes(line_plan);
        // A field's shortcut closes after kMostMisses values that miss it.
        for (int miss = 0; !open && miss < kMostMisses; ++miss) {
          put_record_lines(line.data(), reinterpret_cast<const unsigned char*>(closing.data()), 1, line_plan);
        }
        const char* end = put_record_lines(line.data(), reinterpret_cast<const unsigned char*>(record.data()), 1, line_plan);
        EXPECT_EQ(std::string(line.data(), static_cast<size_t>(end - line.data())), expected) << "width " << w << " value " << v << " open " << open;
      }
    }
  }
}

// A line's room is worked out from the widths alone, before any value is
// read (plan.longest), so it must hold the longest line values can make:
// INT32_MIN in every number, a text that fills its width. Widths on both
// sides of where a number's room starts to follow its width: past ten
// digits, past eleven characters for a pair's second value (w = 22 to 25);
// and no width at all.
TEST(FieldFormat, LongestLinesFitTheirRoom) {
  std::vector<int32_t> widths = kWidths;
  widths.insert(widths.end(), {23, 24, 25, -1, -7});
  for (int32_t w : widths) {
    const std::string block = header_block({{'I', w}, {'D', w}, {'C', w}});
    HeaderT e;
    std::memcpy(header_bytes(e), block.data(), kHeaderSize);
    RecordPlanT plan;
    plan_record(plan, e, 3);
    const size_t text_stored = w < 0 ? 0 : static_cast<size_t>(w) + 1;
    const std::string out =
        run_dump(block + i32(INT32_MIN) + i32(INT32_MIN) + i32(INT32_MIN) + std::string(text_stored, 'x')).out;
    const size_t start = out.find('\n') + 1;
    const size_t line = out.find('\n', start) + 1 - start;
    EXPECT_LE(line, plan.longest) << "width " << w;
  }
}

TEST(FieldFormat, ReciprocalDivisionIsExactBelowTenToTheTen) {
  for (uint64_t quotient = 0; quotient < 100000; ++quotient) {
    for (uint64_t n : {quotient * 100000, quotient * 100000 + 99999}) {
      ASSERT_EQ(below_ten_to_the_ten_over_100000(n), quotient) << n;
    }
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
