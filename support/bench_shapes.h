// The benchmark's shapes of record (bench/make_bench_file.cpp): each
// shape's fields and how their values are spread. Apart, so that the tests
// build the same headers and pin the plans the dump makes of them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "record_file.h"

// splitmix64: fast, and the same sequence on every platform.
struct RandomT {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// How a number field's values are spread.
// kSmall is -100 to 999, as counts and ids are; kHalfSmall takes either
// that or the whole range, value by value. kHalfMedium takes either
// -999 to 99999 or the whole range: in a narrow field almost none fit.
// kFits prints within the field's width; kFitsWithOutliers is kFits with
// 1 value in 100 over the whole range instead, drawn so that both give the
// same values elsewhere.
enum class ValuesT { kWholeRange, kHalfSmall, kHalfMedium, kSmall, kDigits, kFits, kFitsWithOutliers };

struct ShapeFieldT {
  DescriptorT descriptor;
  ValuesT values;
};

inline std::vector<ShapeFieldT> repeated(size_t count, DescriptorT descriptor, ValuesT values) {
  return std::vector<ShapeFieldT>(count, ShapeFieldT{descriptor, values});
}

// Columns taking turns: one of small values, one over the whole range.
inline std::vector<ShapeFieldT> alternating(size_t count, DescriptorT descriptor) {
  std::vector<ShapeFieldT> fields;
  for (size_t i = 0; i < count; ++i) fields.push_back({descriptor, i % 2 ? ValuesT::kWholeRange : ValuesT::kSmall});
  return fields;
}

inline std::vector<ShapeFieldT> narrow_fields(ValuesT values) {
  std::vector<ShapeFieldT> fields;
  for (const DescriptorT& d : kICD) fields.push_back({d, values});
  return fields;
}

// 8 x I 3 and 8 x C 3 in turn; `values` spreads the numbers.
inline std::vector<ShapeFieldT> short_fields(ValuesT values) {
  std::vector<ShapeFieldT> fields;
  for (int i = 0; i < 8; ++i) {
    fields.push_back({{'I', 3}, values});
    fields.push_back({{'C', 3}, ValuesT::kSmall});
  }
  return fields;
}

// Drawn once from a fixed seed: the widths that files commonly hold, and
// every spread of values.
inline std::vector<ShapeFieldT> mixed_fields() {
  static const int32_t kNumberWidths[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 16, 20};
  static const int32_t kTextWidths[] = {0, 1, 2, 4, 6, 8, 12, 16, 24, 32, 40, 64};
  static const ValuesT kValues[] = {ValuesT::kWholeRange, ValuesT::kHalfSmall, ValuesT::kSmall, ValuesT::kDigits};
  static const unsigned char kTypes[] = {'I', 'C', 'D'};
  RandomT random{20261222};
  std::vector<ShapeFieldT> fields;
  while (fields.size() < 128) {
    const unsigned char type = kTypes[random.below(3)];
    const int32_t width = type == 'C' ? kTextWidths[random.below(std::size(kTextWidths))]
                                      : kNumberWidths[random.below(std::size(kNumberWidths))];
    fields.push_back({{type, width}, kValues[random.below(std::size(kValues))]});
  }
  return fields;
}

inline std::vector<ShapeFieldT> wide_fields() {
  static const DescriptorT kWide[] = {
      {'I', 1},    {'C', 8},    {'D', 2},    {'I', 5},     {'C', 32},  {'D', 8},    {'I', 10},  {'C', 100},
      {'D', 9},    {'I', 12},   {'C', 255},  {'D', 13},    {'X', 7},   {'I', 0},    {'C', 0},   {'D', 0},
      {'I', 300},  {'C', 1000}, {'D', 21},   {'I', 3},     {'C', 4000}, {'D', 500}, {'I', -1},  {'C', 16},
      {'D', -4},   {'I', 8},    {'C', 64},   {'D', 12},    {'I', 1500}, {'C', 2000}, {'D', 6},  {'I', 20},
      {'C', 7},    {'D', 3000}, {'I', 4},    {'C', 500},   {'D', 10},  {'I', 11},   {'C', 12},  {'D', 16},
  };
  std::vector<ShapeFieldT> fields;
  for (const DescriptorT& d : kWide) fields.push_back({d, ValuesT::kHalfSmall});
  return fields;
}

// The shapes' names, as make_bench_file takes them.
inline const char* const kBenchShapes[] = {"narrow", "ints",  "small",    "texts", "pairs",
                                           "mixed",  "wide", "short",    "overfull", "outliers", "twin"};

// "fields:I5,C8,D8": each a type letter and a width, values half small;
// empty unless every item is one, and at most 128 of them.
inline std::vector<ShapeFieldT> listed_fields(const std::string& list) {
  std::vector<ShapeFieldT> fields;
  size_t at = 0;
  while (at < list.size() && fields.size() < 128) {
    const size_t end = list.find(',', at) == std::string::npos ? list.size() : list.find(',', at);
    const std::string item = list.substr(at, end - at);
    char* digits_end = nullptr;
    const long width = item.size() > 1 ? std::strtol(item.c_str() + 1, &digits_end, 10) : 0;
    if (item.size() < 2 || *digits_end != '\0' || width < -100000 || width > 100000) return {};
    fields.push_back({{static_cast<unsigned char>(item[0]), static_cast<int32_t>(width)}, ValuesT::kHalfSmall});
    at = end + 1;
  }
  return at >= list.size() ? fields : std::vector<ShapeFieldT>();
}

// The fields of the shape called `name`; empty for an unknown name.
inline std::vector<ShapeFieldT> shape_fields(const char* name) {
  const std::string shape = name;
  if (shape.rfind("fields:", 0) == 0) return listed_fields(shape.substr(7));
  if (shape == "narrow") return narrow_fields(ValuesT::kWholeRange);
  if (shape == "ints") return alternating(16, {'I', 10});
  if (shape == "small") return repeated(64, {'I', 1}, ValuesT::kDigits);
  if (shape == "texts") return repeated(4, {'C', 40}, ValuesT::kDigits);
  if (shape == "pairs") return alternating(16, {'D', 8});
  if (shape == "mixed") return mixed_fields();
  if (shape == "wide") return wide_fields();
  if (shape == "short") return short_fields(ValuesT::kSmall);
  if (shape == "overfull") return short_fields(ValuesT::kHalfMedium);
  if (shape == "outliers") return narrow_fields(ValuesT::kFitsWithOutliers);
  if (shape == "twin") return narrow_fields(ValuesT::kFits);
  return {};
}

