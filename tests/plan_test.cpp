// The steps the planners choose, by name: for the benchmark's shapes, and
// for each run and fusion and each width where a field's method changes.
// A fusion or a run that stops being chosen prints the same bytes, only
// slower, so only a named plan shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_shapes.h"
#include "render/field_render.h"
#include "format/field_widths.h"
#include "dump/record_batch.h"
#include "record_file.h"
#include "dump/plan_text.h"
#include "dump/record_line.h"
#include "format/record_plan.h"
#include "io/byte_reader.h"
#include "levels.h"

namespace {

RecordPlanT plan_of(const std::vector<DescriptorT>& fields) {
  const std::string block = header_block(fields);
  HeaderT e;
  std::memcpy(header_bytes(e), block.data(), kHeaderSize);
  RecordPlanT plan;
  plan_record(plan, e, count_descriptors(e));
  return plan;
}

// The portable level's plan, and the vector levels', which share one.
std::string line_plan(const std::vector<DescriptorT>& fields) {
  LinePlanT line;
  plan_line(line, plan_of(fields));
  return describe(line).text;
}

struct BatchPlansT {
  std::string fitting;
  std::string converted = {};
};

BatchPlansT batch_plans(const std::vector<DescriptorT>& fields) {
  BatchPlanT batch;
  plan_batch(batch, plan_of(fields));
  return {describe(batch.fitting).text, describe(batch.converted).text};
}

std::vector<DescriptorT> shape(const char* name) {
  std::vector<DescriptorT> fields;
  for (const ShapeFieldT& f : shape_fields(name)) fields.push_back(f.descriptor);
  return fields;
}

std::vector<DescriptorT> times(int n, DescriptorT d) { return std::vector<DescriptorT>(static_cast<size_t>(n), d); }

std::vector<DescriptorT> operator+(std::vector<DescriptorT> a, const std::vector<DescriptorT>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Four "%1.1d" at once where SSE2 is; elsewhere none.
std::string or_plain(const char* with_groups, const char* without) {
  return kPrintsFourSingleDigits ? with_groups : without;
}

// The converted layout of a plan whose narrow integers stand apart: each
// prints from its slot, and a word text after it stays in its step.
std::string from_slots(std::string plan) {
  for (const auto& [fitting, converted] : {std::pair{"NarrowZeroFilled", "NarrowSlot"}, std::pair{"NarrowWord", "NarrowSlotWord"}}) {
    for (size_t at = 0; (at = plan.find(fitting, at)) != std::string::npos; at += std::strlen(converted)) {
      plan.replace(at, std::strlen(fitting), converted);
    }
  }
  return plan;
}

// A pair's first value prints w - w / 2 digits at least.
int32_t pair_width(int32_t first_digits) { return 2 * first_digits; }

// The batch path's two layouts: `converted`, where narrow integers print
// from slots, is empty where it is the fitting one.
struct PlanCaseT {
  const char* name;
  std::vector<DescriptorT> fields;
  std::string line;
  std::string batch;
  std::string converted = {};
};

void PrintTo(const PlanCaseT& c, std::ostream* os) { *os << c.name; }

std::vector<PlanCaseT> plan_cases() {
  const DescriptorT narrow{'I', kMostNarrowDigits};
  const DescriptorT slot{'I', kMostNarrowDigits + 1};
  const DescriptorT pair{'D', 8};
  const DescriptorT word{'C', kWidestWordText};
  const DescriptorT digit{'I', 1};
  const std::string mixed =
       "NarrowZeroFilled LongZeroFilled*2 ShortText1 PairWord NarrowZeroFilled TwoPairs ShortText4 PairZeroFilled "
      "PairWord LongZeroFilled NarrowZeroFilled ShortText2 ShortText1 PairWord NarrowZeroFilled TwoPairs "
      "PairZeroFilled NarrowZeroFilled TwoPairs ShortText2 WordText ShortText2 TwoPairs Pair ShortText3 Pair "
      "ShortText4 WordText TwoPairs*2 ShortText3 TwoPairs ZeroFilledPair Pair ShortText3 ShortText1 TwoPairs "
      "ShortText2 Pair ShortText4 WordText LongZeroFilled WordText*2 ShortText3 ZeroFilled LongZeroFilled "
      "ZeroFilledPair ZeroFilled ShortText3 TwoPairs WordText PairZeroFilled TwoPairs ShortText2 NarrowZeroFilled "
      "ZeroFilled ShortText1 ZeroFilled NarrowZeroFilled TwoPairs PairZeroFilled TwoPairs*2 NarrowWord TwoPairs "
      "Pair ShortText4 TwoPairs*3 TwoZeroFilled TwoPairs Pair ShortText3 PairZeroFilled ShortText1 TwoPairs "
      "WordText TwoPairs ShortText3 ZeroFilledPair NarrowZeroFilled TwoPairs ZeroFilled ShortText1 "
      "NarrowZeroFilled Pair LongZeroFilled WordText TwoZeroFilled ShortText1";
  const std::string wide =
       "NarrowWord PairZeroFilled ShortText2 PairZeroFilled WideText PairZeroFilled WideText Pair Skip "
      "NarrowZeroFilled Skip Pair WideZeroFilled WideText Pair NarrowZeroFilled WideText WidePair NarrowZeroFilled "
      "ShortText1 PairZeroFilled ShortText4 Pair WideZeroFilled WideText Pair LongZeroFilled WordText WidePair "
      "ZeroFilled WideText PairZeroFilled ShortText1 Pair";
  return {
      // The benchmark's shapes (bench/make_bench_file.cpp).
      {"narrow", shape("narrow"), "ZeroFilled WordText Pair", "ZeroFilledWordPair"},
      {"ints", shape("ints"), "WideZeroFilled*16", "ZeroFilledRun(16)"},
      {"small", shape("small"), or_plain("SingleDigits*61 ZeroFilled*3", "ZeroFilled*64"),
       or_plain("SingleDigits*61 NarrowZeroFilled*3", "NarrowZeroFilled*64"),
       // A group of single digits may pass over the three after it.
       or_plain("SingleDigits*61 NarrowZeroFilled*3", "NarrowSlot*64")},
      {"texts", shape("texts"), "ShortText*4", "ShortText3*4"},
      {"pairs", shape("pairs"), "Pair*16", "PairRun(16)"},
      {"mixed", shape("mixed"),
       "ZeroFilled WideZeroFilled*2 ShortText Pair WordText ZeroFilled Pair*2 ShortText Pair WideZeroFilled Pair "
       "WordText WideZeroFilled ZeroFilled ShortText*2 Pair WordText ZeroFilled Pair*3 ZeroFilled*2 Pair*2 ShortText "
       "WordText ShortText Pair*3 ShortText Pair ShortText WordText Pair*4 ShortText Pair*2 WideZeroFilled Pair*2 "
       "ShortText*2 Pair*2 ShortText Pair ShortText WordText WideZeroFilled WordText*2 ShortText WideZeroFilled*2 "
       "ZeroFilled Pair ZeroFilled ShortText Pair*2 WordText Pair WideZeroFilled Pair*2 ShortText ZeroFilled "
       "WideZeroFilled ShortText WideZeroFilled ZeroFilled Pair*3 WideZeroFilled Pair*4 ZeroFilled WordText Pair*3 "
       "ShortText Pair*6 ZeroFilled WideZeroFilled Pair*3 ShortText Pair ZeroFilled ShortText Pair*2 WordText Pair*2 "
       "ShortText ZeroFilled Pair ZeroFilled Pair*2 ZeroFilled ShortText ZeroFilled Pair WideZeroFilled WordText "
       "WideZeroFilled*2 ShortText",
       mixed, from_slots(mixed)},
      {"wide", shape("wide"),
       "ZeroFilled WordText Pair ZeroFilled ShortText Pair WideZeroFilled WideText Pair WideZeroFilled WideText Pair "
       "Skip ZeroFilled Skip Pair WideZeroFilled WideText Pair ZeroFilled WideText Pair ZeroFilled ShortText Pair "
       "ZeroFilled ShortText Pair WideZeroFilled WideText Pair WideZeroFilled WordText Pair ZeroFilled WideText Pair "
       "WideZeroFilled ShortText Pair",
       wide, from_slots(wide)},
      {"short", shape("short"), "ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText "
                                "ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText",
       "NarrowWord*8", "NarrowSlotWord*8"},
      {"overfull", shape("overfull"), "ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText "
                                      "ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText",
       "NarrowWord*8", "NarrowSlotWord*8"},
      {"outliers", shape("outliers"), "ZeroFilled WordText Pair", "ZeroFilledWordPair"},
      {"twin", shape("twin"), "ZeroFilled WordText Pair", "ZeroFilledWordPair"},

      // Runs: kLongRun fields of one kind and a pair's width take one step,
      // fewer go two to a step; a pair of another width ends a run.
      {"ShortRunGoesTwoToAStep", times(3, slot), "ZeroFilled*3", "TwoZeroFilled ZeroFilled"},
      {"LongRunTakesOneStep", times(4, slot), "ZeroFilled*4", "ZeroFilledRun(4)"},
      {"PairOfAnotherWidthEndsARun", times(4, pair) + times(1, {'D', 6}), "Pair*5", "PairRun(4) Pair"},
      // Neighbouring slot fields two to a step, in each order.
      {"ZeroFilledThenPair", {slot, pair, word}, "ZeroFilled Pair WordText", "ZeroFilledPair WordText"},
      {"PairThenZeroFilled", {pair, slot, word}, "Pair ZeroFilled WordText", "PairZeroFilled WordText"},
      {"TwoPairs", {pair, {'D', 6}, word}, "Pair*2 WordText", "TwoPairs WordText"},
      // A number and the word text after it in one step, but not a text
      // one wider, and not where a group of single digits may skip it.
      {"NumbersWithTheirWordTexts", {narrow, word, slot, word, pair, word},
       "ZeroFilled WordText ZeroFilled WordText Pair WordText", "NarrowWord ZeroFilledWord PairWord",
       "NarrowSlotWord ZeroFilledWord PairWord"},
      // One field of each type in a row, a step; but not a pair that lies
      // past the plan's last step, where an earlier pass left one.
      {"OneOfEachTypeTakesOneStep", {slot, word, slot, word, slot, word, pair, {'X', 4}, slot, word},
       "ZeroFilled WordText ZeroFilled WordText ZeroFilled WordText Pair Skip ZeroFilled WordText",
       "ZeroFilledWord*2 ZeroFilledWordPair Skip ZeroFilledWord"},
      {"TextPastAWordStaysApart", {slot, {'C', kWidestWordText + 1}}, "ZeroFilled ShortText",
       "ZeroFilled ShortText1"},
      {"NoTextJoinsWhatAGroupMaySkip", times(5, digit) + times(1, word) + times(1, narrow) + times(1, word),
       or_plain("SingleDigits*2 ZeroFilled*3 WordText ZeroFilled WordText", "ZeroFilled*5 WordText ZeroFilled WordText"),
       or_plain("SingleDigits*2 NarrowZeroFilled*3 WordText NarrowWord", "NarrowZeroFilled*4 NarrowWord*2"),
       or_plain("SingleDigits*2 NarrowZeroFilled*3 WordText NarrowSlotWord", "NarrowSlot*4 NarrowSlotWord*2")},
      // Both sides of each width where an integer's or a pair's method
      // changes (field_widths.h).
      {"IntegerWidths",
       {{'I', kMostNarrowDigits},
        {'C', 0},
        {'I', kMostNarrowDigits + 1},
        {'C', 0},
        {'I', kMostInt32Digits - 1},
        {'C', 0},
        {'I', kMostInt32Digits},
        {'C', 0},
        {'I', kMostSlotDigits},
        {'C', 0},
        {'I', kMostSlotDigits + 1},
        {'C', 0},
        {'I', kMostLongDigits},
        {'C', 0},
        {'I', kMostLongDigits + 1}},
       "ZeroFilled Skip ZeroFilled Skip ZeroFilled Skip WideZeroFilled Skip WideZeroFilled Skip WideZeroFilled Skip "
       "WideZeroFilled Skip WideZeroFilled",
       "NarrowZeroFilled Skip ZeroFilled Skip ZeroFilled Skip ZeroFilled Skip ZeroFilled Skip LongZeroFilled Skip "
       "LongZeroFilled Skip WideZeroFilled",
       "NarrowSlot Skip ZeroFilled Skip ZeroFilled Skip ZeroFilled Skip ZeroFilled Skip LongZeroFilled Skip "
       "LongZeroFilled Skip WideZeroFilled"},
      {"PairWidths", {{'D', pair_width(kMostSlotDigits)}, {'C', 0}, {'D', pair_width(kMostSlotDigits) + 1}},
       "Pair Skip Pair", "Pair Skip WidePair"},
      // Both sides of each width where a text's method changes.
      {"TextWidths",
       {{'C', kWidestWordText},
        {'C', kWidestWordText + 1},
        {'C', 2 * kTextVectorBytes},
        {'C', 2 * kTextVectorBytes + 1},
        {'C', 3 * kTextVectorBytes},
        {'C', 3 * kTextVectorBytes + 1},
        {'C', kWidestShortText},
        {'C', kWidestShortText + 1}},
       "WordText ShortText*6 WideText", "WordText ShortText1 ShortText2 ShortText3*2 ShortText4*2 WideText"},
  };
}

class PlanCase : public testing::TestWithParam<PlanCaseT> {};

TEST_P(PlanCase, NoRunOrFusionIsLost) {
  const PlanCaseT& c = GetParam();
  EXPECT_EQ(line_plan(c.fields), c.line);
  const BatchPlansT batch = batch_plans(c.fields);
  EXPECT_EQ(batch.fitting, c.batch);
  EXPECT_EQ(batch.converted, c.converted.empty() ? c.batch : c.converted);
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanCase, testing::ValuesIn(plan_cases()),
                         [](const testing::TestParamInfo<PlanCaseT>& info) { return std::string(info.param.name); });

}  // namespace

// Steps in a row join under one name only when they are alike, runs of
// one length included: a plan that joined unlike ones would name a plan
// it is not.
TEST(PlanText, JoinsOnlyLikeStepsInARow) {
  struct CaseT {
    std::vector<StepNameT> steps;
    const char* text;
  };
  const CaseT cases[] = {
      {{}, ""},
      {{{"Pair", 0}}, "Pair"},
      {{{"Pair", 0}, {"Pair", 0}, {"WordText", 0}, {"Pair", 0}}, "Pair*2 WordText Pair"},
      {{{"PairRun", 16}, {"PairRun", 8}}, "PairRun(16) PairRun(8)"},
      {{{"PairRun", 8}, {"PairRun", 8}}, "PairRun(8)*2"},
  };
  for (const CaseT& c : cases) {
    EXPECT_STREQ(plan_text(c.steps.data(), static_cast<int>(c.steps.size())).text, c.text);
  }
}

// Values next to each other in a record are gathered for the kernel by one
// copy of up to kMostRunValues of them, where that at least halves the
// copies, else one by one: a speed the output cannot show.
TEST(BatchGathering, NeighbouringValuesTakeOneCopy) {
  const DescriptorT slot{'I', kMostNarrowDigits + 1};
  const DescriptorT text{'C', 3};
  struct CaseT {
    const char* name;
    std::vector<DescriptorT> fields;
    uint32_t runs;
    uint32_t run_values;
  };
  const CaseT cases[] = {
      // Copies of the first four, the fifth, and the two after the text.
      {"runs", {slot, slot, slot, slot, slot, text, slot, slot}, 3, kMostRunValues},
      {"no neighbours", {slot, text, slot, text, slot}, 3, 1},
  };
  for (const CaseT& c : cases) {
    BatchPlanT batch;
    plan_batch(batch, plan_of(c.fields));
    EXPECT_EQ(batch.fitting.runs, c.runs) << c.name;
    EXPECT_EQ(batch.fitting.run_values, c.run_values) << c.name;
  }
}

// Each batch takes the layout its previous batch's values asked for: the
// narrow values from slots once more than one in kMisfitsToConvert misses
// its shortcut, and the shortcut again once fewer do, whichever layout
// counted them. So neither is a mode that an outlier opens or closes.
TEST(BatchChoice, FollowsTheLastBatchsValues) {
  std::vector<ConvertLevelT> vector_levels;
  for (const ConvertLevelT level : machine_levels()) {
    if (level != ConvertLevelT::kPortable) vector_levels.push_back(level);
  }
  if (vector_levels.empty()) GTEST_SKIP() << "no vector conversion level on this machine";
  const std::vector<DescriptorT> fields = shape("short");
  const RecordPlanT plan = plan_of(fields);
  BatchPlanT batch;
  plan_batch(batch, plan);
  ASSERT_EQ(batch.narrow, 8u);
  // A batch of `lines` records whose first `misses` narrow values do not
  // fit.
  const auto records = [&](size_t lines, size_t misses) {
    std::string bytes;
    for (size_t k = 0; k < lines * batch.narrow; ++k) {
      bytes += i32(k < misses ? 1000 : -999);
      bytes += text_field("ab", 3);
    }
    return bytes + std::string(kReadSlack, '\0');
  };
  struct CaseT {
    size_t lines;
    size_t misses;
    bool convert;
  };
  // A whole batch, and one of 5 lines, whose 40 values take exactly one
  // miss in kMisfitsToConvert at the turn.
  const size_t whole = batch.lines_per_batch;
  const size_t most_fitting = whole * batch.narrow / kMisfitsToConvert;
  const size_t few = 5;
  static_assert(5 * 8 % kMisfitsToConvert == 0, "the short batch's turn falls on a whole count");
  const CaseT cases[] = {{whole, 0, false},
                         {whole, 1, false},
                         {whole, most_fitting, false},
                         {whole, most_fitting + 1, true},
                         {whole, whole * batch.narrow, true},
                         {few, few * batch.narrow / kMisfitsToConvert, false},
                         {few, few * batch.narrow / kMisfitsToConvert + 1, true}};
  std::vector<char> out(static_cast<size_t>(lines_room(plan, whole)));
  for (const ConvertLevelT level : vector_levels) {
    for (const CaseT& c : cases) {
      for (const bool converting : {false, true}) {
        const std::string bytes = records(c.lines, c.misses);
        BatchChoiceT choice{converting};
        put_record_batch(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), c.lines, batch, level,
                         choice);
        EXPECT_EQ(choice.convert_narrow, c.convert)
            << convert_level_name(level) << ": " << c.misses << " of " << c.lines * batch.narrow
            << " missing, from the " << (converting ? "converted" : "fitting") << " layout";
      }
    }
  }
}
