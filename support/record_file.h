// Builds record files in memory for tests: a header of descriptors, then
// field bytes appended in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DescriptorT {
  unsigned char type;
  int32_t width;
};

inline void append_i32(std::string& bytes, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((u >> shift) & 0xFF);
}

inline std::string i32(int32_t value) {
  std::string bytes;
  append_i32(bytes, value);
  return bytes;
}

// The 1024-byte header block listing `fields`; slots after them are zero.
inline std::string header_block(const std::vector<DescriptorT>& fields) {
  std::string bytes;
  for (const DescriptorT& f : fields) {
    bytes += static_cast<char>(f.type);
    bytes += std::string(3, '\0');
    append_i32(bytes, f.width);
  }
  bytes.resize(1024, '\0');
  return bytes;
}

// A text field's stored bytes: `text`, zero-filled or cut to width + 1.
inline std::string text_field(const std::string& text, int32_t width) {
  std::string bytes = text;
  bytes.resize(static_cast<size_t>(width) + 1, '\0');
  return bytes;
}

// One descriptor slot with chosen reserved bytes.
inline std::string slot(unsigned char type, const std::string& reserved, int32_t width) {
  return std::string(1, static_cast<char>(type)) + reserved + i32(width);
}

// Slots made by slot(), zero-filled to a whole header block.
inline std::string padded_header(const std::string& slots) {
  std::string bytes = slots;
  bytes.resize(1024, '\0');
  return bytes;
}

// The fixture most cases use: I 5, C 6, D 8, a record of 19 bytes.
inline const std::vector<DescriptorT> kICD = {{'I', 5}, {'C', 6}, {'D', 8}};

inline std::string icd_record(int32_t v, const std::string& text, int32_t a, int32_t b) {
  return i32(v) + text_field(text, 6) + i32(a) + i32(b);
}
