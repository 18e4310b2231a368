// Integers to decimal digits many at a time, at each conversion level
// (level_table.h), side by side: the portable loop is the definition, the
// vector kernels must give exactly its bytes (tests/convert_check.cpp
// tries every int32 at every level).
//
// Each value becomes a digit slot of 16 bytes: the ten digits of its
// magnitude zero-filled and right-aligned, "000000" + "0000000042" for 42
// or -42, with a minus sign put before the digits it prints when it is
// negative. It prints c = max(its significant digits, `least`) digits, its
// sign first: the slot's last c + sign bytes, which its start says. So a
// field takes its printed bytes with one 16-byte load from the slot's
// start, with no branch on the value whatever its length, and no shortcut
// that an outlier could close.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/cpu_level.h"
#include "format/field_widths.h"

constexpr size_t kDigitSlotSize = 16;
constexpr int32_t kSlotDigits = kMostInt32Digits;  // all the digits an int32 has

// The most digits a slot prints, kMostSlotDigits (field_widths.h): with
// its sign, fewer than the slot's 16 bytes, so that the printed length is
// its start's distance to the next multiple of 16 (printed_from below), 0
// for none.
static_assert(kMostSlotDigits == static_cast<int32_t>(kDigitSlotSize) - 2, "a slot prints its sign and digits");

// The bytes a slot prints from `start`, a value of starts[].
constexpr size_t printed_from(uint32_t start) { return (0u - start) % kDigitSlotSize; }

// Values are converted in groups of this many: the widest kernel's lanes.
constexpr size_t kConvertGroup = 16;

// Rounds n up to whole groups: the kernels read and write whole groups.
constexpr size_t whole_groups(size_t n) { return (n + kConvertGroup - 1) / kConvertGroup * kConvertGroup; }

// Converts the n values stored at `values` (little-endian int32, as in the
// file), n a multiple of kConvertGroup, value i printing at least least[i]
// digits, 0 <= least[i] <= kMostSlotDigits (1 for a plain "%d"). Writes
// the slots of each group of values into the group's 16 * 16 bytes at
// slots + 16 i, in the order the level's registers give them, and the
// start of each value's printed bytes, an offset from `slots`, at
// starts[i]: its slot's end less the bytes it prints.
void convert_slots(ConvertLevelT level, const unsigned char* values, const int32_t* least, size_t n, char* slots,
                   uint32_t* starts);

// The kernels of level_table.h's rows, which convert_slots calls.
void convert_slots_portable(const unsigned char* values, const int32_t* least, size_t n, char* slots,
                            uint32_t* starts);
#if defined(__x86_64__) || defined(_M_X64)
void convert_slots_avx2(const unsigned char* values, const int32_t* least, size_t n, char* slots, uint32_t* starts);
void convert_slots_avx512(const unsigned char* values, const int32_t* least, size_t n, char* slots,
                          uint32_t* starts);
#endif
