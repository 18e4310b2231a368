// Writes a large record file for the benchmark, the same bytes every run.
//   make_bench_file SHAPE <path> <MiB>
// Each shape stresses one cost, so that a gain or a loss shows where it is:
//   narrow  I 5, C 6, D 8, values over the whole int32 range: short records,
//           where the cost per field dominates
//   ints    16 x I 10, columns in turn of small values and of values over
//           the whole range
//   small   64 x I 1, values 0 to 9: counts, codes and flags
//   texts   4 x C 40, texts of every length, 0 to 41 stored bytes
//   pairs   16 x D 8, columns in turn as in ints
//   mixed   128 fields of the three types, of mixed widths and values
//   wide    40 fields with long texts, wide widths and a bad type, where
//           padding and copying dominate
//   short   8 x I 3 and 8 x C 3 in turn, values -100 to 999: the cost per
//           field with the least work per field
//   outliers  narrow's fields, values that fit their width but 1 in 100
//           over the whole int32 range, as real columns have
//   twin    the outliers file without its outliers: the same values, with
//           each outlier replaced by one that fits
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "record_file.h"

namespace {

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
// that or the whole range, value by value.
// kFits prints within the field's width; kFitsWithOutliers is kFits with
// 1 value in 100 over the whole range instead, drawn so that both give the
// same values elsewhere.
enum class ValuesT { kWholeRange, kHalfSmall, kSmall, kDigits, kFits, kFitsWithOutliers };

struct FieldT {
  DescriptorT descriptor;
  ValuesT values;
};

int32_t whole_range(RandomT& random) {
  const auto u = static_cast<uint32_t>(random.next());
  int32_t v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

int32_t half_small(RandomT& random) {
  const auto u = static_cast<uint32_t>(random.next());
  if (random.below(2) == 0) {
    int32_t v = 0;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  return static_cast<int32_t>(u % 1100) - 100;
}

// A value of magnitude below `fits_below`, negative or not.
int32_t fitting(RandomT& random, uint32_t fits_below) {
  const auto magnitude = static_cast<int32_t>(random.below(fits_below));
  return random.below(2) ? -magnitude : magnitude;
}

// kFits and kFitsWithOutliers draw the same numbers, so the two files
// differ only in their outliers.
int32_t fitting_or_outlier(RandomT& random, uint32_t fits_below, bool outliers) {
  const int32_t fits = fitting(random, fits_below);
  const bool outlier = random.below(100) == 0;
  const int32_t other = whole_range(random);
  return outliers && outlier ? other : fits;
}

// `fits_below` bounds the magnitudes of kFits and kFitsWithOutliers.
int32_t random_value(RandomT& random, ValuesT values, uint32_t fits_below = 1) {
  switch (values) {
    case ValuesT::kFits:
      return fitting_or_outlier(random, fits_below, false);
    case ValuesT::kFitsWithOutliers:
      return fitting_or_outlier(random, fits_below, true);
    case ValuesT::kWholeRange:
      return whole_range(random);
    case ValuesT::kHalfSmall:
      return half_small(random);
    case ValuesT::kSmall:
      return static_cast<int32_t>(random.below(1100)) - 100;
    case ValuesT::kDigits:
      return static_cast<int32_t>(random.below(10));
  }
  return 0;
}

// A text of random length from 0 to all width + 1 stored bytes,
// zero-terminated when shorter; the bytes after the terminator are left as
// garbage, as a C program would leave them.
void put_text(std::string& out, RandomT& random, int32_t width) {
  const uint32_t length = random.below(static_cast<uint32_t>(width) + 2);
  for (int32_t i = 0; i <= width; ++i) {
    const bool is_terminator = static_cast<uint32_t>(i) == length;
    out += is_terminator ? '\0' : static_cast<char>(' ' + random.below(95));
  }
}

// 10^digits, at most 10^9 and at least 1.
uint32_t power_of_ten(int32_t digits) {
  uint32_t p = 1;
  for (int32_t i = 0; i < digits && i < 9; ++i) p *= 10;
  return p;
}

void put_record(std::string& out, RandomT& random, const std::vector<FieldT>& fields) {
  for (const FieldT& f : fields) {
    switch (f.descriptor.type) {
      case 'I':
        append_i32(out, random_value(random, f.values, power_of_ten(f.descriptor.width)));
        break;
      case 'D':
        // The first value prints zero-filled to w - w / 2 digits, the
        // second left-aligned in w / 2 characters, a sign included.
        append_i32(out, random_value(random, f.values, power_of_ten(f.descriptor.width - f.descriptor.width / 2)));
        append_i32(out, random_value(random, f.values, power_of_ten(f.descriptor.width / 2 - 1)));
        break;
      case 'C':
        if (f.descriptor.width >= 0) put_text(out, random, f.descriptor.width);
        break;
      default:
        break;  // a bad type stores nothing
    }
  }
}

std::vector<FieldT> repeated(size_t count, DescriptorT descriptor, ValuesT values) {
  return std::vector<FieldT>(count, FieldT{descriptor, values});
}

// Columns taking turns: one of small values, one over the whole range.
std::vector<FieldT> alternating(size_t count, DescriptorT descriptor) {
  std::vector<FieldT> fields;
  for (size_t i = 0; i < count; ++i) fields.push_back({descriptor, i % 2 ? ValuesT::kWholeRange : ValuesT::kSmall});
  return fields;
}

std::vector<FieldT> narrow_fields(ValuesT values) {
  std::vector<FieldT> fields;
  fields.reserve(std::size(kICD));
  for (const DescriptorT& d : kICD) fields.push_back({d, values});
  return fields;
}

std::vector<FieldT> short_fields() {
  std::vector<FieldT> fields;
  for (int i = 0; i < 8; ++i) {
    fields.push_back({{'I', 3}, ValuesT::kSmall});
    fields.push_back({{'C', 3}, ValuesT::kSmall});
  }
  return fields;
}

// Drawn once from a fixed seed: the widths that files commonly hold, and
// every spread of values.
std::vector<FieldT> mixed_fields() {
  static const int32_t kNumberWidths[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 16, 20};
  static const int32_t kTextWidths[] = {0, 1, 2, 4, 6, 8, 12, 16, 24, 32, 40, 64};
  static const ValuesT kValues[] = {ValuesT::kWholeRange, ValuesT::kHalfSmall, ValuesT::kSmall, ValuesT::kDigits};
  static const unsigned char kTypes[] = {'I', 'C', 'D'};
  RandomT random{20261222};
  std::vector<FieldT> fields;
  while (fields.size() < 128) {
    const unsigned char type = kTypes[random.below(3)];
    const int32_t width = type == 'C' ? kTextWidths[random.below(std::size(kTextWidths))]
                                      : kNumberWidths[random.below(std::size(kNumberWidths))];
    fields.push_back({{type, width}, kValues[random.below(std::size(kValues))]});
  }
  return fields;
}

std::vector<FieldT> wide_fields() {
  static const DescriptorT kWide[] = {
      {'I', 1},    {'C', 8},    {'D', 2},    {'I', 5},     {'C', 32},  {'D', 8},    {'I', 10},  {'C', 100},
      {'D', 9},    {'I', 12},   {'C', 255},  {'D', 13},    {'X', 7},   {'I', 0},    {'C', 0},   {'D', 0},
      {'I', 300},  {'C', 1000}, {'D', 21},   {'I', 3},     {'C', 4000}, {'D', 500}, {'I', -1},  {'C', 16},
      {'D', -4},   {'I', 8},    {'C', 64},   {'D', 12},    {'I', 1500}, {'C', 2000}, {'D', 6},  {'I', 20},
      {'C', 7},    {'D', 3000}, {'I', 4},    {'C', 500},   {'D', 10},  {'I', 11},   {'C', 12},  {'D', 16},
  };
  std::vector<FieldT> fields;
  for (const DescriptorT& d : kWide) fields.push_back({d, ValuesT::kHalfSmall});
  return fields;
}

// The fields of the shape called `name`; empty for an unknown name.
std::vector<FieldT> shape_fields(const char* name) {
  const std::string shape = name;
  if (shape == "narrow") return narrow_fields(ValuesT::kWholeRange);
  if (shape == "ints") return alternating(16, {'I', 10});
  if (shape == "small") return repeated(64, {'I', 1}, ValuesT::kDigits);
  if (shape == "texts") return repeated(4, {'C', 40}, ValuesT::kDigits);
  if (shape == "pairs") return alternating(16, {'D', 8});
  if (shape == "mixed") return mixed_fields();
  if (shape == "wide") return wide_fields();
  if (shape == "short") return short_fields();
  if (shape == "outliers") return narrow_fields(ValuesT::kFitsWithOutliers);
  if (shape == "twin") return narrow_fields(ValuesT::kFits);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<FieldT> fields = argc == 4 ? shape_fields(argv[1]) : std::vector<FieldT>();
  const long mib = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  if (fields.empty() || mib <= 0) {
    std::fprintf(stderr, "usage: %s narrow|ints|small|texts|pairs|mixed|wide|short|outliers|twin <path> <MiB>\n",
                 argc > 0 ? argv[0] : "make_bench_file");
    return 1;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (!file) {
    std::perror(argv[2]);
    return 1;
  }

  std::vector<DescriptorT> descriptors;
  descriptors.reserve(fields.size());
  for (const FieldT& f : fields) descriptors.push_back(f.descriptor);
  std::string block = header_block(descriptors);

  // Whole records only, so the dump ends with its empty line.
  const uint64_t target = static_cast<uint64_t>(mib) << 20;
  uint64_t written = 0;
  RandomT random{20240601};
  bool ok = true;
  while (ok && written < target) {
    while (block.size() < (1u << 20)) put_record(block, random, fields);
    ok = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    written += block.size();
    block.clear();
  }
  if (std::fclose(file) != 0 || !ok) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
