// The document's text for the terminal when one or both are not Shift-JIS:
// each character in the columns the document's width function gives it,
// controls and ill-formed bytes as placeholders.
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/code_conversion.h"
#include "platform/output.h"
#include "text/encoding.h"
#include "support/terminal_columns.h"

namespace {

struct OutputEncodings : ::testing::Test {
  void TearDown() override {
    SetDocumentEncoding(ENC_SJIS);
    SetAmbiguousColumns(1);
    OutUseCodeset("UTF-8");
  }
  std::string Shown(Encoding document, const char *codeset, const std::string &text, int ambiguous = 1) {
    SetDocumentEncoding(document);
    SetAmbiguousColumns(ambiguous);
    OutUseCodeset(codeset);
    return OutConvertText(text.data(), text.size());
  }
};

TEST_F(OutputEncodings, EachPairOfDocumentAndTerminalEncodings) {
  struct Case {
    Encoding document;
    const char *codeset;
    std::string text, shown;
    int ambiguous;
  } cases[] = {
      // UTF-8 to UTF-8: as it is, but controls (C1 too) and ill-formed bytes.
      {ENC_UTF8, "UTF-8", u8"漢ｱ─e\u0301", u8"漢ｱ─e\u0301", 1},
      {ENC_UTF8, "UTF-8", "a\x1b[2J\xC2\x9B" "b\xFF", "a?[2J?b?", 1},
      // EUC-JP: kana after SS2 one column, a box character padded to its
      // two columns unless the terminal draws it two wide, JIS X 0212.
      {ENC_EUC_JP, "UTF-8", "\x8E\xB1\xB4\xC1\xA8\xA1x", u8"ｱ漢─ x", 1},
      {ENC_EUC_JP, "UTF-8", "\xA8\xA1x", u8"─x", 2},
      {ENC_EUC_JP, "UTF-8", "\x8F\xB0\xA1", u8"丂", 1},
      {ENC_EUC_JP, "EUC-JP", "\x8E\xB1\xB4\xC1", "\x8E\xB1\xB4\xC1", 1},
      {ENC_EUC_JP, "SJIS", "\x8E\xB1\xB4\xC1", "\xB1\x8A\xBF", 1},
      // UTF-8 to a Japanese terminal: a character it has no form for keeps
      // its columns with U+3013 or "?"; one its form is wider than, too.
      {ENC_UTF8, "SJIS", u8"漢\U0001F600é", "\x8A\xBF\x81\xAC?", 1},
      {ENC_UTF8, "EUC-JP", u8"漢ｱ", "\xB4\xC1\x8E\xB1", 1},
      {ENC_UTF8, "SJIS", u8"─", "?", 1},
      {ENC_UTF8, "SJIS", u8"─", "\x84\x9F", 2},
      // Shift-JIS to an EUC-JP terminal.
      {ENC_SJIS, "EUC-JP", "\x8A\xBF\xB1", "\xB4\xC1\x8E\xB1", 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Shown(c.document, c.codeset, c.text, c.ambiguous), c.shown)
        << EncodingName(c.document) << " to " << c.codeset << ": " << c.text;
}


// Every two-byte EUC-JP character (the rows shared with Shift-JIS come from
// the table of Shift-JIS forms, the others through the host's converter)
// and every half-width kana shows the form the running C library's
// converter gives, in the columns it takes in the document: padded to two,
// or U+3013 where the converter gives none.
TEST_F(OutputEncodings, EveryEucJpPairShowsTheConvertersForm) {
  iconv_t to_utf8 = iconv_open("UTF-8", EncodingConverterName(ENC_EUC_JP));
  ASSERT_NE(to_utf8, reinterpret_cast<iconv_t>(-1));
  int formed = 0;
  for (int lead = 0x8E; lead <= 0xFE; ++lead) {
    if (lead > 0x8E && lead < 0xA1) continue;
    for (int trail = 0xA1; trail <= (lead == 0x8E ? 0xDF : 0xFE); ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      std::string form = ConverterForm(to_utf8, in, 2);
      int columns = form.empty() ? -1 : Columns(form);
      int room = lead == 0x8E ? 1 : 2;
      std::string expected = columns == room       ? form
                             : columns == 1        ? form + " "
                             : room == 2           ? std::string("\xE3\x80\x93")
                                                   : std::string("?");
      if (columns == room || columns == 1) ++formed;
      ASSERT_EQ(Shown(ENC_EUC_JP, "UTF-8", std::string(in, 2)), expected) << std::hex << lead << " " << trail;
    }
  }
  iconv_close(to_utf8);
  EXPECT_GT(formed, 7000);
}

// Shift-JIS text put in the other encodings without the host's converter
// (the table of forms, the rows' arithmetic) is what the converter makes of
// it, character by character, or refused where the converter refuses it:
// every single byte, every pair.
TEST_F(OutputEncodings, ShiftJisTextInTheOtherEncodingsIsTheConvertersText) {
  for (Encoding to : {ENC_UTF8, ENC_EUC_JP}) {
    iconv_t converter = iconv_open(EncodingConverterName(to), EncodingConverterName(ENC_SJIS));
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    auto by_converter = [&](const std::string &text, std::string *out) {
      char made[16];
      char *in_at = const_cast<char *>(text.data()), *out_at = made;
      size_t in_left = text.size(), out_left = sizeof made;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) || in_left != 0)
        return false;
      out->assign(made, static_cast<size_t>(out_at - made));
      return true;
    };
    std::vector<std::string> texts;
    for (int b = 0; b <= 0xFF; ++b) texts.push_back(std::string(1, static_cast<char>(b)));
    for (int lead = 0x81; lead <= 0xFC; ++lead)
      for (int trail = 0x40; trail <= 0xFC; ++trail)
        texts.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    for (const std::string &text : texts) {
      std::string expected, made;
      bool converts = by_converter(text, &expected);
      ASSERT_EQ(ConvertText(ENC_SJIS, to, text.data(), text.size(), &made), converts)
          << EncodingName(to) << " " << std::hex << (static_cast<unsigned char>(text[0]) << 8 | (text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0));
      if (converts) {
        ASSERT_EQ(made, expected) << EncodingName(to) << " " << text;
      }
    }
    std::string made;
    ASSERT_TRUE(ConvertText(ENC_SJIS, to, "a\x82\xA0\xB1z", 5, &made));
    std::string expected;
    ASSERT_TRUE(by_converter("a\x82\xA0\xB1z", &expected));
    EXPECT_EQ(made, expected);
    iconv_close(converter);
  }
}

TEST_F(OutputEncodings, ShiftJisBoxCharactersLoseTheirBlankAtAmbiguousWidthTwo) {
  EXPECT_EQ(Shown(ENC_SJIS, "UTF-8", "\x84\x9F" "a"), u8"─ a");
  EXPECT_EQ(Shown(ENC_SJIS, "UTF-8", "\x84\x9F" "a", 2), u8"─a");
  EXPECT_EQ(Shown(ENC_SJIS, "UTF-8", "\x84\x9F" "a", 1), u8"─ a");
}

TEST_F(OutputEncodings, ACharacterCutByTheWritesEndIsABlankPerByte) {
  EXPECT_EQ(Shown(ENC_UTF8, "UTF-8", "a\xE6\xBC"), "a  ");
  EXPECT_EQ(Shown(ENC_EUC_JP, "UTF-8", "a\xB4"), "a ");
  // Ill-formed, not cut: the byte after it is shown as itself.
  EXPECT_EQ(Shown(ENC_UTF8, "UTF-8", "\xE6" "A"), "?A");
}

}  // namespace
