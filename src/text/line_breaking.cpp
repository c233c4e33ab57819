// The rules are tables of Shift-JIS codes: the full-width forms of the JIS
// rules (and the NEC quotation marks), their half-width kana forms, and the
// ASCII brackets and punctuation, which read the same in a Japanese line. A
// document in another encoding has its character at a break mapped to its
// Shift-JIS code: EUC-JP by the JIS row and cell, UTF-8 by the code points
// the table holds beside each code.
#include "text/line_breaking.h"

#include <cstdint>
#include <cstring>

#include "text/encoding.h"
#include "text/sjis.h"
#include "text/utf8.h"

namespace {

// A character the rules name: its Shift-JIS code and its code point, so a
// document of any encoding is looked up in the same rules.
struct RuleCharacter {
  unsigned short sjis;
  char32_t code_point;
};

// Double-byte characters no row may begin with.
constexpr RuleCharacter NO_START_CHARACTERS[] = {
    {0x8141, 0x3001}, {0x8142, 0x3002}, {0x8143, 0xFF0C}, {0x8144, 0xFF0E}, {0x8145, 0x30FB},  // 、。，．・
    {0x8146, 0xFF1A}, {0x8147, 0xFF1B}, {0x8148, 0xFF1F}, {0x8149, 0xFF01},                    // ：；？！
    {0x814A, 0x309B}, {0x814B, 0x309C}, {0x8152, 0x30FD}, {0x8153, 0x30FE},                    // ゛゜ヽヾ
    {0x8154, 0x309D}, {0x8155, 0x309E}, {0x8158, 0x3005}, {0x815B, 0x30FC},                    // ゝゞ々ー
    {0x815D, 0x2010}, {0x8160, 0xFF5E}, {0x8160, 0x301C},  // ‐～, the wave dash in either of its code points
    {0x8166, 0x2019}, {0x8168, 0x201D}, {0x816A, 0xFF09}, {0x816C, 0x3015},  // ’”）〕
    {0x816E, 0xFF3D}, {0x8170, 0xFF5D}, {0x8172, 0x3009}, {0x8174, 0x300B},  // ］｝〉》
    {0x8176, 0x300D}, {0x8178, 0x300F}, {0x817A, 0x3011}, {0x8781, 0x301F},  // 」』】〟
    {0x829F, 0x3041}, {0x82A1, 0x3043}, {0x82A3, 0x3045}, {0x82A5, 0x3047}, {0x82A7, 0x3049},  // ぁぃぅぇぉ
    {0x82C1, 0x3063}, {0x82E1, 0x3083}, {0x82E3, 0x3085}, {0x82E5, 0x3087}, {0x82EC, 0x308E},  // っゃゅょゎ
    {0x8340, 0x30A1}, {0x8342, 0x30A3}, {0x8344, 0x30A5}, {0x8346, 0x30A7}, {0x8348, 0x30A9},  // ァィゥェォ
    {0x8362, 0x30C3}, {0x8383, 0x30E3}, {0x8385, 0x30E5}, {0x8387, 0x30E7}, {0x838E, 0x30EE},  // ッャュョヮ
    {0x8395, 0x30F5}, {0x8396, 0x30F6},                                                        // ヵヶ
};
// Double-byte characters no row may end with.
constexpr RuleCharacter NO_END_CHARACTERS[] = {
    {0x8165, 0x2018}, {0x8167, 0x201C}, {0x8169, 0xFF08}, {0x816B, 0x3014},  // ‘“（〔
    {0x816D, 0xFF3B}, {0x816F, 0xFF5B}, {0x8171, 0x3008}, {0x8173, 0x300A},  // ［｛〈《
    {0x8175, 0x300C}, {0x8177, 0x300E}, {0x8179, 0x3010}, {0x8780, 0x301D},  // 「『【〝
};
constexpr size_t NO_START_COUNT = sizeof NO_START_CHARACTERS / sizeof NO_START_CHARACTERS[0];
constexpr size_t NO_END_COUNT = sizeof NO_END_CHARACTERS / sizeof NO_END_CHARACTERS[0];

// The codes all lie in the lead bytes 0x81 to 0x87: one bit per trail byte
// for each, built once, so a row's test is a lookup.
struct CodeTable {
  unsigned long long bits[7][4];  // lead 0x81 + i, trail bit (trail - 0x40)
  constexpr CodeTable(const RuleCharacter *characters, size_t count) : bits{} {
    for (size_t i = 0; i < count; ++i) {
      unsigned lead = characters[i].sjis >> 8, trail = (characters[i].sjis & 0xFF) - 0x40;
      bits[lead - 0x81][trail / 64] |= 1ULL << (trail % 64);
    }
  }
  constexpr bool Has(unsigned code) const {
    unsigned lead = code >> 8, trail = code & 0xFF;
    if (lead < 0x81 || lead > 0x87 || trail < 0x40) return false;
    unsigned t = trail - 0x40u;
    return (bits[lead - 0x81][t / 64] >> (t % 64)) & 1;
  }
};
constexpr CodeTable NO_START(NO_START_CHARACTERS, NO_START_COUNT);
constexpr CodeTable NO_END(NO_END_CHARACTERS, NO_END_COUNT);
static_assert(!NO_START.Has(0x8140), "the ideographic space may begin a row");

// The same characters by code point, sorted, for a UTF-8 document to find
// its character's Shift-JIS code by halving.
struct CodePointTable {
  RuleCharacter sorted[NO_START_COUNT + NO_END_COUNT];
  constexpr CodePointTable() : sorted{} {
    size_t count = 0;
    for (const RuleCharacter &c : NO_START_CHARACTERS) Insert(c, count++);
    for (const RuleCharacter &c : NO_END_CHARACTERS) Insert(c, count++);
  }
  constexpr void Insert(RuleCharacter c, size_t count) {
    size_t at = count;
    for (; at > 0 && sorted[at - 1].code_point > c.code_point; --at) sorted[at] = sorted[at - 1];
    sorted[at] = c;
  }
  unsigned SjisCode(uint32_t code_point) const {
    size_t low = 0, high = sizeof sorted / sizeof sorted[0];
    while (low < high) {
      size_t middle = (low + high) / 2;
      if (sorted[middle].code_point < code_point)
        low = middle + 1;
      else
        high = middle;
    }
    return low < sizeof sorted / sizeof sorted[0] && sorted[low].code_point == code_point ? sorted[low].sjis : 0;
  }
};
constexpr CodePointTable BY_CODE_POINT;

// A code that names no character of the rules (nor any single byte).
constexpr unsigned NO_CODE = 0;

// JIS X 0208 row and cell (0x21 to 0x7E each) as Shift-JIS's two bytes.
constexpr unsigned JisToSjis(unsigned row, unsigned cell) {
  unsigned lead = ((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0);
  unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
  return lead << 8 | trail;
}
static_assert(JisToSjis(0x21, 0x22) == 0x8141 && JisToSjis(0x24, 0x21) == 0x829F && JisToSjis(0x2D, 0x60) == 0x8780,
              "、ぁ〝");

// The character at `at` as the rules' tables name it: a double-byte
// character by its Shift-JIS code, a single byte or half-width kana by its
// Shift-JIS byte, and NO_CODE for an ill-formed byte or a character with no
// place in the rules.
unsigned SjisCodeAt(const char *at) {
  const unsigned char *b = reinterpret_cast<const unsigned char *>(at);
  if (b[0] < 0x80) return b[0];
  Encoding encoding = DocumentEncoding();
  if (encoding == ENC_SJIS) return CharacterBytes(at) == 2 ? (b[0] << 8 | b[1]) : b[0];
  TextCharacter character = CharacterAt(encoding, at, strnlen(at, 4), 0);
  if (!character.valid) return NO_CODE;
  if (encoding == ENC_EUC_JP) {
    if (character.bytes != 2) return NO_CODE;                  // JIS X 0212 has none of them
    if (b[0] == 0x8E) return b[1];                             // half-width kana
    return JisToSjis(b[0] - 0x80u, b[1] - 0x80u);
  }
  uint32_t code_point = 0;
  DecodeUtf8(b, character.bytes, &code_point);
  if (code_point >= 0xFF61 && code_point <= 0xFF9F) return 0xA1 + (code_point - 0xFF61);  // half-width kana
  return BY_CODE_POINT.SjisCode(code_point);
}

}  // namespace

bool NoRowStart(const char *at) {
  unsigned code = SjisCodeAt(at);
  if (code > 0xFF) return NO_START.Has(code);
  switch (code) {
    case ')': case ']': case '}': case ',': case '.': case ':': case ';': case '!': case '?':
    case 0xA1: case 0xA3: case 0xA4: case 0xA5: case 0xB0: case 0xDE: case 0xDF:  // ｡｣､･ｰﾞﾟ
      return true;
    default:
      return code >= 0xA7 && code <= 0xAF;  // ｧｨｩｪｫｬｭｮｯ
  }
}

bool NoRowEnd(const char *at) {
  unsigned code = SjisCodeAt(at);
  if (code > 0xFF) return NO_END.Has(code);
  return code == '(' || code == '[' || code == '{' || code == 0xA2;  // ｢
}

size_t RowEnd(const char *text, size_t length, size_t start, size_t width) {
  // Where the row is full: each row of a wrapped window is measured here,
  // so the rules are looked at only where the break falls.
  size_t at = start, used = 0;
  const char *before = nullptr;
  while (at < length) {
    CharacterCell cell = CellAt(text + at);
    if (at + cell.bytes > length) cell = CharacterCell{1, 1};  // a lead byte cut by the length
    if (used + cell.columns > width && at > start) break;
    used += cell.columns;
    before = text + at;
    at += cell.bytes;
  }
  if (at >= length) return length;
  if (!NoRowStart(text + at) && !NoRowEnd(before)) return at;
  // The last break before it that the rules allow: one between `before` and
  // the character at `next` where neither rule forbids it. Where there is
  // none, the row breaks where it is full.
  size_t full = at, allowed = start;
  before = nullptr;
  for (size_t next = start; next < full; next += CellAt(text + next).bytes) {
    if (before != nullptr && !NoRowStart(text + next) && !NoRowEnd(before)) allowed = next;
    before = text + next;
  }
  return allowed > start ? allowed : full;
}
