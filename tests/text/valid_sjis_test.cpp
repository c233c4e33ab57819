// The validity test of Shift-JIS text, 64 bytes at a time, held to the walk
// from character to character that it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "text/block_scan.h"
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

// The ill-formed characters a walk from character to character meets in a
// text cut anywhere, as the encoding's detection reads its sample.
size_t WalkedInvalidCount(const std::string &text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(b)) {
      if (i + 1 == text.size()) break;  // the rest of it lies past the cut
      if (IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
        i += 2;
        continue;
      }
      ++count;
    } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
      ++count;
    }
    ++i;
  }
  return count;
}

TEST(ValidShiftJis, CountsTheIllFormedCharactersAsTheWalkDoes) {
  struct Case {
    const char *id;
    std::string text;
    size_t invalid;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"pairs-and-kana", "\x93\xfa\x96\x7b \xB1", 0},
      {"lead-at-the-cut", "ab\x82", 0},
      {"lead-then-blank", "\x82 \x82", 1},
      {"lead-then-fd", "\x82\xFD", 2},
      {"no-characters", "\x80\xA0\xFF", 3},
      {"odd-lead-run", "\x81\x81\x81 ", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(WalkedInvalidCount(c.text), c.invalid);
    EXPECT_EQ(CountInvalidCharacters(c.text.data(), c.text.size()), c.invalid);
  }
  // Every form of the block scanner, texts across many blocks, cut at every
  // length so that a lead byte stands at the cut and at each word's end.
  const unsigned char alphabet[] = {'a', '\n', 0x40, 0x5C, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF};
  std::mt19937 random(13);
  for (ScanForm form : {SCAN_PLAIN, SCAN_SSE2, SCAN_WIDE}) {
    UseScanForm(form);
    for (int round = 0; round < 3000; ++round) {
      std::string text(random() % 700, '\0');
      for (size_t i = 0; i < text.size(); ++i) {
        if (random() % 4 == 0) text[i] = static_cast<char>(alphabet[random() % sizeof alphabet]);
        else text[i] = static_cast<char>(random() % 2 ? 0x81 + random() % 0x1F : 0x40 + random() % 0x3F);
      }
      size_t cut = text.empty() ? 0 : random() % text.size();
      std::string part = text.substr(0, cut);
      ASSERT_EQ(CountInvalidCharacters(part.data(), part.size()), WalkedInvalidCount(part)) << form << " " << round;
      ASSERT_EQ(CountInvalidCharacters(text.data(), text.size()), WalkedInvalidCount(text)) << form << " " << round;
    }
  }
  UseScanForm(ChosenScanForm());
}

}  // namespace
