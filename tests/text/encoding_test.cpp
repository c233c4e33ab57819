#include "text/encoding.h"
#include "text/encoding_detection.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace {

// UTF-8 text of the test in another encoding, through the host's converter.
std::string In(Encoding encoding, const std::string &utf8) {
  if (encoding == ENC_UTF8) return utf8;
  iconv_t cd = iconv_open(EncodingConverterName(encoding), "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(utf8.size() * 4 + 4, '\0');
  char *in = const_cast<char *>(utf8.data()), *to = &out[0];
  size_t in_left = utf8.size(), out_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &to, &out_left), static_cast<size_t>(-1)) << utf8;
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

std::string Repeat(const std::string &text, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += text;
  return out;
}

struct Walked {
  std::string bytes, columns, valid;
};
Walked Walk(Encoding encoding, const std::string &text, int ambiguous) {
  Walked walked;
  for (size_t at = 0; at < text.size();) {
    CharacterCells cells = CharacterCellsAt(encoding, text.data(), text.size(), at, ambiguous);
    TextCharacter character = CharacterAt(encoding, text.data(), text.size(), at);
    EXPECT_EQ(character.bytes, cells.bytes);
    EXPECT_EQ(character.valid, cells.valid);
    EXPECT_EQ(CharacterColumns(encoding, text.data(), text.size(), at, ambiguous), cells.columns);
    walked.bytes += static_cast<char>('0' + cells.bytes);
    walked.columns += static_cast<char>('0' + cells.columns);
    walked.valid += cells.valid ? 'v' : 'x';
    at += cells.bytes;
  }
  return walked;
}

TEST(EncodingCharacters, EachEncodingStepsOverItsCharactersAndCountsTheirColumns) {
  struct Case {
    Encoding encoding;
    std::string text;
    int ambiguous;
    const char *bytes, *columns, *valid;
  } cases[] = {
      // ASCII, a kanji, half-width kana, a box-drawing character (ambiguous).
      {ENC_SJIS, In(ENC_SJIS, u8"a漢ｱ─"), 1, "1212", "1212", "vvvv"},
      {ENC_EUC_JP, In(ENC_EUC_JP, u8"a漢ｱ─"), 1, "1222", "1212", "vvvv"},
      {ENC_UTF8, u8"a漢ｱ─", 1, "1333", "1211", "vvvv"},
      {ENC_UTF8, u8"a漢ｱ─", 2, "1333", "1212", "vvvv"},
      // Shift-JIS keeps two columns to a double-byte character whatever the
      // terminal draws it with.
      {ENC_SJIS, In(ENC_SJIS, u8"─"), 2, "2", "2", "v"},
      // JIS X 0212 in three bytes after SS3 (丂 is 0x8FB0A1).
      {ENC_EUC_JP, "\x8F\xB0\xA1x", 1, "31", "21", "vv"},
      // A combining mark takes no column; a character of four bytes is wide.
      {ENC_UTF8, u8"e\u0301\U00020B9F", 1, "124", "102", "vvv"},
      // Ill-formed bytes: one each, one column, never swallowing what follows.
      {ENC_SJIS, "\x81\x0A\x80\xA0\xFD", 1, "11111", "11111", "xvxxx"},
      {ENC_SJIS, "\x88", 1, "1", "1", "x"},
      {ENC_EUC_JP, "\x8E\xE0\x41\x8F\xA1", 1, "11111", "11111", "xxvxx"},
      {ENC_UTF8, "\xE6\xBC\x41\xC0\x80\xED\xA0\x80", 1, "11111111", "11111111", "xxvxxxxx"},
  };
  for (const Case &c : cases) {
    Walked walked = Walk(c.encoding, c.text, c.ambiguous);
    EXPECT_EQ(walked.bytes, c.bytes) << EncodingName(c.encoding) << " " << c.text;
    EXPECT_EQ(walked.columns, c.columns) << EncodingName(c.encoding) << " " << c.text;
    EXPECT_EQ(walked.valid, c.valid) << EncodingName(c.encoding) << " " << c.text;
  }
}

TEST(EncodingCharacters, ColumnsOfATextAndTheBytesThatFitNeverCutACharacter) {
  std::string utf8 = u8"日本語abc";
  EXPECT_EQ(TextColumnsIn(ENC_UTF8, utf8.data(), utf8.size(), 1), 9u);
  EXPECT_EQ(TextBytesWithin(ENC_UTF8, utf8.data(), utf8.size(), 3, 1), 3u);  // 日 only
  EXPECT_EQ(TextBytesWithin(ENC_UTF8, utf8.data(), utf8.size(), 4, 1), 6u);
  EXPECT_EQ(TextBytesWithin(ENC_UTF8, utf8.data(), utf8.size(), 100, 1), utf8.size());
  std::string euc = In(ENC_EUC_JP, u8"ｱｲ漢");
  EXPECT_EQ(TextColumnsIn(ENC_EUC_JP, euc.data(), euc.size(), 1), 4u);
  EXPECT_EQ(TextBytesWithin(ENC_EUC_JP, euc.data(), euc.size(), 3, 1), 4u);
  std::string sjis = In(ENC_SJIS, u8"ｱ漢");
  EXPECT_EQ(TextColumnsIn(ENC_SJIS, sjis.data(), sjis.size(), 2), 3u);
}

TEST(EncodingCharacters, WidthClassesOfCodePoints) {
  struct Case {
    uint32_t code;
    WidthClass width;
  } cases[] = {
      {'A', WIDTH_NARROW},     {0x00C0, WIDTH_NARROW},    {0x0301, WIDTH_ZERO},     {0x200B, WIDTH_ZERO},
      {0x00AD, WIDTH_AMBIGUOUS}, {0x2500, WIDTH_AMBIGUOUS}, {0x2190, WIDTH_AMBIGUOUS}, {0x25CB, WIDTH_AMBIGUOUS},
      {0x203B, WIDTH_AMBIGUOUS}, {0x3042, WIDTH_WIDE},    {0x30A2, WIDTH_WIDE},     {0x4E00, WIDTH_WIDE},
      {0xFF01, WIDTH_WIDE},    {0xFF71, WIDTH_NARROW},    {0x3000, WIDTH_WIDE},     {0x1F600, WIDTH_WIDE},
      {0x1160, WIDTH_ZERO},    {0xE000, WIDTH_NARROW},    {0x3FFFD, WIDTH_WIDE},    {0x10FFFF, WIDTH_NARROW},
  };
  for (const Case &c : cases) EXPECT_EQ(CodePointWidthClass(c.code), c.width) << std::hex << c.code;
}

TEST(EncodingCharacters, LeadBytesOfMultiByteCharacters) {
  // Only Shift-JIS has lead bytes whose second byte may be an ASCII letter.
  EXPECT_TRUE(IsMultiByteLead(ENC_SJIS, 0x83));
  EXPECT_FALSE(IsMultiByteLead(ENC_SJIS, 0xB1));  // half-width kana is one byte
  EXPECT_TRUE(IsMultiByteLead(ENC_EUC_JP, 0x8E));
  EXPECT_TRUE(IsMultiByteLead(ENC_EUC_JP, 0xA4));
  EXPECT_FALSE(IsMultiByteLead(ENC_EUC_JP, 0x83));
  EXPECT_TRUE(IsMultiByteLead(ENC_UTF8, 0xE3));
  EXPECT_FALSE(IsMultiByteLead(ENC_UTF8, 0x83));
  for (Encoding e : {ENC_SJIS, ENC_EUC_JP, ENC_UTF8}) EXPECT_FALSE(IsMultiByteLead(e, 'a'));
}

// The validity walk's fast paths (eight ASCII bytes at a time, each lead
// byte's ranges written out) against the walk character by character: on
// texts of each encoding's own characters with stray bytes, cut characters
// and the edges of UTF-8's ranges mixed in, both find the same first
// ill-formed byte.
TEST(EncodingCharacters, FirstIllFormedByteIsTheCharacterWalksFirst) {
  std::mt19937 random(20261230);
  const std::string pieces[] = {"a", "plain ascii text ", "\t<x>\r\n", std::string(1, '\0'), "\x80", "\xFF",
                                "\x8E", "\x8F", "\xA4", "\xC2", "\xE0\xA0\x80", "\xE0\x9F\xBF", "\xED\x9F\xBF",
                                "\xED\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF0\x8F\xBF\xBF",
                                "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xC0\x80", "\x8E\xA1", "\x8E\xE0",
                                "\x8F\xB0\xA1", "\xA4\xA2", "\x81\x40"};
  for (Encoding encoding : {ENC_SJIS, ENC_EUC_JP, ENC_UTF8}) {
    const std::string own = In(encoding, u8"日本語のテキスト、ｶﾅ─");
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      for (int n = static_cast<int>(random() % 12); n > 0; --n) {
        unsigned pick = random() % 40;
        text += pick < 12 ? own.substr(0, 1 + random() % own.size()) : pick < 15 ? own : pieces[pick % 25];
      }
      size_t walked = 0;
      while (walked < text.size() && CharacterAt(encoding, text.data(), text.size(), walked).valid)
        walked += CharacterAt(encoding, text.data(), text.size(), walked).bytes;
      ASSERT_EQ(FirstIllFormedByte(encoding, text.data(), text.size()), walked)
          << EncodingName(encoding) << " round " << round;
    }
  }
}

// The walk's inline answers for the commonest characters are those of the
// full rules: every sequence of three bytes that a UTF-8 lead of three
// begins, every EUC-JP pair, at both ambiguous widths.
TEST(EncodingCharacters, TheInlineCellsAreTheFullRulesCells) {
  for (int ambiguous : {1, 2}) {
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead)
      for (unsigned second = 0x00; second <= 0xFF; ++second)
        for (unsigned third : {0x80u, 0x9Fu, 0xBFu, 0x41u}) {
          const char text[3] = {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)};
          CharacterCells fast = CharacterCellsAt(ENC_UTF8, text, 3, 0, ambiguous);
          CharacterCells full = CharacterCellsOf(ENC_UTF8, text, 3, 0, ambiguous);
          ASSERT_EQ(fast.bytes, full.bytes) << std::hex << lead << " " << second << " " << third;
          ASSERT_EQ(fast.columns, full.columns) << std::hex << lead << " " << second << " " << third;
          ASSERT_EQ(fast.valid, full.valid) << std::hex << lead << " " << second << " " << third;
        }
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
      for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
        const char text[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        for (size_t length : {1, 2}) {
          CharacterCells fast = CharacterCellsAt(ENC_EUC_JP, text, length, 0, ambiguous);
          CharacterCells full = CharacterCellsOf(ENC_EUC_JP, text, length, 0, ambiguous);
          ASSERT_EQ(fast.bytes, full.bytes) << std::hex << lead << " " << trail;
          ASSERT_EQ(fast.columns, full.columns) << std::hex << lead << " " << trail;
          ASSERT_EQ(fast.valid, full.valid) << std::hex << lead << " " << trail;
        }
      }
  }
}

TEST(EncodingNames, NamesReadBackAndTheUsualOthersAreTaken) {
  for (Encoding e : {ENC_SJIS, ENC_EUC_JP, ENC_UTF8}) {
    Encoding read = e == ENC_SJIS ? ENC_UTF8 : ENC_SJIS;
    EXPECT_TRUE(ParseEncodingName(EncodingName(e), &read));
    EXPECT_EQ(read, e);
    iconv_t cd = iconv_open(EncodingConverterName(e), "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << EncodingConverterName(e);
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  struct Case {
    const char *name;
    Encoding encoding;
  } cases[] = {{"Shift_JIS", ENC_SJIS}, {"CP932", ENC_SJIS}, {"EUC-JP", ENC_EUC_JP},
               {"eucjp", ENC_EUC_JP}, {"UTF8", ENC_UTF8},    {"utf_8", ENC_UTF8}};
  for (const Case &c : cases) {
    Encoding read = ENC_SJIS;
    EXPECT_TRUE(ParseEncodingName(c.name, &read)) << c.name;
    EXPECT_EQ(read, c.encoding) << c.name;
  }
  Encoding untouched = ENC_EUC_JP;
  for (const char *bad : {"", "auto", "latin1", "utf-16", "sjissjissjissjissjis"}) {
    EXPECT_FALSE(ParseEncodingName(bad, &untouched)) << bad;
    EXPECT_EQ(untouched, ENC_EUC_JP);
  }
}

// A document's first lines in the manner of the program's own: a topic
// marker, a link, Japanese prose.
const char PROSE[] = u8".topic 味噌汁\n味噌汁の作り方。<だし:dashi>を取り、豆腐とわかめを入れる。\n"
                     u8"火を止めてから味噌を溶く。※煮立てないこと。\n";

TEST(EncodingDetection, TextsOfEachEncodingFromAFewBytesToAMegabyte) {
  struct Case {
    const char *what;
    std::string text;
    Encoding expected;
  } cases[] = {
      {"empty", "", ENC_SJIS},
      {"ASCII", ".topic intro\nplain text only\n", ENC_SJIS},
      {"sjis prose", In(ENC_SJIS, PROSE), ENC_SJIS},
      {"euc prose", In(ENC_EUC_JP, PROSE), ENC_EUC_JP},
      {"utf8 prose", PROSE, ENC_UTF8},
      {"utf8 BOM only", "\xEF\xBB\xBF", ENC_UTF8},
      {"utf8 BOM ascii", "\xEF\xBB\xBF.topic a\n", ENC_UTF8},
      {"sjis one kanji", In(ENC_SJIS, u8"漢"), ENC_SJIS},
      {"euc hiragana", In(ENC_EUC_JP, u8"てすと"), ENC_EUC_JP},
      {"utf8 one kanji", u8"漢", ENC_UTF8},
      // Half-width kana in Shift-JIS is EUC-JP pair for pair and, in short
      // runs, UTF-8 of two-byte characters: C3 BD C4 B1.
      {"sjis kana tesuto", In(ENC_SJIS, u8"ﾃｽﾄｱ"), ENC_SJIS},
      {"sjis kana line", In(ENC_SJIS, u8".topic ﾃｽﾄ\nｶﾀｶﾅﾉﾐﾉﾌﾞﾝｼｮｳﾃﾞｽ｡ﾃｽﾄ､ｵﾜﾘ\n"), ENC_SJIS},
      {"sjis kana long", Repeat(In(ENC_SJIS, u8"ｱｲｳｴｵｶｷｸｹｺﾃｽﾄｻｼｽｾｿ\n"), 100000), ENC_SJIS},
      {"sjis kana and prose", In(ENC_SJIS, u8"ﾃｽﾄ") + In(ENC_SJIS, PROSE), ENC_SJIS},
      {"euc kana", In(ENC_EUC_JP, u8"ﾃｽﾄｱ"), ENC_EUC_JP},
      {"euc 0212", In(ENC_EUC_JP, u8"テスト") + "\x8F\xB0\xA1", ENC_EUC_JP},
      // Latin text in UTF-8 without a character of three bytes is as good a
      // Shift-JIS text (kana) as a UTF-8 one: the old reading stays.
      {"utf8 latin only", u8"café", ENC_SJIS},
      {"utf8 stray byte", Repeat(PROSE, 4000) + "\xFF" + PROSE, ENC_UTF8},
      {"sjis megabyte", Repeat(In(ENC_SJIS, PROSE), 1 << 20), ENC_SJIS},
      {"euc megabyte", Repeat(In(ENC_EUC_JP, PROSE), 1 << 20), ENC_EUC_JP},
      {"utf8 megabyte", Repeat(PROSE, 1 << 20), ENC_UTF8},
      // Beyond the sample nothing counts: a megabyte of ASCII, then UTF-8.
      {"utf8 past the sample", std::string(1 << 20, 'a') + PROSE, ENC_SJIS},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(EncodingName(DetectEncoding(c.text.data(), c.text.size())), EncodingName(c.expected)) << c.what;
}

// The detection as it reads in full: every reading to the sample's end, each
// character through CharacterCellsAt. The detection may stop a reading
// early only where the rest could not change its answer.
struct FullReading {
  size_t invalid = 0, multi = 0, kana = 0, longest = 1;
};
FullReading ReadWhole(Encoding encoding, const std::string &text) {
  FullReading reading;
  size_t length = text.size();
  for (size_t at = 0; at < length;) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      ++at;
      continue;
    }
    CharacterCells cells = CharacterCellsAt(encoding, text.data(), length, at, 1);
    if (!cells.valid) {
      size_t wanted = encoding == ENC_UTF8 ? static_cast<size_t>(Utf8SequenceLength(b))
                      : encoding == ENC_EUC_JP ? (b == 0x8F ? 3 : 2)
                                               : 2;
      if (length - at < wanted && IsMultiByteLead(encoding, b)) {
        bool could = true;
        for (size_t i = at + 1; i < length; ++i) {
          unsigned char next = static_cast<unsigned char>(text[i]);
          if (encoding == ENC_UTF8 ? !IsUtf8Continuation(next)
              : encoding == ENC_EUC_JP ? !(next >= 0xA1 && next <= 0xFE)
                                       : !IsTrailByte(next))
            could = false;
        }
        if (could) break;
      }
      ++reading.invalid;
      ++at;
      continue;
    }
    if (cells.bytes > 1) {
      ++reading.multi;
      if (cells.bytes > reading.longest) reading.longest = cells.bytes;
      unsigned char second = static_cast<unsigned char>(text[at + 1]);
      if (encoding == ENC_EUC_JP && ((b >= 0xA1 && b <= 0xA5) || b == 0x8E)) ++reading.kana;
      if (encoding == ENC_SJIS && (b == 0x81 || b == 0x82 || (b == 0x83 && second <= 0x96))) ++reading.kana;
    }
    at += cells.bytes;
  }
  return reading;
}
Encoding DetectWhole(const std::string &text) {
  if (Utf8BomBytes(text.data(), text.size()) != 0) return ENC_UTF8;
  FullReading utf8 = ReadWhole(ENC_UTF8, text), euc = ReadWhole(ENC_EUC_JP, text), sjis = ReadWhole(ENC_SJIS, text);
  if (utf8.longest >= 3 && utf8.invalid == 0) return ENC_UTF8;
  if (utf8.longest >= 3 && utf8.invalid * 8 < utf8.multi && utf8.invalid < euc.invalid && utf8.invalid < sjis.invalid)
    return ENC_UTF8;
  if (euc.invalid != sjis.invalid)
    return euc.invalid < sjis.invalid && euc.invalid * 8 < euc.multi ? ENC_EUC_JP : ENC_SJIS;
  if (euc.multi > 0 && euc.kana * 4 >= euc.multi && euc.kana > sjis.kana) return ENC_EUC_JP;
  return ENC_SJIS;
}

// Texts of one encoding with bytes of another mixed in at a rate, from a few
// bytes to a whole sample: the early stops give the full readings' answer.
TEST(EncodingDetection, EarlyStopsGiveTheAnswerOfTheWholeReadings) {
  const char *const pieces[][4] = {
      {"\x82\xA0\x82\xA2", "\x8A\xBF\x8E\x9A", "\xB1\xB2", "\x83\x41\x83\x94"},    // Shift-JIS
      {"\xA4\xA2\xA4\xA4", "\xB4\xC1\xBB\xFA", "\x8E\xB1", "\xA5\xA2\xA5\xF4"},    // EUC-JP
      {"\xE3\x81\x82", "\xE6\xBC\xA2\xE5\xAD\x97", "\xEF\xBD\xB1", "\xC3\xA9"},  // UTF-8
  };
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 600; ++round) {
    int main = round % 3, other = (round / 3) % 3;
    size_t size = (round % 7 == 0) ? 64 * 1024 + 100 : 1 + next() % 3000;
    unsigned rate = next() % 40;  // of 1000 pieces
    // Now and then stray bytes near the share that UTF-8 with a stray byte
    // or two may hold.
    unsigned stray = round % 5 == 0 ? 60 + next() % 120 : rate / 4;
    std::string text;
    while (text.size() < size) {
      unsigned pick = next();
      if (pick % 5 == 0) text += "ab\r\n";
      else if (pick % 1000 < rate) text += pieces[other][pick % 4];
      else if (pick % 997 < stray) text += static_cast<char>(0x80 + pick % 128);
      else text += pieces[main][pick % 4];
    }
    text.resize(size);
    std::string sample = text.substr(0, std::min(text.size(), DETECTION_SAMPLE_BYTES));
    ASSERT_EQ(DetectEncoding(text.data(), text.size()), DetectWhole(sample)) << round;
  }
}

TEST(EncodingDetection, ACharacterCutByTheSampleEndCountsForNothing) {
  for (Encoding e : {ENC_SJIS, ENC_EUC_JP, ENC_UTF8}) {
    std::string text = Repeat(In(e, PROSE), 2 * DETECTION_SAMPLE_BYTES);
    for (size_t cut = DETECTION_SAMPLE_BYTES - 3; cut <= DETECTION_SAMPLE_BYTES; ++cut)
      EXPECT_EQ(DetectEncoding(text.data(), cut), e) << EncodingName(e) << " " << cut;
  }
}

TEST(EncodingDetection, TheByteOrderMarkIsFoundOnlyAtTheStart) {
  EXPECT_EQ(Utf8BomBytes("\xEF\xBB\xBFx", 4), 3u);
  EXPECT_EQ(Utf8BomBytes("\xEF\xBB", 2), 0u);
  EXPECT_EQ(Utf8BomBytes("x\xEF\xBB\xBF", 4), 0u);
}

}  // namespace
