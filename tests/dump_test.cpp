// The dump in memory: header rules, records, the end of the data, bad
// types, and the decisions for inputs the format leaves open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "dump_harness.h"
#include "format/field_widths.h"
#include "levels.h"
#include "record_file.h"
#include "reference_dump.h"

namespace {

const std::string kICDHeader = "I,5,C,6,D,8 \n";

struct CaseT {
  const char* name;
  std::string file;
  std::string out;
  std::string err;
};

std::vector<CaseT> cases() {
  const std::string rec42 = icd_record(42, "abc", 3, 25);
  std::string all128;
  std::string all128_line;
  std::string all128_record;
  for (int i = 0; i < 128; ++i) {
    all128 += slot('I', std::string(3, '\0'), 1);
    all128_line += i + 1 < 128 ? "I,1," : "I,1 ";
    all128_record += i32(i % 10);
  }
  std::string all128_values;
  for (int i = 0; i < 128; ++i) all128_values += std::to_string(i % 10) + (i + 1 < 128 ? "," : "");

  const std::string warn_x = "Bad type X. Ignored\n";
  return {
      // The header block.
      {"EmptyFile", "", "\n", ""},
      {"AllZeroHeader", std::string(1024, '\0'), "\n", ""},
      {"HeaderOnlyHasNoRecords", header_block(kICD), kICDHeader + "\n", ""},
      {"FiveByteFileKeepsLowestWidthByte", std::string("I\1\2\3\xC8", 5), "I,200 \n\n", ""},
      {"ReservedBytesAreIgnored", padded_header(slot('I', "\xFF\x01\x80", 2) + slot('C', "abc", 1)) + i32(7) + "x",
       "I,2,C,1 \n07,\n", ""},
      {"TypeZeroEndsTheListWhateverFollows",
       padded_header(slot('I', std::string(3, '\0'), 2) + slot(0, "abc", 7) + slot('I', std::string(3, '\0'), 9)) + i32(5),
       "I,2 \n05\n\n", ""},
      {"AllSlotsUsed", padded_header(all128) + all128_record, all128_line + "\n" + all128_values + "\n\n", ""},
      {"NegativeWidthInHeader", header_block({{'I', -3}}), "I,-3 \n\n", ""},
      {"RawTypeBytes", header_block({{0x80, 1}, {0x01, 2}}),
       "\x80,1,\x01,2 \n,\n", "Bad type \x80. Ignored\nBad type \x01. Ignored\n"},

      // Records and the end of the data.
      {"OneRecordThenEmptyLine", header_block(kICD) + rec42, kICDHeader + "00042,abc   ,0003.25  \n\n", ""},
      {"NegativeValuesAndFullText", header_block(kICD) + icd_record(-42, "abcdefg", -3, -25),
       kICDHeader + "-00042,abcdef,-0003.-25 \n\n", ""},
      {"CutInsideSecondRecord", header_block(kICD) + rec42 + rec42.substr(0, 10),
       kICDHeader + "00042,abc   ,0003.25  \n00042,\n", ""},
      {"CutInsideFirstField", header_block(kICD) + rec42.substr(0, 3), kICDHeader + "\n", ""},
      {"WidthNarrowerThanDigits", header_block({{'I', 2}}) + i32(345), "I,2 \n345\n\n", ""},
      {"ZeroWidths", header_block({{'I', 0}, {'C', 0}, {'D', 0}}) + i32(0) + "z" + i32(0) + i32(25),
       "I,0,C,0,D,0 \n,,.25\n\n", ""},
      {"OddPairWidthGivesFirstValueMore", header_block({{'D', 7}, {'D', 1}}) + i32(1) + i32(2) + i32(3) + i32(4),
       "D,7,D,1 \n0001.2  ,3.4\n\n", ""},
      {"LowerCaseTypeIsBadAndStoresNothing", header_block({{'i', 4}, {'I', 3}}) + i32(9),
       "i,4,I,3 \n,009\n,\n", "Bad type i. Ignored\nBad type i. Ignored\n"},
      {"BadTypeWarnsEveryRecordAndAtTheEnd", header_block({{'X', 1}, {'I', 3}}) + i32(7) + i32(8),
       "X,1,I,3 \n,007\n,008\n,\n", warn_x + warn_x + warn_x},

      // Negative widths mean no width; a text of negative width stores nothing.
      {"NegativeWidthsPrintPlain",
       header_block({{'I', -3}, {'D', -5}, {'C', -3}, {'I', -1}}) + i32(42) + i32(3) + i32(-25) + i32(0),
       "I,-3,D,-5,C,-3,I,-1 \n42,3.-25,,0\n\n", ""},
      // A list that stores no bytes gets one line instead of running forever.
      {"ListThatReadsNothingEndsAfterOneLine", header_block({{'X', 1}, {'C', -3}}), "X,1,C,-3 \n,\n", warn_x},
      // A huge declared text ends at the end of the data without wanting its size in memory.
      {"HugeTextWidthInSmallFile", header_block({{'C', INT32_MAX}}) + std::string(100, 'a'),
       "C,2147483647 \n\n", ""},
      {"HugeTextWidthAfterAField", header_block({{'I', 1}, {'C', INT32_MAX}}) + i32(4) + "abc",
       "I,1,C,2147483647 \n4,\n", ""},
      // A text longer than the read buffer that is empty: nothing to hold.
      {"LongTextStartingWithZeroByte", header_block({{'C', 3000}, {'I', 1}}) + text_field("", 3000) + i32(5),
       "C,3000,I,1 \n" + std::string(3000, ' ') + ",5\n\n", ""},
  };
}

// The file's dump matches the reference through whole batches of lines,
// and through a write buffer that holds only a few lines at a time.
void expect_reference_whole_and_line_by_line(const std::string& file) {
  const ReferenceOutputT expected = reference_dump_bytes(file);
  for (size_t write_buffer : {kWriteBufferSize, size_t{200}}) {
    HarnessOptionsT options;
    options.write_buffer = write_buffer;
    EXPECT_EQ(run_dump(file, options).out, expected.out) << "write buffer " << write_buffer;
  }
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const CaseT& c, std::ostream* os) { *os << c.name; }

// Each case at every conversion level.
class DumpCase : public testing::TestWithParam<std::tuple<CaseT, ConvertLevelT>> {
 protected:
  void SetUp() override { set_harness_level(std::get<1>(GetParam())); }
  void TearDown() override { set_harness_level(machine_convert_level()); }
  static const CaseT& Case() { return std::get<0>(GetParam()); }
};

TEST_P(DumpCase, PrintsExactBytes) {
  const CaseT& c = Case();
  const HarnessOutputT got = run_dump(c.file);
  EXPECT_EQ(got.out, c.out);
  EXPECT_EQ(got.err, c.err);
  EXPECT_EQ(got.result.end, DumpEndT::kEndOfData);
}

// The same bytes whatever the read and write buffer sizes, and when every
// read returns only a few bytes, as pipes and terminals do.
TEST_P(DumpCase, ShortReadsAndSmallBuffersChangeNothing) {
  const CaseT& c = Case();
  for (size_t chunk : {1, 3, 7, 1000}) {
    HarnessOptionsT options;
    options.read_chunk = chunk;
    options.read_buffer = 1024;
    options.write_buffer = chunk;
    const HarnessOutputT got = run_dump(c.file, options);
    EXPECT_EQ(got.out, c.out) << "chunk " << chunk;
    EXPECT_EQ(got.err, c.err) << "chunk " << chunk;
  }
}

// Reads and writes that are interrupted, refused for a moment and cut
// short, as signals, non-blocking descriptors and pipes do, are tried
// again until every byte has gone through.
TEST_P(DumpCase, InterruptedAndShortReadsAndWritesChangeNothing) {
  const CaseT& c = Case();
  for (size_t chunk : {1, 5}) {
    HarnessOptionsT options;
    options.interrupted = true;
    options.read_chunk = chunk;
    options.write_chunk = chunk;
    const HarnessOutputT got = run_dump(c.file, options);
    EXPECT_EQ(got.out, c.out) << "chunk " << chunk;
    EXPECT_EQ(got.err, c.err) << "chunk " << chunk;
    EXPECT_EQ(got.result.end, DumpEndT::kEndOfData) << "chunk " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(Dump, DumpCase, testing::Combine(testing::ValuesIn(cases()), testing::ValuesIn(machine_levels())),
                         [](const testing::TestParamInfo<std::tuple<CaseT, ConvertLevelT>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  convert_level_name(std::get<1>(info.param));
                         });

// Each line with its line end; an unended last line too.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size() - 1);
    lines.push_back(text.substr(at, end - at + 1));
    at = end + 1;
  }
  return lines;
}

// Warnings stand between lines where line-buffered output puts them: after
// the lines before and ahead of their own record's line, even when that
// line was begun before the warning.
TEST(Dump, WarningsLandBeforeTheirOwnLine) {
  HarnessOptionsT options;
  options.shared_destination = true;
  const std::string file = header_block({{'I', 3}, {'X', 1}}) + i32(7) + i32(8);
  const std::string warn = "Bad type X. Ignored\n";
  EXPECT_EQ(run_dump(file, options).out, "I,3,X,1 \n" + warn + "007,\n" + warn + "008,\n\n");
}

// What line-buffered output gives when stdout and stderr share a place and
// every record has one warning: each line of `out` but the header line
// preceded by `warning`.
std::string shared_output(const std::string& out, const std::string& warning) {
  std::string shared;
  for (const std::string& line : lines_of(out)) shared += (shared.empty() ? "" : warning) + line;
  return shared;
}

// A record's warnings come before its line has begun, whether the record
// is whole in the read buffer or cut short by the end of the data, and
// however little of a long line the write buffer holds.
TEST(Dump, WarningsLandBeforeLinesLongerThanTheWriteBuffer) {
  const std::string file = header_block({{'I', 3}, {'D', 40000}, {'X', 1}, {'I', 3}}) + i32(1) + i32(2) + i32(3) +
                           i32(4) + i32(5) + i32(6) + i32(7);
  const ReferenceOutputT expected = reference_dump_bytes(file);
  ASSERT_EQ(expected.err, "Bad type X. Ignored\nBad type X. Ignored\n");
  for (size_t write_buffer : {kWriteBufferSize, size_t{1000}, size_t{17}}) {
    for (size_t chunk : {size_t{3}, SIZE_MAX}) {
      HarnessOptionsT options;
      options.shared_destination = true;
      options.write_buffer = write_buffer;
      options.read_chunk = chunk;
      EXPECT_EQ(run_dump(file, options).out, shared_output(expected.out, "Bad type X. Ignored\n"))
          << "write buffer " << write_buffer << " chunk " << chunk;
    }
  }
}

// A bad field whose record bytes before it outgrow the read buffer is
// warned about when it is reached; the line begun stays in the write
// buffer meanwhile, so the warning still comes ahead of it.
TEST(Dump, WarningPastTheReadBufferStillLandsBeforeItsLine) {
  const std::string file = header_block({{'C', 3000}, {'X', 1}, {'I', 3}}) + text_field("abc", 3000) + i32(7);
  HarnessOptionsT options;
  options.shared_destination = true;
  options.read_buffer = 1024;
  EXPECT_EQ(run_dump(file, options).out,
            "C,3000,X,1,I,3 \nBad type X. Ignored\nabc" + std::string(2997, ' ') + ",,007\n\n");
}

// The tests of the whole-record path, at every conversion level.
class DumpAtLevel : public AtEveryLevel {};
INSTANTIATE_AT_EVERY_LEVEL(DumpAtLevel);

// Whole records are formatted straight from the read buffer into the write
// buffer only while a record is whole in the one and its longest line fits
// the other; elsewhere the dump goes field by field. Buffer sizes on both
// sides of both edges, with record ends at every place against the end of
// the read buffer, and a cut record last, must all print the same.
TEST_P(DumpAtLevel, SameBytesOnBothSidesOfTheWholeRecordPath) {
  std::mt19937 random(4242);
  // A bad type first gives every line a warning to place.
  std::string file = header_block({{'X', 1}, {'I', 5}, {'C', 6}, {'D', 8}});
  const auto value = [&random] {
    const auto u = static_cast<int32_t>(random());
    return random() % 2 ? u : u % 1000;
  };
  for (int i = 0; i < 40; ++i) {
    std::string text(7, '\0');
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    text[random() % 7] = '\0';
    file += icd_record(value(), text, value(), value());
  }
  file += icd_record(1, "cut", 2, 3).substr(0, 13);
  const ReferenceOutputT expected = reference_dump_bytes(file);
  const std::string expected_shared = shared_output(expected.out, "Bad type X. Ignored\n");

  const size_t record = 19;
  for (size_t write_buffer = 30; write_buffer <= 100; ++write_buffer) {
    for (size_t read_buffer = 1024; read_buffer <= 1024 + 2 * record; ++read_buffer) {
      for (size_t chunk : {size_t{5}, SIZE_MAX}) {
        HarnessOptionsT options;
        options.write_buffer = write_buffer;
        options.read_buffer = read_buffer;
        options.read_chunk = chunk;
        const HarnessOutputT got = run_dump(file, options);
        ASSERT_EQ(got.out, expected.out) << "write " << write_buffer << " read " << read_buffer << " chunk " << chunk;
        ASSERT_EQ(got.err, expected.err) << "write " << write_buffer << " read " << read_buffer << " chunk " << chunk;
        options.shared_destination = true;
        ASSERT_EQ(run_dump(file, options).out, expected_shared)
            << "write " << write_buffer << " read " << read_buffer << " chunk " << chunk;
      }
    }
  }
}

// Numbers in runs of one kind and width, which the vector levels print as
// one step, broken by fields of other kinds; numbers and pairs from slots
// next to each other, which they print two to a step, in each order, each
// with a text after it; numbers and pairs with a short text after them,
// which they print in one step too; and one left over at the line's end;
// widths on both sides of where the vector levels go from the scalar
// shortcut (kMostNarrowDigits, 3, and less), to slots (to kMostSlotDigits,
// 14), to a slot after a store of zeros (to kMostLongDigits, 26), to the
// renderer (27 and more); values that fit their width but
// for outliers now and then, far more than the portable loop's shortcut
// lets pass before it closes, and over more lines than a reset takes.
TEST_P(DumpAtLevel, RunsWidthsAndOutliersMatchTheReference) {
  const std::vector<DescriptorT> fields = {
      {'I', 5},  {'I', 5},  {'I', 5},  {'I', 5},  {'I', 5},  {'D', 8},  {'D', 8},  {'D', 8},  {'D', 8},
      {'D', 8},  {'D', 6},  {'I', 3},  {'I', 3},  {'I', 3},  {'I', 3},  {'C', 3},  {'I', 14}, {'I', 14},
      {'I', 14}, {'I', 14}, {'I', 15}, {'I', 16}, {'I', kMostLongDigits}, {'I', kMostLongDigits + 1},
      {'D', 28}, {'D', 29}, {'D', 30}, {'I', 0},  {'I', 4},
      {'I', 6},  {'C', 3},  {'D', 8},  {'I', 7},  {'C', 3},  {'I', 9},  {'D', 10}, {'C', 3},  {'D', 12},
      {'D', 6},  {'C', 3},  {'I', 5},  {'C', 3},  {'D', 8},  {'C', 3},  {'I', 5}};
  std::mt19937 random(515);
  const auto value = [&random](uint32_t fits_below) {
    if (random() % 50 == 0) return static_cast<int32_t>(random());
    const auto magnitude = static_cast<int32_t>(random() % fits_below);
    return random() % 2 ? -magnitude : magnitude;
  };
  std::string file = header_block(fields);
  for (int record = 0; record < 6000; ++record) {
    for (const DescriptorT& f : fields) {
      if (f.type == 'C') {
        file += text_field("ab", 3);
        continue;
      }
      const int32_t digits = f.type == 'D' ? f.width - f.width / 2 : f.width;
      uint32_t fits_below = 1;
      for (int32_t k = 0; k < digits && k < 9; ++k) fits_below *= 10;
      file += i32(value(fits_below));
      if (f.type == 'D') file += i32(value(1000));
    }
  }
  const ReferenceOutputT expected = reference_dump_bytes(file);
  EXPECT_EQ(run_dump(file).out, expected.out);
}


// Narrow integers (width kMostNarrowDigits and less, and no width) print
// by a shortcut while their values fit and from slots while many do not,
// chosen batch by batch: stretches of each, of lengths on both sides of a
// batch, and stretches where misses come at about the rate the choice
// turns on, must all print as the plain dump does, through whole batches
// and through a write buffer that holds few lines.
TEST_P(DumpAtLevel, NarrowFieldsHoldingWideValuesMatchTheReference) {
  const std::vector<DescriptorT> fields = {{'I', kMostNarrowDigits}, {'C', 3}, {'I', 1}, {'I', 2}, {'I', 0},
                                           {'I', -1}, {'D', 4}, {'I', kMostNarrowDigits}, {'I', 5}};
  const int32_t wide[] = {INT32_MIN, INT32_MAX, -1000, 1000, 100, -100, 10, -10, 1, -1, 123456789};
  std::mt19937 random(2026);
  std::string file = header_block(fields);
  // Misses in a stretch: none, all, then about one in 9, 8 and 7.
  const uint32_t one_in[] = {0, 1, 9, 8, 7};
  const int stretches[] = {1, 5, 63, 64, 65, 200, 1000, 3};
  for (int round = 0; round < 3; ++round) {
    for (const int lines : stretches) {
      const uint32_t rate = one_in[random() % std::size(one_in)];
      for (int line = 0; line < lines; ++line) {
        for (const DescriptorT& f : fields) {
          if (f.type == 'C') {
            file += text_field("ab", 3);
            continue;
          }
          const bool miss = rate > 0 && random() % rate == 0;
          const int32_t fitting = static_cast<int32_t>(random() % 10) * (random() % 2 ? 1 : -1);
          file += i32(miss ? wide[random() % std::size(wide)] : f.width == 0 ? 0 : fitting);
          if (f.type == 'D') file += i32(miss ? wide[random() % std::size(wide)] : fitting);
        }
      }
    }
  }
  expect_reference_whole_and_line_by_line(file);
}

// A width of 0 prints a 0 as nothing, from a slot too: where such a value
// is a full batch's last, its printed bytes start at the end of the last
// slot. Batches in turn of values that miss (anything but 0) and of zeros
// send whole batches of zeros to the converted layout.
TEST_P(DumpAtLevel, ZeroWidthValuesPrintNothingAtABatchsEnd) {
  std::string file = header_block({{'I', 0}});
  for (int batch = 0; batch < 6; ++batch) {
    for (int line = 0; line < 1024; ++line) file += i32(batch % 2 == 0 ? line + 1 : 0);
  }
  EXPECT_EQ(run_dump(file).out, reference_dump_bytes(file).out);
}

// Columns of width 1 are printed four at a time while their values are 0
// to 9. Runs of every length around four, values just outside 0 to 9 at
// every place in a run, and runs broken by other fields must all print
// as the plain dump does.
TEST_P(DumpAtLevel, RunsOfSingleDigitsMatchTheReference) {
  const std::vector<DescriptorT> fields = {{'I', 1}, {'I', 1}, {'I', 1}, {'D', 1}, {'I', 1}, {'I', 1}, {'I', 1},
                                           {'I', 1}, {'C', 1}, {'I', 1}, {'I', 1}, {'I', 1}, {'I', 1}, {'I', 1},
                                           {'I', 2}, {'I', 1}, {'I', 1}, {'I', 1}, {'I', 1}, {'I', 1}, {'I', 1},
                                           {'I', 1}, {'I', 1}, {'I', 1}};
  const int32_t outside[] = {-1, 10, INT32_MIN, INT32_MAX, 100};
  std::mt19937 random(77);
  std::string file = header_block(fields);
  for (int record = 0; record < 3000; ++record) {
    for (const DescriptorT& f : fields) {
      const int32_t value = random() % 40 == 0 ? outside[random() % 5] : static_cast<int32_t>(random() % 10);
      if (f.type == 'C') {
        file += text_field("x", 1);
      } else {
        file += i32(value);
        if (f.type == 'D') file += i32(value);
      }
    }
  }
  expect_reference_whole_and_line_by_line(file);
}

// A group of four "%1.1d" fields goes out at once only when all four
// values are 0 to 9: one just outside, at any place of the group, in a
// file whose shortcuts are still open, sends the group the plain way.
TEST_P(DumpAtLevel, SingleDigitGroupWithAValueOutsideZeroToNine) {
  const std::vector<DescriptorT> fields(5, DescriptorT{'I', 1});
  for (const int32_t outside : {10, 11, -1, -9, INT32_MIN, INT32_MAX}) {
    for (size_t at = 0; at < fields.size(); ++at) {
      std::string file = header_block(fields);
      for (size_t i = 0; i < fields.size(); ++i) file += i32(i == at ? outside : static_cast<int32_t>(i + 3));
      EXPECT_EQ(run_dump(file).out, reference_dump_bytes(file).out) << outside << " at " << at;
    }
  }
}

// Wide texts are copied up to their first zero byte and padded after it,
// also when no zero byte comes before the width: in the line loop, field by
// field when the line outgrows the write buffer, and as texts longer than
// the read buffer.
TEST_P(DumpAtLevel, WideTextsOfEveryLengthFillExactlyTheirWidth) {
  // 81, 96 and 127 leave 17, 0 and 31 bytes after the last whole 32-byte
  // vector, where the AVX2 routine pads in 16-byte stores.
  for (const int32_t w : {64, 65, 81, 96, 100, 127, 4096, 100000}) {
    const auto width = static_cast<size_t>(w);
    std::string file = header_block({{'C', w}, {'I', 1}});
    std::string expected = "C," + std::to_string(w) + ",I,1 \n";
    for (const size_t length : {size_t{0}, size_t{1}, width - 1, width, width + 1}) {
      const std::string text(length, 'x');
      file += text_field(text, w) + i32(7);
      expected += text.substr(0, width) + std::string(width - std::min(length, width), ' ') + ",7\n";
    }
    expected += "\n";
    for (const bool small_buffers : {false, true}) {
      HarnessOptionsT options;
      if (small_buffers) {
        options.read_buffer = 1024;
        options.write_buffer = 1000;
      }
      const HarnessOutputT got = run_dump(file, options);
      EXPECT_EQ(got.out, expected) << "width " << w << " small buffers " << small_buffers;
      EXPECT_EQ(got.result.end, DumpEndT::kEndOfData);
    }
  }
}

// Two bad fields in one record: with both streams in one place, the
// complete lines go out before each warning, and only those. The end of
// the data warns only about the bad fields before the field it meets.
TEST(Dump, TwoBadFieldsInARecordKeepTheSharedOrder) {
  const std::string x = "Bad type X. Ignored\n";
  const std::string y = "Bad type Y. Ignored\n";
  const std::string file = header_block({{'X', 1}, {'I', 3}, {'Y', 1}, {'I', 3}}) + i32(1) + i32(2) + i32(3) + i32(4);
  const std::string expected = "X,1,I,3,Y,1,I,3 \n" + x + y + ",001,,002\n" + x + y + ",003,,004\n" + x + ",\n";
  for (const bool terminal : {false, true}) {
    for (const size_t write_buffer : {kWriteBufferSize, size_t{17}}) {
      HarnessOptionsT options;
      options.shared_destination = true;
      options.terminal = terminal;
      options.write_buffer = write_buffer;
      EXPECT_EQ(run_dump(file, options).out, expected) << "terminal " << terminal << " write buffer " << write_buffer;
    }
  }
}

std::vector<size_t> running_totals(std::vector<size_t> sizes) {
  std::partial_sum(sizes.begin(), sizes.end(), sizes.begin());
  return sizes;
}

// A terminal shows each line once it is complete: every line ends a write,
// and a line that fits the buffer goes out in one.
TEST(Dump, TerminalGetsEachLineWhenItEnds) {
  const std::string file = header_block(kICD) + icd_record(42, "abc", 3, 25) + icd_record(-7, "abcdefg", 0, -1) +
                           icd_record(5, "x", 6, 7).substr(0, 12);
  const std::string expected = kICDHeader + "00042,abc   ,0003.25  \n-00007,abcdef,0000.-1  \n00005,x     ,\n";
  std::vector<size_t> line_sizes;
  for (const std::string& line : lines_of(expected)) line_sizes.push_back(line.size());
  const std::vector<size_t> line_ends = running_totals(line_sizes);
  for (size_t write_buffer : {size_t{256} << 10, size_t{20}}) {
    HarnessOptionsT options;
    options.terminal = true;
    options.write_buffer = write_buffer;
    const HarnessOutputT got = run_dump(file, options);
    EXPECT_EQ(got.out, expected);
    const std::vector<size_t> write_ends = running_totals(got.writes);
    if (write_buffer > expected.size()) {
      EXPECT_EQ(write_ends, line_ends);
    } else {
      EXPECT_TRUE(std::includes(write_ends.begin(), write_ends.end(), line_ends.begin(), line_ends.end()));
    }
  }
}

TEST(Dump, TextsLongerThanTheReadBuffer) {
  HarnessOptionsT options;
  options.read_buffer = 1024;
  const int32_t w = 5000;
  const std::string full(static_cast<size_t>(w) + 1, 'q');
  const std::string file = header_block({{'C', w}, {'I', 1}}) + text_field("short", w) + i32(1) + full + i32(2) +
                           full.substr(0, 4000);
  const std::string expected = "C,5000,I,1 \nshort" + std::string(w - 5, ' ') + ",1\n" +
                               std::string(static_cast<size_t>(w), 'q') + ",2\n\n";
  EXPECT_EQ(run_dump(file, options).out, expected);
}

// Output for a huge width is streamed, never built whole.
TEST(Dump, HugeNumberWidthsStream) {
  const int32_t w = 50000000;
  HarnessOptionsT options;
  options.count_only = true;
  const HarnessOutputT got = run_dump(header_block({{'D', w}, {'I', w}}) + i32(7) + i32(-8) + i32(-42), options);
  const std::string header = "D,50000000,I,50000000 \n";
  EXPECT_EQ(got.out_bytes, header.size() + (w / 2) + 1 + (w / 2) + 1 + (1 + w) + 2);
  EXPECT_EQ(got.out.substr(got.out.size() - 8), "000042\n\n");
  EXPECT_EQ(got.result.end, DumpEndT::kEndOfData);
}

TEST(Dump, ReadErrorInHeaderPrintsNothing) {
  HarnessOptionsT options;
  options.fail_read_at = 0;
  const HarnessOutputT got = run_dump(header_block(kICD), options);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.result.end, DumpEndT::kReadError);
  EXPECT_EQ(got.result.error, EIO);
}

// A failed read is no end of the data: what came before stays, the line is
// ended, and the error is reported.
TEST(Dump, ReadErrorInRecordEndsTheLine) {
  const std::string rec = icd_record(42, "abc", 3, 25);
  const std::string file = header_block(kICD) + rec + rec;
  for (size_t chunk : {size_t{1}, SIZE_MAX}) {
    HarnessOptionsT options;
    options.fail_read_at = 1024 + rec.size() + 6;
    options.read_chunk = chunk;
    const HarnessOutputT got = run_dump(file, options);
    EXPECT_EQ(got.out, kICDHeader + "00042,abc   ,0003.25  \n00042,\n");
    EXPECT_EQ(got.result.end, DumpEndT::kReadError);
    EXPECT_EQ(got.result.error, EIO);
  }
}

// A full disk stops the run soon, instead of reading on to the end.
TEST(Dump, WriteErrorStopsPromptly) {
  std::string file = header_block({{'C', 100}});
  for (int i = 0; i < 100000; ++i) file += text_field("text", 100);
  HarnessOptionsT options;
  options.fail_write_after = 1000;
  options.read_chunk = 4096;
  const HarnessOutputT got = run_dump(file, options);
  EXPECT_EQ(got.result.end, DumpEndT::kWriteError);
  EXPECT_EQ(got.result.error, ENOSPC);
  EXPECT_LT(got.reads, 200);  // the whole file takes ~2500 reads
}

// Once a write has failed the output is cut, and nothing more is tried:
// not the rest of the buffer, not the lines after it, on any path.
TEST(Dump, NothingIsWrittenAfterAFailedWrite) {
  std::string many = header_block({{'X', 1}, {'I', 5}, {'C', 6}});
  for (int i = 0; i < 2000; ++i) many += i32(i) + text_field("abc", 6);
  struct FaultCaseT {
    const char* name;
    std::string file;
    bool shared;
    bool terminal;
    size_t fail_after;
  };
  const FaultCaseT cases[] = {
      {"LineLoop", header_block(kICD) + std::string(size_t{19} * 4000, 'a'), false, false, 1000},
      {"SharedDestination", many, true, false, 1000},
      {"Terminal", many, false, true, 1000},
      {"StreamedPadding", header_block({{'D', 50000000}, {'I', 50000000}}) + i32(1) + i32(2) + i32(3), false, false,
       300000},
      {"AtTheLastFlush", header_block(kICD), false, false, 5},
  };
  for (const FaultCaseT& c : cases) {
    HarnessOptionsT options;
    options.shared_destination = c.shared;
    options.terminal = c.terminal;
    options.fail_write_after = c.fail_after;
    options.count_only = true;
    const HarnessOutputT got = run_dump(c.file, options);
    EXPECT_EQ(got.result.end, DumpEndT::kWriteError) << c.name;
    EXPECT_EQ(got.out_bytes, c.fail_after) << c.name;
    EXPECT_EQ(got.refused_writes, 1) << c.name;
  }
}

TEST(Dump, WriteErrorAtTheLastFlushIsReported) {
  HarnessOptionsT options;
  options.fail_write_after = 5;
  EXPECT_EQ(run_dump(header_block(kICD), options).result.end, DumpEndT::kWriteError);
}

// Random files, some cut anywhere, against the plain printf dump.
TEST_P(DumpAtLevel, MatchesPrintfReferenceOnRandomFiles) {
  std::mt19937 random(20261222);
  const unsigned char types[] = {'I', 'C', 'D', 'I', 'C', 'D', 'X', 'i', 0x80};
  for (int round = 0; round < 300; ++round) {
    std::vector<DescriptorT> fields(1 + random() % 12);
    for (DescriptorT& f : fields) {
      f.type = types[random() % sizeof types];
      f.width = static_cast<int32_t>(random() % 30) - 3;
      if (random() % 10 == 0) f.width = static_cast<int32_t>(random() % 3000);
    }
    std::string file = header_block(fields);
    const size_t body = random() % 20000;
    for (size_t i = 0; i < body; ++i) {
      // Plenty of zero bytes and small numbers, some anything.
      const unsigned r = random() % 4;
      file += static_cast<char>(r == 0 ? 0 : r == 1 ? random() % 3 : r == 2 ? 'a' + random() % 26 : random());
    }
    const ReferenceOutputT expected = reference_dump_bytes(file);
    HarnessOptionsT options;
    options.read_buffer = 1024 + random() % 4096;
    options.write_buffer = 1 + random() % 5000;
    options.read_chunk = 1 + random() % 9000;
    const HarnessOutputT got = run_dump(file, options);
    ASSERT_EQ(got.out, expected.out) << "round " << round;
    ASSERT_EQ(got.err, expected.err) << "round " << round;
  }
}

// The one bound on where warnings stand, as the README gives it: a bad
// field preceded within its record by more than the read buffer's 1 MiB is
// warned about only when it is reached. Its line, longer than the write
// buffer, has then partly gone out on the shared stream, so the warning
// lands inside it; one byte fewer before it and it comes ahead.
TEST(Dump, WarningBeyondTheReadBufferLandsInsideItsLine) {
  const std::string warning = "Bad type X. Ignored\n";
  constexpr size_t kReadBuffer = size_t{1} << 20;
  for (const size_t before : {kReadBuffer, kReadBuffer + 1}) {
    // A text stores its width and one byte more.
    const auto width = static_cast<int32_t>(before - 1);
    const std::string file = header_block({{'C', width}, {'X', 1}, {'I', 3}}) + std::string(before, 'a') + i32(7);
    const std::string header = "C," + std::to_string(width) + ",X,1,I,3 \n";
    HarnessOptionsT options;
    options.shared_destination = true;
    const std::string out = run_dump(file, options).out;
    const size_t at = out.find(warning);
    ASSERT_NE(at, std::string::npos) << before << " bytes before";
    EXPECT_EQ(out.substr(0, at) + out.substr(at + warning.size()), header + std::string(before - 1, 'a') + ",,007\n\n")
        << before << " bytes before";
    EXPECT_EQ(at == header.size(), before <= kReadBuffer) << before << " bytes before";
  }
}

}  // namespace
