// The record file layout: a 1024-byte header block of descriptor slots,
// then records of one field per descriptor, back to back.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int kHeaderSize = 1024;
constexpr int kSlotCount = 128;

// One descriptor slot as stored. The width keeps the file's byte order and
// is read with entry_width(), so nothing depends on the host's alignment or
// endianness.
struct EntryT {
  unsigned char type;
  unsigned char reserved[3];
  unsigned char width[4];  // signed 32-bit, little-endian
};
static_assert(sizeof(EntryT) == 8, "a descriptor slot is 8 bytes");

// The header block, held for the whole run. Its bytes are header_bytes(e);
// desc views the same bytes as slots.
struct HeaderT {
  EntryT desc[kSlotCount];
};
static_assert(sizeof(HeaderT) == kHeaderSize, "the header block is 1024 bytes");

enum class FieldKindT { kInteger, kText, kPair, kBad };

inline unsigned char* header_bytes(HeaderT& e) {
  return reinterpret_cast<unsigned char*>(e.desc);
}

// Inline: the dump decodes every number of every record with it. memcpy
// is one load with every compiler.
inline int32_t read_le32(const unsigned char* p) {
  uint32_t u = 0;
  std::memcpy(&u, p, sizeof u);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  u = __builtin_bswap32(u);
#endif
  int32_t v = 0;
  std::memcpy(&v, &u, sizeof v);  // two's complement, without relying on narrowing
  return v;
}

int32_t entry_width(const EntryT& entry);
FieldKindT field_kind(unsigned char type);

// Bytes a field occupies in a record: 4, width + 1 or 8; 0 for a bad type
// and for a text of negative width.
int64_t stored_size(const EntryT& entry);

// The descriptors before the first slot of type 0, at most 128.
int count_descriptors(const HeaderT& e);
