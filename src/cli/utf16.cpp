#include "cli/utf16.h"

#include <cstdint>

namespace {

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

uint32_t unit(wchar_t u) { return static_cast<uint32_t>(u) & 0xFFFF; }

// The code point that starts at units[i], and how many units it takes: a
// surrogate pair is one code point, a lone surrogate is its own.
uint32_t code_point_at(const wchar_t* units, size_t n, size_t i, size_t* taken) {
  const uint32_t u = unit(units[i]);
  if (is_high_surrogate(u) && i + 1 < n && is_low_surrogate(unit(units[i + 1]))) {
    *taken = 2;
    return 0x10000 + ((u - 0xD800) << 10) + (unit(units[i + 1]) - 0xDC00);
  }
  *taken = 1;
  return u;
}

size_t encoded_size(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The character that starts text[0, size): its code point, and its length
// in bytes, 0 when the bytes are not well-formed. Three-byte forms of the
// surrogates are taken, being what utf16_to_utf8 makes of lone ones.
uint32_t decode(const unsigned char* p, size_t size, size_t* length) {
  *length = 0;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) {
    *length = 1;
    return b0;
  }
  size_t n = 0;
  uint32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0Fu;
    if (b0 == 0xE0) low = 0xA0;  // shorter forms are overlong
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07u;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (size < n || p[1] < low || p[1] > high) return 0;
  for (size_t i = 1; i < n; ++i) {
    if (!is_continuation(p[i])) return 0;
    cp = (cp << 6) | (p[i] & 0x3Fu);
  }
  *length = n;
  return cp;
}

}  // namespace

size_t utf8_size(const wchar_t* units, size_t n) {
  size_t size = 0;
  size_t taken = 0;
  for (size_t i = 0; i < n; i += taken) size += encoded_size(code_point_at(units, n, i, &taken));
  return size;
}

char* utf16_to_utf8(const wchar_t* units, size_t n, char* out) {
  size_t taken = 0;
  for (size_t i = 0; i < n; i += taken) {
    uint32_t cp = code_point_at(units, n, i, &taken);
    const size_t size = encoded_size(cp);
    if (size == 1) {
      *out++ = static_cast<char>(cp);
      continue;
    }
    static const unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (size_t k = size - 1; k > 0; --k) {
      out[k] = static_cast<char>(0x80 | (cp & 0x3F));
      cp >>= 6;
    }
    out[0] = static_cast<char>(kLead[size] | cp);
    out += size;
  }
  return out;
}

size_t utf8_to_utf16(const char* text, size_t size, wchar_t* out, size_t room, size_t* used) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  size_t written = 0;
  while (i < size && written < room) {
    size_t length = 0;
    uint32_t cp = decode(p + i, size - i, &length);
    if (length == 0) {
      cp = 0xFFFD;
      length = 1;
    }
    if (cp >= 0x10000) {
      if (room - written < 2) break;
      cp -= 0x10000;
      out[written++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
      out[written++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[written++] = static_cast<wchar_t>(cp);
    }
    i += length;
  }
  *used = i;
  return written;
}
