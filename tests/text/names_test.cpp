#include "text/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every byte through NameFold, so the word-wise fold can be held to it.
std::string FoldedByBytes(Encoding encoding, const std::string &name) {
  NameFold fold(encoding);
  std::string folded;
  for (char c : name) folded += static_cast<char>(fold.Next(static_cast<unsigned char>(c)));
  return folded;
}

std::string FoldedByWords(Encoding encoding, const std::string &name) {
  NameFold fold(encoding);
  std::string folded;
  for (size_t at = 0; at < name.size(); at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, name.data() + at, std::min<size_t>(8, name.size() - at));
    word = FoldNameWord(&fold, word);
    folded.append(reinterpret_cast<const char *>(&word), std::min<size_t>(8, name.size() - at));
  }
  return folded;
}

struct NamePair {
  Encoding encoding;
  const char *a, *b;
  bool same;
  const char *why;
};

// Shift-JIS pairs whose characters differ only in a second byte of 0x41 to
// 0x5A against 0x61 to 0x7A: a byte-wise fold took each pair for one name.
const NamePair PAIRS[] = {
    {ENC_SJIS, "\x83\x41\x83\x43\x83\x52", "\x83\x41\x83\x43\x83\x72", false, "aiko / aibi, trail 0x52 and 0x72"},
    {ENC_SJIS, "\x8e\x64", "\x8e\x44", false, "shi (serve) / satsu"},
    {ENC_SJIS, "\x8e\x67", "\x8e\x47", false, "shi (use) / zatsu"},
    {ENC_SJIS, "\x8e\x6a", "\x8e\x4a", false, "shi (history) / hachi"},
    {ENC_SJIS, "\x8e\x69", "\x8e\x49", false, "shi (official) / saba"},
    {ENC_SJIS, "\x8e\x6b", "\x8e\x4b", false, "shi (heir) / sabi"},
    {ENC_SJIS, "\x90\xd4\x95\x48", "\x90\xd4\x95\x68", false, "akabishi / its twin"},
    {ENC_SJIS, "\x83\x41" "abc", "\x83\x41" "ABC", true, "letters after a double-byte character fold"},
    {ENC_SJIS, "\xb1" "a", "\xb1" "A", true, "a letter after half-width kana folds"},
    {ENC_SJIS, "\x81\x40" "Main" "\x81\x40", "\x81\x40" "mAIN" "\x81\x40", true, "letters between characters"},
    {ENC_SJIS, "\x81", "\x81", true, "a lead byte at the end"},
    {ENC_SJIS, "Install-Guide", "install-guide", true, "ASCII in any case"},
    {ENC_SJIS, "main", "mains", false, "a longer name"},
    {ENC_SJIS, "main ", "main", false, "a longer name by a blank"},
    {ENC_SJIS, "\xe0", "\xc0", false, "no fold outside a to z"},
    {ENC_EUC_JP, "\xa5\xa2\xa5\xa4\xa5\xb3", "\xa5\xa2\xa5\xa4\xa5\xd3", false, "aiko / aibi"},
    {ENC_EUC_JP, "\xa1\xe0" "a", "\xa1\xe0" "A", true, "a letter after a character whose second byte is a lead byte in Shift-JIS"},
    {ENC_EUC_JP, "\x8e\xb1" "Ab", "\x8e\xb1" "aB", true, "letters after half-width kana"},
    {ENC_EUC_JP, "Topic", "TOPIC", true, "ASCII in any case"},
    {ENC_UTF8, "\xe3\x82\xa2\xe3\x82\xa4\xe3\x82\xb3", "\xe3\x82\xa2\xe3\x82\xa4\xe3\x83\x93", false, "aiko / aibi"},
    {ENC_UTF8, "\xe3\x81\x82" "x", "\xe3\x81\x82" "X", true, "a letter after a character ending in a lead-like byte"},
    {ENC_UTF8, "caf\xc3\xa9", "CAF\xc3\xa9", true, "only ASCII letters fold"},
    {ENC_UTF8, "\xc3\xa9", "\xc3\x89", false, "no fold of other letters"},
};

TEST(NameComparison, FoldsAsciiLettersThatAreCharacters) {
  for (const NamePair &pair : PAIRS) {
    SCOPED_TRACE(pair.why);
    EXPECT_EQ(NamesEqual(pair.encoding, pair.a, pair.b), pair.same);
    EXPECT_EQ(NamesEqual(pair.encoding, pair.b, pair.a), pair.same);
    // The quick test never parts names that are one.
    if (pair.same) {
      EXPECT_TRUE(MayBeSameName(pair.a, pair.b) && MayBeSameName(pair.b, pair.a));
    }
    EXPECT_EQ(NameSpansEqual(pair.encoding, pair.a, std::strlen(pair.a), pair.b, std::strlen(pair.b)), pair.same);
    EXPECT_EQ(FoldedByBytes(pair.encoding, pair.a) == FoldedByBytes(pair.encoding, pair.b), pair.same);
    // Names longer than a word, beginning at every place in it.
    for (size_t pad = 0; pad < 9; ++pad) {
      std::string a = std::string(pad, 'q') + pair.a, b = std::string(pad, 'Q') + pair.b;
      EXPECT_EQ(FoldedByWords(pair.encoding, a), FoldedByBytes(pair.encoding, a)) << pad;
      EXPECT_EQ(FoldedByWords(pair.encoding, a) == FoldedByWords(pair.encoding, b), pair.same) << pad;
    }
  }
}

TEST(NameComparison, BeginningsAndPartsStartOnCharacters) {
  // The part "\x52" is the second byte of the last character, not a letter R.
  EXPECT_FALSE(NameContains(ENC_SJIS, "\x83\x41\x83\x52", "R"));
  EXPECT_FALSE(NameContains(ENC_SJIS, "\x83\x41\x83\x52", "r"));
  EXPECT_TRUE(NameContains(ENC_SJIS, "\x83\x41" "R", "r"));
  EXPECT_FALSE(NameBeginsWith(ENC_SJIS, "\x83\x72", "\x83\x52"));
  EXPECT_TRUE(NameBeginsWith(ENC_SJIS, "\x83\x41" "Guide", "\x83\x41" "gu"));
  // In UTF-8, a part never starts inside a character.
  EXPECT_FALSE(NameContains(ENC_UTF8, "\xe3\x81\x82", "\x81\x82"));
  EXPECT_TRUE(NameContains(ENC_UTF8, "\xe3\x81\x82" "Tea", "TEA"));
  EXPECT_TRUE(NameContains(ENC_EUC_JP, "\xa4\xa2" "tea", "TEA"));
  // The common beginning is cut back to whole characters.
  EXPECT_EQ(SameNameStart(ENC_SJIS, "\x83\x41\x83\x43", "\x83\x41\x83\x44", 4), 2u);
  EXPECT_EQ(SameNameStart(ENC_SJIS, "\x83\x41" "ab", "\x83\x41" "AC", 4), 3u);
  EXPECT_EQ(SameNameStart(ENC_UTF8, "\xe3\x81\x82", "\xe3\x81\x84", 3), 0u);
  EXPECT_EQ(SameNameStart(ENC_SJIS, "\x83\x52", "\x83\x72", 2), 0u);
}

}  // namespace
