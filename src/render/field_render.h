// Rendering fields into memory, with exactly the bytes of printf's %w.wd,
// %-wd, %d and %-w.ws. These are the building blocks of every field's
// output: the line loop (record_line.cpp) composes them into one step per
// field, with shortcuts of its own for values that fit; the field-by-field
// path (record_field) and the streamed one (field_stream) call them for one
// field at a time. Each writes at p, which has room for the field's longest
// output plus kRenderSlack, and returns the end of what it printed. Inline:
// a record line is built from a few of them.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/digits.h"
#include "format/field_widths.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define RECDUMP_SSE2 1
#endif
#if defined(_MSC_VER)
#include <intrin.h>  // _BitScanForward, _BitScanForward64
#endif

// The renderers store whole words: each may write garbage up to this many
// bytes past the end of what it printed, which later output overwrites.
constexpr size_t kRenderSlack = 16;

// Widths up to this are padded by fixed-size stores; wider ones by memset.
constexpr int32_t kStoredPadding = 16;

// The widest store of any renderer: the ten scaled digits, the padding of
// a left-aligned number, and a text's 16-byte vectors, each stored from
// where its field starts or later, and ending at most this far past the
// field's end.
static_assert(kRenderSlack >= kTenDigitsStore, "ten digits are stored as 16 bytes whatever they print");
static_assert(kRenderSlack >= size_t{kStoredPadding}, "padding is stored as kStoredPadding bytes");
static_assert(kRenderSlack >= 16, "a text's last vector ends up to 15 bytes past its width");

// put_fitting for least_digits of 9 or more: ten digits at most, after
// the zeros that fill the rest.
inline char* put_wide_fitting(char* p, uint32_t magnitude, int32_t least_digits) {
  assert(least_digits >= kMostInt32Digits - 1);
  if (least_digits <= kMostInt32Digits) {
    put_ten_digits_scaled(p, magnitude, static_cast<uint32_t>(least_digits));
    return p + least_digits;
  }
  const auto zeros = static_cast<size_t>(least_digits - kMostInt32Digits);
  if (zeros <= 8) {
    store_le64(p, 0x3030303030303030u);
  } else {
    std::memset(p, '0', zeros);
  }
  put_ten_digits_scaled(p + zeros, magnitude, kMostInt32Digits);
  return p + least_digits;
}

// The digits of "%w.wd" of a magnitude known to fit: below FieldT's
// fits_below, so that it prints in exactly least_digits digits. Needs no
// digit count and makes no more digits than it prints; the sign is the
// caller's.
inline char* put_fitting(char* p, uint32_t magnitude, int32_t least_digits) {
  assert(least_digits >= 0 &&
         (least_digits >= kMostInt32Digits || magnitude < kScaleToTenDigits[kMostInt32Digits - least_digits]));
  if (least_digits <= 3) {
    // The last digits of the value's triple: one load, where four_digits
    // took a dozen instructions. Paired runs: the short fields shape -26%
    // at the portable level and -13% at AVX2, small -13% at the portable
    // level.
    store_le32(p, kDigitTriples.triple[magnitude] >> (8 * (3 - least_digits)));
  } else if (least_digits <= 4) {
    store_le64(p, four_digits(magnitude) >> (8 * (4 - least_digits)));
  } else if (least_digits <= 8) {
    store_le64(p, eight_digits(magnitude) >> (8 * (8 - least_digits)));
  } else {
    return put_wide_fitting(p, magnitude, least_digits);
  }
  return p + least_digits;
}

// The digits of "%w.wd" of any magnitude, for least_digits below
// kMostInt32Digits.
inline char* put_counted_digits(char* p, uint32_t magnitude, int32_t least_digits) {
  assert(least_digits >= 0 && least_digits < kMostInt32Digits);
  // 0 has no significant digits: with a least of 0 it prints nothing
  // ("%.0d"), with any other, the least.
  const auto digits = static_cast<uint32_t>(count_significant_digits(magnitude));
  const auto least = static_cast<uint32_t>(least_digits);
  const uint32_t count = digits > least ? digits : least;
  put_ten_digits_scaled(p, magnitude, count);
  return p + count;
}

// "%w.wd" with at least `least_digits` digits, as in FieldT.
inline char* put_zero_filled(char* p, int32_t value, int32_t least_digits) {
  const SignedT v = split_sign(value);
  *p = '-';
  p += v.negative;
  // No int32 has more than ten digits.
  if (least_digits >= kMostInt32Digits) return put_wide_fitting(p, v.magnitude, least_digits);
  return put_counted_digits(p, v.magnitude, least_digits);
}

#if defined(RECDUMP_SSE2)
constexpr bool kPrintsFourSingleDigits = true;
#else
constexpr bool kPrintsFourSingleDigits = false;
#endif

// The "%1.1d" fields put_four_single_digits prints at once.
constexpr int kSingleDigitGroup = 4;

// Four neighbouring fields "%1.1d" at q, each with its comma after it, when
// all four values are 0 to 9, as in columns of flags and codes; returns
// the end, or nullptr when one is not. Without SSE2 (kPrintsFourSingleDigits
// false), always nullptr.
inline char* put_four_single_digits(char* p, const unsigned char* q) {
#if defined(RECDUMP_SSE2)
  // x86 is little-endian, as the file is.
  const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const __m128i digits = _mm_and_si128(_mm_cmplt_epi32(values, _mm_set1_epi32(10)),
                                       _mm_cmpgt_epi32(values, _mm_set1_epi32(-1)));
  if (_mm_movemask_epi8(digits) != 0xFFFF) return nullptr;
  // Each value in a 16-bit lane: its digit in the low byte, a comma above.
  const __m128i lanes = _mm_packs_epi32(values, values);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_add_epi16(lanes, _mm_set1_epi16('0' | ',' << 8)));
  return p + 8;
#else
  (void)p;
  (void)q;
  return nullptr;
#endif
}

// Spaces after a left-aligned number of `used` bytes at p up to `width`;
// returns the field's end.
inline char* pad_left_aligned(char* p, int32_t used, int32_t width) {
  if (width <= kStoredPadding) {
    std::memcpy(p, "                ", kStoredPadding);
  } else if (used < width) {
    std::memset(p, ' ', static_cast<size_t>(width - used));
  }
  // A mask rather than a choice, which compilers may make a branch of:
  // lengths are random. All ones unless `missing` is negative.
  const int32_t missing = width - used;
  const auto keep = static_cast<int32_t>((static_cast<uint32_t>(missing) >> 31) - 1);
  return p + (missing & keep);
}

// Below this a value prints in at most four digits; see put_small_left_aligned.
constexpr uint32_t kSmallBelow = 10000;

// "%-wd": left-aligned and space-filled to `width`; 0 or less means "%d".
inline char* put_left_aligned(char* p, int32_t value, int32_t width) {
  char* const start = p;
  const SignedT v = split_sign(value);
  *p = '-';
  p += v.negative;
  const auto digits = static_cast<uint32_t>(count_digits(v.magnitude));
  put_ten_digits_scaled(p, v.magnitude, digits);
  p += digits;
  return pad_left_aligned(p, static_cast<int32_t>(p - start), width);
}

// "%-wd" of a value whose magnitude is below kSmallBelow.
inline char* put_small_left_aligned(char* p, SignedT v, int32_t width) {
  assert(v.magnitude < kSmallBelow);
  *p = '-';
  p += v.negative;
  const int digits = count_digits(v.magnitude);
  store_le64(p, four_digits(v.magnitude) >> (8 * (4 - digits)));
  return pad_left_aligned(p + digits, static_cast<int32_t>(v.negative) + digits, width);
}

// What stands between a pair's two values, "%k.kd.%-jd". Its one home in
// the program: every path below prints it from here, and only the printf
// reference (support/reference_dump.cpp) spells it again, in its pattern.
constexpr char kPairSeparator = '.';

// A pair, "%k.kd.%-jd" with k = least_digits and j = second_width: the
// plain definition, from the renderers above. Its fast variants, each held
// against the printf reference by the dump's tables at every level, print
// the separator from kPairSeparator too:
//   put_pair_while_fitting (record_line.cpp), the line loop's, by the
//     shortcuts while the values fit;
//   put_pair_from_slots (record_batch.cpp), the batch's, from its values'
//     digit slots;
//   put_streamed_pair (field_stream.cpp), one too wide for a buffer, with
//     its padding streamed.
inline char* put_pair(char* p, int32_t first, int32_t second, int32_t least_digits, int32_t second_width) {
  p = put_zero_filled(p, first, least_digits);
  *p++ = kPairSeparator;
  return put_left_aligned(p, second, second_width);
}

// The bytes before the first zero byte among the first `width`.
inline size_t text_length(const unsigned char* text, size_t width) {
  const void* zero = std::memchr(text, 0, width);
  return zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - text) : width;
}

// Texts are read up to kWidestShortText (field_widths.h) bytes from their
// start.
constexpr size_t kFarthestTextRead = kWidestShortText;

// Bytes of a text's output past its width are garbage in the slack, which
// later output overwrites, so the renderers need not mask what they load
// past the width: a zero byte there, or none, changes no byte printed.

// Eight bytes of a text, little-endian, as printed: the bytes before the
// text's end stay, the others become spaces. `open` tells that the text
// has not ended in an earlier word, and is cleared where it ends.
inline uint64_t text_word(uint64_t bytes, bool& open) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  constexpr uint64_t kSpaces = 0x2020202020202020u;
  // The lowest bit set marks the first zero byte; bits above it may be
  // false, which does not matter.
  const uint64_t zeros = (bytes - kOnes) & ~bytes & kHighs;
  const uint64_t before_zero = ((zeros & (0 - zeros)) >> 7) - 1;  // all ones without a zero byte
  const uint64_t keep = open ? before_zero : 0;
  open = open && zeros == 0;
  return (bytes & keep) | (kSpaces & ~keep);
}

// "%-w.ws" for 1 <= w <= kWidestWordText in one word, whatever the host; the caller
// moves on by w. Reads a whole word from the text.
inline void put_one_word_text(char* p, const unsigned char* text) {
#if defined(RECDUMP_SSE2)
  // The text's length from one compare of its word: the load clears the
  // upper eight bytes, whose zeros end a text that has none; then the
  // bytes before it stay, by a mask from a table. 11 instructions where
  // text_word took 17 (paired runs: -9% on the short fields shape at
  // AVX2, -7% at the portable level, -1% on the outliers' twin).
  static constexpr uint64_t kKept[9] = {0,
                                        0xFF,
                                        0xFFFF,
                                        0xFFFFFF,
                                        0xFFFFFFFF,
                                        0xFFFFFFFFFF,
                                        0xFFFFFFFFFFFF,
                                        0xFFFFFFFFFFFFFF,
                                        0xFFFFFFFFFFFFFFFF};
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
  const auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long length = 0;
  _BitScanForward(&length, zeros);
#else
  const int length = __builtin_ctz(zeros);
#endif
  constexpr uint64_t kSpaces = 0x2020202020202020u;
  const uint64_t keep = kKept[length];
  store_le64(p, ((load_le64(text) ^ kSpaces) & keep) ^ kSpaces);
#else
  bool open = true;
  store_le64(p, text_word(load_le64(text), open));
#endif
}

// "%-w.ws" for text_vectors(w) == kVectors (field_widths.h), from the
// kVectors vectors of 16 bytes that hold the width, with no branch on it:
// the caller moves on by w. Reads and stores them whole.
template <int kVectors>
inline void put_text_in_vectors(char* p, const unsigned char* text) {
  static_assert(kTextVectorBytes == 16, "a text's vectors are SSE2's");
  static_assert(kVectors >= 1 && kVectors <= kMostTextVectors, "a short text's vectors end by kWidestShortText");
#if defined(RECDUMP_SSE2)
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int c = 0; c < kVectors; ++c) {
    const size_t at = 16 * static_cast<size_t>(c);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    zeros |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)))} << at;
  }
  // With no zero byte the text runs to the width, or past it into bytes of
  // garbage in the slack: a choice by the flag the scan sets, no branch.
#if defined(_MSC_VER)
  unsigned long lowest = 0;
  const int length = _BitScanForward64(&lowest, zeros) ? static_cast<int>(lowest) : 16 * kVectors;
#else
  const int length = zeros != 0 ? __builtin_ctzll(zeros) : 16 * kVectors;
#endif
  const __m128i spaces = _mm_set1_epi8(' ');
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (int c = 0; c < kVectors; ++c) {
    const size_t at = 16 * static_cast<size_t>(c);
    int keep = length - 16 * c;
    keep = keep < 0 ? 0 : keep > 16 ? 16 : keep;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i kept = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(keep)), lanes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at),
                     _mm_or_si128(_mm_and_si128(kept, bytes), _mm_andnot_si128(kept, spaces)));
  }
#else
  bool open = true;
  for (int i = 0; i < 16 * kVectors; i += 8) store_le64(p + i, text_word(load_le64(text + i), open));
#endif
}

// "%-w.ws" for 1 <= w <= kWidestShortText. Reads whole vectors of 16 bytes
// from the text, up to kWidestShortText bytes from its start.
inline void put_short_text(char* p, const unsigned char* text, int32_t width) {
  assert(width >= 1 && width <= kWidestShortText);
  static_assert(kMostTextVectors == 4, "four vectors at most");
  if (width <= 1 * kTextVectorBytes) {
    put_text_in_vectors<1>(p, text);
  } else if (width <= 2 * kTextVectorBytes) {
    put_text_in_vectors<2>(p, text);
  } else if (width <= 3 * kTextVectorBytes) {
    put_text_in_vectors<3>(p, text);
  } else {
    put_text_in_vectors<4>(p, text);
  }
}

// "%-w.ws" for w > kWidestShortText, by library calls.
inline void put_wide_text(char* p, const unsigned char* text, int32_t width) {
  assert(width >= 0);
  const auto w = static_cast<size_t>(width);
  const size_t length = text_length(text, w);
  std::memcpy(p, text, length);
  std::memset(p + length, ' ', w - length);
}

// "%-w.ws" of a text field's stored bytes, for any w; a negative w prints
// nothing. May read up to kWidestShortText bytes from the text's start.
inline char* put_text(char* p, const unsigned char* text, int32_t width) {
  if (width <= 0) return p;
  if (width <= kWidestWordText) {
    put_one_word_text(p, text);
  } else if (width <= kWidestShortText) {
    put_short_text(p, text, width);
  } else {
    put_wide_text(p, text, width);
  }
  return p + width;
}
