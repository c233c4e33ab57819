// The rules are tables of Shift-JIS codes: the full-width forms of the JIS
// rules (and the NEC quotation marks), their half-width kana forms, and the
// ASCII brackets and punctuation, which read the same in a Japanese line.
#include "text/line_breaking.h"

#include "text/sjis.h"

namespace {

// Double-byte characters no row may begin with.
constexpr unsigned short NO_START_CODES[] = {
    0x8141, 0x8142, 0x8143, 0x8144, 0x8145, 0x8146, 0x8147, 0x8148, 0x8149,  // 、。，．・：；？！
    0x814A, 0x814B, 0x8152, 0x8153, 0x8154, 0x8155, 0x8158, 0x815B,          // ゛゜ヽヾゝゞ々ー
    0x815D, 0x8160,                                                          // ‐～
    0x8166, 0x8168, 0x816A, 0x816C, 0x816E, 0x8170, 0x8172, 0x8174,          // ’”）〕］｝〉》
    0x8176, 0x8178, 0x817A, 0x8782,                                          // 」』】〟
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC,  // ぁぃぅぇぉっゃゅょゎ
    0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E,  // ァィゥェォッャュョヮ
    0x8395, 0x8396,                                                                  // ヵヶ
};
// Double-byte characters no row may end with.
constexpr unsigned short NO_END_CODES[] = {
    0x8165, 0x8167, 0x8169, 0x816B, 0x816D, 0x816F, 0x8171, 0x8173, 0x8175, 0x8177, 0x8179,  // ‘“（〔［｛〈《「『【
    0x8780,                                                                                  // 〝
};

// The codes all lie in the lead bytes 0x81 to 0x87: one bit per trail byte
// for each, built once, so a row's test is a lookup.
struct CodeTable {
  unsigned long long bits[7][4];  // lead 0x81 + i, trail bit (trail - 0x40)
  constexpr CodeTable(const unsigned short *codes, size_t count) : bits{} {
    for (size_t i = 0; i < count; ++i) {
      unsigned lead = codes[i] >> 8, trail = (codes[i] & 0xFF) - 0x40;
      bits[lead - 0x81][trail / 64] |= 1ULL << (trail % 64);
    }
  }
  constexpr bool Has(unsigned char lead, unsigned char trail) const {
    if (lead < 0x81 || lead > 0x87 || trail < 0x40) return false;
    unsigned t = trail - 0x40u;
    return (bits[lead - 0x81][t / 64] >> (t % 64)) & 1;
  }
};
constexpr CodeTable NO_START(NO_START_CODES, sizeof NO_START_CODES / sizeof NO_START_CODES[0]);
constexpr CodeTable NO_END(NO_END_CODES, sizeof NO_END_CODES / sizeof NO_END_CODES[0]);
static_assert(!NO_START.Has(0x81, 0x40), "the ideographic space may begin a row");

}  // namespace

bool NoRowStart(const char *at) {
  unsigned char b = static_cast<unsigned char>(at[0]);
  if (CharacterBytes(at) == 2) return NO_START.Has(b, static_cast<unsigned char>(at[1]));
  switch (b) {
    case ')': case ']': case '}': case ',': case '.': case ':': case ';': case '!': case '?':
    case 0xA1: case 0xA3: case 0xA4: case 0xA5: case 0xB0: case 0xDE: case 0xDF:  // ｡｣､･ｰﾞﾟ
      return true;
    default:
      return b >= 0xA7 && b <= 0xAF;  // ｧｨｩｪｫｬｭｮｯ
  }
}

bool NoRowEnd(const char *at) {
  unsigned char b = static_cast<unsigned char>(at[0]);
  if (CharacterBytes(at) == 2) return NO_END.Has(b, static_cast<unsigned char>(at[1]));
  return b == '(' || b == '[' || b == '{' || b == 0xA2;  // ｢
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
