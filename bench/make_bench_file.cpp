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
//   overfull  short's fields, half the values -999 to 99999 and half over
//           the whole range: narrow fields that almost never fit
//   twin    the outliers file without its outliers: the same values, with
//           each outlier replaced by one that fits
//   fields:LIST  the fields of LIST, such as fields:I5,C8,D8 (a type
//           letter, then a width), with values half small and half over
//           the whole range: a file that takes the steps one wants to time
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench_shapes.h"
#include "record_file.h"

namespace {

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

int32_t half_medium(RandomT& random) {
  return random.below(2) == 0 ? whole_range(random) : static_cast<int32_t>(random.below(100999)) - 999;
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
    case ValuesT::kHalfMedium:
      return half_medium(random);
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

void put_record(std::string& out, RandomT& random, const std::vector<ShapeFieldT>& fields) {
  for (const ShapeFieldT& f : fields) {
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<ShapeFieldT> fields = argc == 4 ? shape_fields(argv[1]) : std::vector<ShapeFieldT>();
  const long mib = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 0;
  if (fields.empty() || mib <= 0) {
    std::fprintf(stderr,
                 "usage: %s narrow|ints|small|texts|pairs|mixed|wide|short|overfull|outliers|twin|fields:LIST "
                 "<path> <MiB>\n",
                 argc > 0 ? argv[0] : "make_bench_file");
    return 1;
  }
  std::FILE* file = std::fopen(argv[2], "wb");
  if (!file) {
    std::perror(argv[2]);
    return 1;
  }

  std::vector<DescriptorT> descriptors;
  for (const ShapeFieldT& f : fields) descriptors.push_back(f.descriptor);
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
