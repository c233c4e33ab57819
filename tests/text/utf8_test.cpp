#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, EachSequenceHasOneReadingOrNone) {
  struct Case {
    const char *what;
    std::string bytes;
    size_t length;  // 0: no character begins there
    uint32_t code;
  } cases[] = {
      // Well-formed, at the edges of each length, with more text after them.
      {"ascii", "A!", 1, 0x41},
      {"nul", std::string(1, '\0'), 1, 0},
      {"two bytes, least", "\xC2\x80", 2, 0x80},
      {"two bytes, most", "\xDF\xBFz", 2, 0x7FF},
      {"three bytes, least", "\xE0\xA0\x80", 3, 0x800},
      {"kanji", "\xE6\xBC\xA2\xE5\xAD\x97", 3, 0x6F22},
      {"before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
      {"after the surrogates", "\xEE\x80\x80", 3, 0xE000},
      {"replacement character", "\xEF\xBF\xBD", 3, 0xFFFD},
      {"four bytes, least", "\xF0\x90\x80\x80", 4, 0x10000},
      {"last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      // Overlong: a value that a shorter form carries.
      {"overlong slash in two", "\xC0\xAF", 0, 0},
      {"overlong 0x7F in two", "\xC1\xBF", 0, 0},
      {"overlong in three", "\xE0\x9F\xBF", 0, 0},
      {"overlong in four", "\xF0\x8F\xBF\xBF", 0, 0},
      // Cut short by the end of the bytes, or by a byte that continues nothing.
      {"two bytes, one there", "\xC3", 0, 0},
      {"three bytes, two there", "\xE6\xBC", 0, 0},
      {"four bytes, three there", "\xF0\x9F\x98", 0, 0},
      {"three bytes, ASCII in the middle", "\xE6" "A\xA2", 0, 0},
      {"two bytes, a lead byte after it", "\xC3\xC3\xA9", 0, 0},
      // No character at all.
      {"stray continuation byte", "\x80", 0, 0},
      {"last continuation byte", "\xBF\x80", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"past the last code point", "\xF4\x90\x80\x80", 0, 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0, 0},
      {"byte FF", "\xFF", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto *bytes = reinterpret_cast<const unsigned char *>(c.bytes.data());
    uint32_t code = 0xDEADBEEF;
    EXPECT_EQ(DecodeUtf8(bytes, c.bytes.size(), &code), c.length);
    EXPECT_EQ(code, c.length != 0 ? c.code : 0xDEADBEEF);
    // The first byte alone tells the length of every sequence that can be
    // whole, and refuses the bytes that begin none.
    int told = Utf8SequenceLength(bytes[0]);
    if (c.length != 0) { EXPECT_EQ(told, static_cast<int>(c.length)); }
  }
  for (int b : {0x80, 0xBF, 0xC0, 0xC1, 0xF5, 0xFF})
    EXPECT_EQ(Utf8SequenceLength(static_cast<unsigned char>(b)), 0) << b;
}
