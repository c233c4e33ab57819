#include "text/sjis.h"

#include <gtest/gtest.h>

#include <string>

TEST(ByteClasses, EdgesOfTheLeadAndTrailSets) {
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b)), lead) << b;
    EXPECT_EQ(IsTrailByte(static_cast<unsigned char>(b)), trail) << b;
    if (lead) { EXPECT_LT(LeadOrdinal(static_cast<unsigned char>(b)), LEAD_BYTE_COUNT) << b; }
  }
  EXPECT_EQ(LeadOrdinal(0x81), 0);
  EXPECT_EQ(LeadOrdinal(0xE0), LeadOrdinal(0x9F) + 1);
  EXPECT_EQ(LeadOrdinal(0xFC), LEAD_BYTE_COUNT - 1);
}

TEST(ByteClassAt, WalksFromTheStart) {
  // "a", then a pair, then a lead byte before a byte that cannot follow it.
  const char text[] = "a\x82\xa0\x81" "a\x82";
  struct Case {
    long n;
    int expected;
  } cases[] = {
      {-1, BYTE_INVALID}, {0, BYTE_SINGLE}, {1, BYTE_LEAD}, {2, BYTE_TRAIL}, {3, BYTE_LEAD},
      {4, BYTE_TRAIL},  // "a" (0x61) is a trail byte after a lead byte
      {5, BYTE_LEAD}, {6, BYTE_INVALID},  // the terminator
  };
  for (const Case &c : cases) EXPECT_EQ(ByteClassAt(text, c.n), c.expected) << c.n;
  EXPECT_EQ(ByteClassAt("\x81\x20", 1), BYTE_INVALID);
  // A trail-set byte that begins the text is a single-byte character.
  EXPECT_EQ(ByteClassAt("\x40\x82", 0), BYTE_SINGLE);
}

TEST(NameComparison, FoldsOnlyAToZThatAreCharacters) {
  EXPECT_TRUE(NamesEqual("Main", "mAIN"));
  EXPECT_FALSE(NamesEqual("\x83\x61", "\x83\x41"));  // a second byte never folds
  EXPECT_FALSE(NamesEqual("\xe0", "\xc0"));          // no fold outside a to z
  EXPECT_FALSE(NamesEqual("main", "mains"));
  EXPECT_TRUE(StartsWithWord("topic:x", "Topic:", 6));
  EXPECT_FALSE(StartsWithWord("Top", "Topic:", 6));  // stops at the terminator
  EXPECT_EQ(FoldByte('{'), '{');
  EXPECT_EQ(FoldByte('`'), '`');
}

TEST(Columns, OneColumnPerByte) {
  const char text[] = "a\x82\xa0\xb1";  // letter, double-byte character, kana
  EXPECT_EQ(TextColumns(text, 4), 4u);
  EXPECT_EQ(TextBytesInColumns(text, 3), 3u);
  EXPECT_EQ(DOUBLE_BYTE_COLUMNS, 2);
}

TEST(BoundedCopies, CutToTheBufferAndTerminated) {
  char buffer[6];
  EXPECT_EQ(CopyBounded(buffer, sizeof buffer, "abcdefgh"), 5u);
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(CopyBounded(buffer, sizeof buffer, "ab"), 2u);
  EXPECT_STREQ(buffer, "ab");
  buffer[0] = 'x';
  EXPECT_EQ(CopyBounded(buffer, 0, "ab"), 0u);
  EXPECT_EQ(buffer[0], 'x');  // a buffer of no bytes is not written

  char filled[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(CopyBoundedFilled(filled, sizeof filled, "ab"), 2u);
  EXPECT_EQ(std::string(filled, sizeof filled), std::string("ab\0\0\0\0", 6));

  char row[6];
  size_t length = AppendBounded(row, sizeof row, 0, "abc");
  length = AppendBounded(row, sizeof row, length, "defg");
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(std::string(row, length), "abcde");
}
