#include "text/line_breaking.h"

#include <gtest/gtest.h>

#include <string>

#include "support/shift_jis.h"

namespace {

// The rows a text breaks into at the width, in UTF-8, joined by "|".
std::string Rows(const std::string &utf8, size_t width) {
  std::string text = Sjis(utf8);
  std::string rows;
  size_t start = 0;
  do {
    size_t end = RowEnd(text.c_str(), text.size(), start, width);
    if (end <= start && start < text.size()) return "<no progress at byte " + std::to_string(start) + ">";
    if (start > 0) rows += "|";
    rows += Utf8(text.substr(start, end - start));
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
  for (const Case &c : cases) EXPECT_EQ(Rows(c.text, c.width), c.rows) << c.text << " at width " << c.width;
}

TEST(RowEnd, ALeadByteCutByTheLengthIsOneColumn) {
  const char text[] = "ab\x82";
  EXPECT_EQ(RowEnd(text, 3, 0, 2), 2u);
  EXPECT_EQ(RowEnd(text, 3, 2, 2), 3u);
}

TEST(LineBreakingClasses, ForbiddenStartsAndEnds) {
  for (const char *start : {"、", "。", "，", "．", "・", "：", "；", "？", "！", "ー", "」", "』", "）", "】", "〕", "］",
                            "ぁ", "っ", "ゃ", "ァ", "ッ", "ョ", "ヶ", "々", "ゝ", "｡", "､", "ｰ", "ｯ", ")", ".", "?"}) {
    std::string text = Sjis(start);
    EXPECT_TRUE(NoRowStart(text.c_str())) << start;
    EXPECT_FALSE(NoRowEnd(text.c_str())) << start;
  }
  for (const char *end : {"「", "『", "（", "【", "〔", "［", "｛", "〈", "《", "｢", "(", "["}) {
    std::string text = Sjis(end);
    EXPECT_TRUE(NoRowEnd(text.c_str())) << end;
    EXPECT_FALSE(NoRowStart(text.c_str())) << end;
  }
  for (const char *plain : {"あ", "ア", "漢", "A", "1", "　", "ｱ", "─", "＠"}) {
    std::string text = Sjis(plain);
    EXPECT_FALSE(NoRowStart(text.c_str())) << plain;
    EXPECT_FALSE(NoRowEnd(text.c_str())) << plain;
  }
}

}  // namespace
