#include "document/search_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char *id;
  std::string search;
  std::string text;
  long from;     // FindInDisplay's start
  long found;    // its answer
  long length;   // the match's length when found
};

// ∵ in its JIS, NEC and IBM forms; ア and ヂ (same trail byte, other lead);
// ソ (trail byte 0x5C) and 表 (0x95 0x5C).
const std::string BECAUSE_JIS = "\x81\xe6", BECAUSE_NEC = "\x87\x9a", BECAUSE_IBM = "\xfa\x5b";
const std::string NOT_JIS = "\x81\xca", NOT_NEC = "\xee\xf9", NOT_IBM = "\xfa\x54";
const std::string A_KANA = "\x83\x41", DI_KANA = "\x83\x61", SO = "\x83\x5c", HYOU = "\x95\x5c";

TEST(SearchText, MatchesWholeCharactersOfTheDisplayText) {
  const Case cases[] = {
      {"ascii-fold", "NeEdLe", "a needle here", 0, 2, 6},
      {"from-skips-earlier", "ab", "ab ab", 1, 3, 2},
      {"from-at-match", "ab", "ab ab", 3, 3, 2},
      {"no-fold-beyond-ascii", "\x82\x60", "\x82\x81", 0, -1, 0},       // Ａ against ａ
      {"kana-same-trail", A_KANA, DI_KANA, 0, -1, 0},
      {"twin-nec-finds-jis", BECAUSE_NEC, "x" + BECAUSE_JIS, 0, 1, 2},
      {"twin-jis-finds-ibm", BECAUSE_JIS, BECAUSE_IBM, 0, 0, 2},
      {"twin-ibm-finds-nec", NOT_IBM, "a" + NOT_NEC + NOT_JIS, 0, 1, 2},
      // 0x83 0x5C 0x83 0x41 holds "\x5c\x83" across the middle of two characters.
      {"not-across-middle", "\\\x83", SO + A_KANA, 0, -1, 0},
      {"trail-not-single", "\\", SO, 0, -1, 0},
      {"trail-byte-not-folded", "a", "\x83\x61", 0, -1, 0},             // 0x61 as a trail byte
      {"single-after-lead-pair", "\\", HYOU + "\\", 0, 2, 1},
      {"half-width-kana", "\xb1", "x\xb1", 0, 1, 1},
      {"lone-lead-at-end", "\x83", "ab\x83", 0, 2, 1},
      {"empty-text", "a", "", 0, -1, 0},
  };
  for (const Case &c : cases) {
    SearchText search;
    ASSERT_TRUE(PrepareSearchText(&search, c.search.c_str())) << c.id;
    long length = 0;
    EXPECT_EQ(FindInDisplay(&search, c.text.c_str(), c.from, &length), c.found) << c.id;
    if (c.found >= 0) {
      EXPECT_EQ(length, c.length) << c.id;
    }
  }
}

TEST(SearchText, LastMatchBeforeAPlace) {
  SearchText search;
  ASSERT_TRUE(PrepareSearchText(&search, "ab"));
  long length = 0;
  EXPECT_EQ(FindLastInDisplay(&search, "ab xab ab", 100, &length), 7);
  EXPECT_EQ(FindLastInDisplay(&search, "ab xab ab", 7, &length), 4);
  EXPECT_EQ(FindLastInDisplay(&search, "ab xab ab", 0, &length), -1);
  // A match in a double-byte character's middle is skipped going back too.
  ASSERT_TRUE(PrepareSearchText(&search, "\\\x83"));
  EXPECT_EQ(FindLastInDisplay(&search, (SO + A_KANA + "\\\x83").c_str(), 100, &length), 4);
}

TEST(SearchText, EmptyTextMatchesNothing) {
  SearchText search;
  EXPECT_FALSE(PrepareSearchText(&search, ""));
  long length = 0;
  EXPECT_EQ(FindInDisplay(&search, "abc", 0, &length), -1);
}

TEST(SearchText, TwinsOfACharacterAreItsOtherCodes) {
  uint16_t twins[TWIN_LIMIT];
  ASSERT_EQ(SjisTwins(0x81E6, twins), 3);  // ∵
  EXPECT_EQ(twins[0], 0x81E6);
  EXPECT_EQ(twins[1], 0x879A);
  EXPECT_EQ(twins[2], 0xFA5B);
  ASSERT_EQ(SjisTwins(0xFA5B, twins), 3);
  EXPECT_EQ(twins[0], 0xFA5B);
  EXPECT_EQ(SjisTwins(0x8341, twins), 1);  // ア has none
  EXPECT_EQ(SjisTwins(0x8754, twins), 2);  // Ⅰ: NEC and IBM
}

}  // namespace
