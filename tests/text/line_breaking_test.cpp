#include "text/line_breaking.h"

#include <gtest/gtest.h>

#include <string>

#include "support/encodings.h"
#include "support/shift_jis.h"

namespace {

constexpr Encoding ENCODINGS[] = {ENC_SJIS, ENC_EUC_JP, ENC_UTF8};

// The document's encoding for the length of a test, Shift-JIS again after.
struct InEncoding {
  explicit InEncoding(Encoding encoding) { SetDocumentEncoding(encoding); }
  ~InEncoding() { SetDocumentEncoding(ENC_SJIS); }
};

// The rows a text (written in UTF-8, held in the document's encoding)
// breaks into at the width, joined by "|", in the document's encoding.
std::string Rows(const std::string &utf8, size_t width) {
  std::string text = Encoded(DocumentEncoding(), utf8);
  std::string rows;
  size_t start = 0;
  do {
    size_t end = RowEnd(text.c_str(), text.size(), start, width);
    if (end <= start && start < text.size()) return "<no progress at byte " + std::to_string(start) + ">";
    if (start > 0) rows += "|";
    rows += text.substr(start, end - start);
    start = end;
  } while (start < text.size());
  return rows;
}

TEST(RowEnd, BreaksBetweenCharactersByTheRules) {
  struct Case {
    const char *text;
    size_t width;
    const char *rows;
  } cases[] = {
      {"", 10, ""},
      {"あいう", 6, "あいう"},
      // A double-byte character that would stand in the last column goes to
      // the next row whole.
      {"aあいう", 4, "aあ|いう"},
      {"aあいう", 5, "aあい|う"},
      {"abcdefg", 3, "abc|def|g"},
      // No row begins with punctuation, a closing bracket, a small kana or
      // the prolonged-sound mark: the character before comes down with it.
      {"あいうえ。お", 8, "あいう|え。お"},
      {"あいうえ、お", 8, "あいう|え、お"},
      {"あいう」え", 6, "あい|う」え"},
      {"あいう）え", 6, "あい|う）え"},
      {"あいっぱ", 4, "あ|いっ|ぱ"},
      {"あイャ", 4, "あ|イャ"},
      {"あコーヒ", 4, "あ|コー|ヒ"},
      {"あいう？！", 6, "あい|う？！"},
      {"あいう。」え", 8, "あい|う。」え"},
      // No row ends with an opening bracket: it goes to the next row.
      {"あい「う」", 6, "あい|「う」"},
      {"あい『う』", 6, "あい|『う』"},
      {"あ「い", 4, "あ|「い"},
      {"あい「「う", 8, "あい|「「う"},
      // Half-width kana and ASCII follow the same rules.
      {"ｱｲｳｰ", 3, "ｱｲ|ｳｰ"},
      {"abc,", 3, "ab|c,"},
      {"ab(c", 3, "ab|(c"},
      // A run the rules hold together that is longer than the row breaks
      // where the row is full.
      {"。。。。。", 4, "。。|。。|。"},
      {"コーヒー", 2, "コ|ー|ヒ|ー"},
      {"「「「「", 4, "「「|「「"},
      // A row holds one character even when it is wider than the row.
      {"あい", 1, "あ|い"},
      // The ideographic space may begin a row.
      {"あい　う", 4, "あい|　う"},
  };
  // The same rules hold in every encoding a document may be in; "|" is the
  // same byte in all of them.
  for (Encoding encoding : ENCODINGS) {
    InEncoding in(encoding);
    for (const Case &c : cases)
      EXPECT_EQ(Rows(c.text, c.width), Encoded(encoding, c.rows))
          << EncodingName(encoding) << ": " << c.text << " at width " << c.width;
  }
}

TEST(RowEnd, ALeadByteCutByTheLengthIsOneColumn) {
  const char text[] = "ab\x82";
  EXPECT_EQ(RowEnd(text, 3, 0, 2), 2u);
  EXPECT_EQ(RowEnd(text, 3, 2, 2), 3u);
}

TEST(LineBreakingClasses, ForbiddenStartsAndEndsInEveryEncoding) {
  const char *starts[] = {"、", "。", "，", "．", "・", "：", "；", "？", "！", "ー", "」", "』", "）", "】", "〕", "］",
                          "ぁ", "っ", "ゃ", "ァ", "ッ", "ョ", "ヶ", "々", "ゝ", "〟", "～", "〜", "’", "”",
                          "｡", "､", "ｰ", "ｯ", ")", ".", "?"};
  const char *ends[] = {"「", "『", "（", "【", "〔", "［", "｛", "〈", "《", "〝", "‘", "“", "｢", "(", "["};
  // Plain characters, with neighbours of the rules' codes among them: № next
  // to 〟, 〃 and 仝 next to 々, お after ぉ.
  const char *plains[] = {"あ", "ア", "漢", "A", "1", "　", "ｱ", "─", "＠", "№", "〃", "仝", "お"};
  for (Encoding encoding : ENCODINGS) {
    InEncoding in(encoding);
    for (const char *start : starts) {
      std::string text = Encoded(encoding, start);
      EXPECT_TRUE(NoRowStart(text.c_str())) << EncodingName(encoding) << ": " << start;
      EXPECT_FALSE(NoRowEnd(text.c_str())) << EncodingName(encoding) << ": " << start;
    }
    for (const char *end : ends) {
      std::string text = Encoded(encoding, end);
      EXPECT_TRUE(NoRowEnd(text.c_str())) << EncodingName(encoding) << ": " << end;
      EXPECT_FALSE(NoRowStart(text.c_str())) << EncodingName(encoding) << ": " << end;
    }
    for (const char *plain : plains) {
      std::string text = Encoded(encoding, plain);
      EXPECT_FALSE(NoRowStart(text.c_str())) << EncodingName(encoding) << ": " << plain;
      EXPECT_FALSE(NoRowEnd(text.c_str())) << EncodingName(encoding) << ": " << plain;
    }
  }
}

// Bytes that are no character of the encoding break like any other
// character: they never read as a half-width kana or a bracket.
TEST(LineBreakingClasses, IllFormedBytesArePlain) {
  struct Case {
    Encoding encoding;
    const char *bytes;
  } cases[] = {
      {ENC_EUC_JP, "\xA1"}, {ENC_EUC_JP, "\x8E"}, {ENC_EUC_JP, "\xA4\x41"},  // a lead byte without its trail
      {ENC_UTF8, "\xA1"},   {ENC_UTF8, "\xAF"},   {ENC_UTF8, "\xE3\x80"},    // stray and cut sequences
  };
  for (const Case &c : cases) {
    InEncoding in(c.encoding);
    EXPECT_FALSE(NoRowStart(c.bytes)) << EncodingName(c.encoding) << " " << static_cast<int>(c.bytes[0] & 0xFF);
    EXPECT_FALSE(NoRowEnd(c.bytes)) << EncodingName(c.encoding) << " " << static_cast<int>(c.bytes[0] & 0xFF);
  }
}

}  // namespace
