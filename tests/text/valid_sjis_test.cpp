// The validity test of Shift-JIS text, 64 bytes at a time, held to the walk
// from character to character that it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "text/sjis.h"

namespace {

size_t WalkedFirstInvalid(const std::string &text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(b)) {
      if (i + 1 == text.size() || !IsTrailByte(static_cast<unsigned char>(text[i + 1]))) return i;
      i += 2;
    } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
      return i;
    } else {
      ++i;
    }
  }
  return text.size();
}

TEST(ValidShiftJis, Cases) {
  struct Case {
    const char *id;
    std::string text;
    size_t first_invalid;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"ascii-and-kana", "abc \xB1\xB2", 6},
      {"pairs", "\x93\xfa\x96\x7b\x8c\xea", 6},
      {"trail-5c", "\x95\x5c<", 3},
      {"lead-then-blank", "a\x82 b", 1},
      {"lead-at-end", "ab\x82", 2},
      {"no-character", "a\x80", 1},
      {"a0-as-trail-is-fine", "\x81\xA0", 2},
      {"fd-as-trail", "\x81\xFD", 0},
      {"lead-run-odd-then-bad", "\x81\x81\x81 ", 2},
      {"lead-run-even", "\x81\x81\x81\x81 ", 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FirstInvalidByte(c.text.data(), c.text.size()), c.first_invalid);
    EXPECT_EQ(WalkedFirstInvalid(c.text), c.first_invalid);
  }
}

// Runs of lead bytes that cross the 64-byte blocks, at every length and
// place, from an alphabet that makes every kind of byte common.
TEST(ValidShiftJis, AgreesWithTheWalkAcrossBlocks) {
  const unsigned char alphabet[] = {'a', ' ', 0x40, 0x5C, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xFC, 0xFD};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 300, '\0');
    // Mostly valid pairs and bytes, now and then anything.
    for (size_t i = 0; i < text.size(); ++i) {
      if (random() % 4 == 0) text[i] = static_cast<char>(alphabet[random() % sizeof alphabet]);
      else text[i] = static_cast<char>(random() % 2 ? 0x81 + random() % 0x1F : 0x40 + random() % 0x3F);
    }
    ASSERT_EQ(FirstInvalidByte(text.data(), text.size()), WalkedFirstInvalid(text)) << round;
  }
}

// The zero byte found in the same pass, before, at and after the first
// invalid byte and in other blocks than it, and the invalid byte unchanged.
TEST(ValidShiftJis, FindsTheFirstZeroInTheSamePass) {
  const unsigned char alphabet[] = {'a', 0x00, 0x5C, 0x80, 0x81, 0x9F, 0xA0, 0xE0, 0xFC, 0xFD};
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 300, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
      if (random() % 40 == 0) text[i] = static_cast<char>(alphabet[random() % sizeof alphabet]);
      else text[i] = static_cast<char>(random() % 2 ? 0x81 + random() % 0x1F : 0x40 + random() % 0x3F);
    }
    size_t zero = 0;
    ASSERT_EQ(FirstInvalidAndZero(text.data(), text.size(), &zero), WalkedFirstInvalid(text)) << round;
    ASSERT_EQ(zero, std::min(text.find('\0'), text.size())) << round;
  }
}

}  // namespace
