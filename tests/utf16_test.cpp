// Names from UTF-16 to UTF-8 and back: every sequence of units converts
// exactly, lone surrogates too; bytes that are no UTF-8 become U+FFFD.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "cli/utf16.h"

namespace {

std::wstring units(std::initializer_list<unsigned> values) {
  std::wstring text;
  for (const unsigned v : values) text += static_cast<wchar_t>(v);
  return text;
}

std::string to_utf8(const std::wstring& text) {
  std::string bytes(utf8_size(text.data(), text.size()), '\0');
  const char* const end = utf16_to_utf8(text.data(), text.size(), &bytes[0]);
  EXPECT_EQ(static_cast<size_t>(end - bytes.data()), bytes.size());
  return bytes;
}

// All of it, with room for as many units as there are bytes.
std::wstring to_utf16(const std::string& bytes) {
  std::wstring text(bytes.size(), L'\0');
  size_t used = 0;
  text.resize(utf8_to_utf16(bytes.data(), bytes.size(), &text[0], text.size(), &used));
  EXPECT_EQ(used, bytes.size());
  return text;
}

struct PairCaseT {
  const char* what;
  std::wstring units;
  std::string bytes;
};

TEST(Utf16, ConvertsBothWays) {
  const PairCaseT cases[] = {
      {"empty", units({}), ""},
      {"ASCII, DEL the last of it", units({'a', '/', '.', 0x7F}), "a/.\x7F"},
      {"two bytes, lowest and highest", units({0x80, 0x7FF}), "\xC2\x80\xDF\xBF"},
      {"three bytes", units({0x800, 0x65E5, 0xFFFF}), "\xE0\xA0\x80\xE6\x97\xA5\xEF\xBF\xBF"},
      {"a pair, four bytes", units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {"the first and last pairs", units({0xD800, 0xDC00, 0xDBFF, 0xDFFF}), "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"lone high surrogate", units({0xD83D, 'a'}), "\xED\xA0\xBD" "a"},
      {"lone low surrogate", units({0xDE00}), "\xED\xB8\x80"},
      {"pair the wrong way round", units({0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD"},
      {"high surrogate at the end", units({'x', 0xDBFF}), "x\xED\xAF\xBF"},
      // Where a high surrogate pairs and where not, at each edge of the
      // low ones: only 0xDC00 to 0xDFFF completes it.
      {"the last high with the first low", units({0xDBFF, 0xDC00}), "\xF4\x8F\xB0\x80"},
      {"the first high with the last low", units({0xD800, 0xDFFF}), "\xF0\x90\x8F\xBF"},
      {"high surrogate before U+E000", units({0xD800, 0xE000}), "\xED\xA0\x80\xEE\x80\x80"},
      {"high surrogate before U+FFFF", units({0xDBFF, 0xFFFF}), "\xED\xAF\xBF\xEF\xBF\xBF"},
      {"high surrogate before U+D7FF", units({0xD800, 0xD7FF}), "\xED\xA0\x80\xED\x9F\xBF"},
      {"two high surrogates", units({0xD800, 0xDBFF}), "\xED\xA0\x80\xED\xAF\xBF"},
      {"two low surrogates", units({0xDC00, 0xDFFF}), "\xED\xB0\x80\xED\xBF\xBF"},
      {"U+D7FF before a low surrogate", units({0xD7FF, 0xDC00}), "\xED\x9F\xBF\xED\xB0\x80"},
  };
  for (const PairCaseT& c : cases) {
    EXPECT_EQ(to_utf8(c.units), c.bytes) << c.what;
    EXPECT_TRUE(to_utf16(c.bytes) == c.units) << c.what;
  }
}

TEST(Utf16, MalformedBytesBecomeReplacementCharacters) {
  const unsigned r = 0xFFFD;
  const PairCaseT cases[] = {
      {"continuation byte alone", units({r, 'a'}), "\x80" "a"},
      {"overlong two bytes", units({r, r}), "\xC0\xAF"},
      {"overlong three bytes", units({r, r, r}), "\xE0\x80\xAF"},
      {"overlong four bytes", units({r, r, r, r}), "\xF0\x8F\xBF\xBF"},
      {"above U+10FFFF", units({r, r, r, r}), "\xF4\x90\x80\x80"},
      {"no such lead byte", units({r, 'b'}), "\xFF" "b"},
      {"cut short at the end", units({'a', r, r}), "a\xE6\x97"},
      {"cut short by ASCII", units({r, 'z'}), "\xC3z"},
      {"cut short by ASCII after two bytes", units({r, r, 'z'}), "\xE6\x97z"},
  };
  for (const PairCaseT& c : cases) EXPECT_TRUE(to_utf16(c.bytes) == c.units) << c.what;
}

// A message goes to the console through a small buffer: a pair is never
// split across two pieces, and every piece takes something.
TEST(Utf16, StopsWhereTheNextCharacterDoesNotFit) {
  const std::string text = "a\xF0\x9F\x98\x80\xE6\x97\xA5";  // a, a pair, one unit
  wchar_t out[3] = {};
  size_t used = 0;
  EXPECT_EQ(utf8_to_utf16(text.data(), text.size(), out, 2, &used), 1u);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(utf8_to_utf16(text.data() + 1, text.size() - 1, out, 2, &used), 2u);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(utf8_to_utf16(text.data() + 5, text.size() - 5, out, 3, &used), 1u);
  EXPECT_EQ(used, 3u);
  EXPECT_EQ(static_cast<unsigned>(out[0]), 0x65E5u);
}

}  // namespace
