#include "render/text_avx2.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>  // _BitScanForward
#endif

#include <cassert>
#include <cstddef>

#include "base/target_attributes.h"

namespace {

RECDUMP_TARGET_AVX2 inline __m256i load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

RECDUMP_TARGET_AVX2 inline void store32(char* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Bytes of v before `keep` stay, the others become spaces.
RECDUMP_TARGET_AVX2 inline __m256i kept_before(__m256i v, int keep) {
  const __m256i lanes = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                         22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  const __m256i kept = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(keep)), lanes);
  return _mm256_blendv_epi8(_mm256_set1_epi8(' '), v, kept);
}

inline int lowest_bit(uint32_t mask) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long lowest = 0;
  _BitScanForward(&lowest, mask);
  return static_cast<int>(lowest);
#else
  return __builtin_ctz(mask);
#endif
}

}  // namespace

// One pass where memchr, memcpy and memset made three: each vector is
// looked at and stored, and after the text's end spaces follow; the last
// vector of a text that runs to its width is placed to end there.
RECDUMP_TARGET_AVX2 void put_wide_text_avx2(char* p, const unsigned char* text, int32_t width) {
  assert(width >= 32);
  const auto w = static_cast<size_t>(width);
  const __m256i zero = _mm256_setzero_si256();
  size_t at = 0;
  for (; at + 32 <= w; at += 32) {
    const __m256i bytes = load32(text + at);
    const auto zeros = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero)));
    if (zeros != 0) {
      store32(p + at, kept_before(bytes, lowest_bit(zeros)));
      const __m256i spaces = _mm256_set1_epi8(' ');
      for (at += 32; at + 32 <= w; at += 32) store32(p + at, spaces);
      // Under 32 bytes are left, all after the text's end: two stores of
      // 16, which may end up to 15 bytes past the width, in the slack.
      if (at < w) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at), _mm256_castsi256_si128(spaces));
        if (at + 16 < w) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + at + 16), _mm256_castsi256_si128(spaces));
      }
      return;
    }
    store32(p + at, bytes);
  }
  if (at == w) return;
  // The last vector ends at the width; its first at - (w - 32) bytes are
  // stored already, with no zero among them.
  const size_t last = w - 32;
  const __m256i bytes = load32(text + last);
  const auto zeros = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero)));
  store32(p + last, zeros != 0 ? kept_before(bytes, lowest_bit(zeros)) : bytes);
}

#endif
