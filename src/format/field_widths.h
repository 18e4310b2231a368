// The widths at which the way a field prints changes, each named once. The
// renderers (field_render.h), the line loop's planner (record_line), the
// batch planner (record_batch) and the digit slots (convert.h) choose by
// these, and the tests take their boundary widths from them.
#pragma once

#include <cstdint>

// Texts, "%-w.ws".

// Up to this width a text prints as one word of 8 bytes.
constexpr int32_t kWidestWordText = 8;

// Wider texts up to kWidestShortText print in whole vectors of this many
// bytes, as many as hold the width.
constexpr int32_t kTextVectorBytes = 16;

// Texts up to this width are rendered without library calls, with no
// branch on where the text ends: text lengths in real files are random.
// They are read in whole 16-byte vectors or 8-byte words, so up to
// kWidestShortText bytes from the text's start: the reader's slack covers
// that. 64 itself is short, all the widths one 64-bit mask of zero bytes
// covers: the wide routines stop at the vector where the text ends, as
// random as its length (-2% on the mixed shape at AVX2, -6.5% at the
// portable level, paired runs).
constexpr int32_t kWidestShortText = 64;
static_assert(kWidestShortText % kTextVectorBytes == 0, "the last vector of a short text ends by kWidestShortText");
static_assert(kWidestShortText <= 64, "a short text's zero bytes are bits of one 64-bit mask");

// The vectors of kTextVectorBytes that hold a short text of `width`.
constexpr int32_t text_vectors(int32_t width) { return (width + kTextVectorBytes - 1) / kTextVectorBytes; }
constexpr int32_t kMostTextVectors = text_vectors(kWidestShortText);

// Integers, "%w.wd", by the fewest digits they print (FieldT's
// least_digits; for a pair's first value, w - w / 2).

// The most digits an int32's magnitude has: from this many least digits
// on, every value fits, and the digits need no count.
constexpr int32_t kMostInt32Digits = 10;

// At the vector levels, up to this many least digits a value prints by the
// scalar shortcut, value by value, while the values fit: one that fits
// costs about 10 instructions there, against about 40 converted, placed
// and dispatched from a slot, and the short fields shape (I 3) ran 1.3
// times slower from slots (paired runs). Where many do not fit, a batch
// prints them from slots instead (record_batch.h).
constexpr int32_t kMostNarrowDigits = 3;

// Up to this many a value prints from its digit slot (convert.h): with its
// sign, fewer than the slot's 16 bytes, so that the printed length is its
// start's distance to the next multiple of 16.
constexpr int32_t kMostSlotDigits = 14;

// Up to this many, from a slot of all ten digits after one store of
// kLongZeros zeros; beyond, by the renderer.
constexpr int32_t kLongZeros = 16;
constexpr int32_t kMostLongDigits = kMostInt32Digits + kLongZeros;
