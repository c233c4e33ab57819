#include "text/encoding.h"

#include <cstdint>
#include <cstring>

namespace {

inline unsigned char At(const char *text, size_t at) { return static_cast<unsigned char>(text[at]); }

inline CharacterCells Utf8Cells(const char *text, size_t length, size_t at, int ambiguous_columns) {
  unsigned char b = At(text, at);
  if (b < 0x80) return {1, 1, true};
  uint32_t code = 0;
  size_t bytes = DecodeUtf8(reinterpret_cast<const unsigned char *>(text) + at, length - at, &code);
  if (bytes == 0) return {1, 1, false};
  return {static_cast<uint8_t>(bytes), static_cast<uint8_t>(CodePointColumns(code, ambiguous_columns)), true};
}

}  // namespace

CharacterCells CharacterCellsOf(Encoding encoding, const char *text, size_t length, size_t at,
                                int ambiguous_columns) {
  if (at >= length) return {0, 0, true};
  switch (encoding) {
    case ENC_SJIS:
      return SjisCellsAt(text, length, at);
    case ENC_EUC_JP:
      return EucCellsAt(text, length, at);
    case ENC_UTF8:
      return Utf8Cells(text, length, at, ambiguous_columns);
  }
  return {1, 1, false};
}

TextCharacter CharacterAt(Encoding encoding, const char *text, size_t length, size_t at) {
  CharacterCells cells = CharacterCellsAt(encoding, text, length, at, 1);
  return {cells.bytes, cells.valid};
}

int CharacterColumns(Encoding encoding, const char *text, size_t length, size_t at, int ambiguous_columns) {
  return CharacterCellsAt(encoding, text, length, at, ambiguous_columns).columns;
}

size_t TextColumnsIn(Encoding encoding, const char *text, size_t count, int ambiguous_columns) {
  // Shift-JIS keeps a column to each byte.
  if (encoding == ENC_SJIS) return count;
  size_t columns = 0;
  for (size_t at = 0; at < count;) {
    CharacterCells cells = CharacterCellsAt(encoding, text, count, at, ambiguous_columns);
    columns += cells.columns;
    at += cells.bytes;
  }
  return columns;
}

size_t TextBytesWithin(Encoding encoding, const char *text, size_t count, size_t columns, int ambiguous_columns) {
  size_t at = 0, used = 0;
  while (at < count) {
    CharacterCells cells = CharacterCellsAt(encoding, text, count, at, ambiguous_columns);
    if (used + cells.columns > columns) break;
    used += cells.columns;
    at += cells.bytes;
  }
  return at;
}

size_t TextBytesFitting(Encoding encoding, const char *text, size_t columns, int ambiguous_columns, size_t *used) {
  // No character reads past a zero byte, which continues none: the walk
  // may take the rest of the text as long.
  const size_t unbounded = static_cast<size_t>(-1) / 2;
  size_t at = 0, taken = 0;
  while (text[at] != '\0') {
    CharacterCells cells = CharacterCellsAt(encoding, text + at, unbounded, 0, ambiguous_columns);
    if (taken + cells.columns > columns) break;
    taken += cells.columns;
    at += cells.bytes;
  }
  *used = taken;
  return at;
}

namespace {

// The bytes before the first one of 0x80 or above in the eight from `at`
// (8 when there is none).
inline size_t AsciiBytesOfWord(const unsigned char *bytes, size_t at) {
  uint64_t word;
  std::memcpy(&word, bytes + at, 8);
  uint64_t high = word & 0x8080808080808080ULL;
  return high == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(high)) / 8;
}

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The ASCII bytes from `at` on: eight at a time while they last.
inline size_t PastAscii(const unsigned char *bytes, size_t at, size_t length) {
  while (at + 8 <= length) {
    size_t ascii = AsciiBytesOfWord(bytes, at);
    at += ascii;
    if (ascii < 8) return at;
  }
  while (at < length && bytes[at] < 0x80) ++at;
  return at;
}

// The rules of DecodeUtf8 written out per lead byte, with the second byte's
// range narrowed where the lead alone would allow an overlong form, a
// surrogate or a value past U+10FFFF: the check walks every byte of a
// document, most of them in characters of three bytes, whose common leads
// (all but 0xE0 and 0xED) need only their two continuation bytes tested.
size_t FirstIllFormedUtf8(const unsigned char *bytes, size_t length) {
  size_t at = 0;
  while (at < length) {
    unsigned char b = bytes[at];
    if (b < 0x80) {
      at = PastAscii(bytes, at + 1, length);
      continue;
    }
    size_t left = length - at;
    if (b >= 0xE0 && b <= 0xEF) {
      if (left < 3 || !IsContinuation(bytes[at + 2])) return at;
      unsigned char second = bytes[at + 1];
      unsigned char low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
      if (second < low || second > high) return at;
      at += 3;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (left < 2 || !IsContinuation(bytes[at + 1])) return at;
      at += 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      unsigned char low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
      if (left < 4 || bytes[at + 1] < low || bytes[at + 1] > high || !IsContinuation(bytes[at + 2]) ||
          !IsContinuation(bytes[at + 3]))
        return at;
      at += 4;
    } else {
      return at;
    }
  }
  return length;
}

// Eight bytes that are all of 0xA1 to 0xFE: from a character's start, four
// whole characters of JIS X 0208. Of each byte's low seven bits, 0x21 or
// more carries into bit 7 when 0x5F is added, and 0x7F alone when 1 is.
inline bool AllEucPairBytes(const unsigned char *bytes, size_t at) {
  const uint64_t high = 0x8080808080808080ULL;
  uint64_t word;
  std::memcpy(&word, bytes + at, 8);
  uint64_t low = word & ~high;
  return (word & high) == high && ((low + 0x5F5F5F5F5F5F5F5FULL) & high) == high &&
         ((low + 0x0101010101010101ULL) & high) == 0;
}

size_t FirstIllFormedEuc(const unsigned char *bytes, size_t length) {
  size_t at = 0;
  while (at < length) {
    unsigned char b = bytes[at];
    if (b < 0x80) {
      at = PastAscii(bytes, at + 1, length);
      continue;
    }
    while (at + 8 <= length && AllEucPairBytes(bytes, at)) at += 8;
    if (at == length) break;
    b = bytes[at];
    size_t left = length - at;
    if (b < 0x80) continue;
    if (IsEucByte(b)) {
      if (left < 2 || !IsEucByte(bytes[at + 1])) return at;
      at += 2;
    } else if (b == 0x8E) {
      if (left < 2 || bytes[at + 1] < 0xA1 || bytes[at + 1] > 0xDF) return at;
      at += 2;
    } else if (b == 0x8F) {
      if (left < 3 || !IsEucByte(bytes[at + 1]) || !IsEucByte(bytes[at + 2])) return at;
      at += 3;
    } else {
      return at;
    }
  }
  return length;
}

}  // namespace

size_t FirstIllFormedByte(Encoding encoding, const char *text, size_t length) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  switch (encoding) {
    case ENC_SJIS:
      for (size_t at = 0; at < length;) {
        CharacterCells cells = SjisCellsAt(text, length, at);
        if (!cells.valid) return at;
        at += cells.bytes;
      }
      return length;
    case ENC_EUC_JP:
      return FirstIllFormedEuc(bytes, length);
    case ENC_UTF8:
      return FirstIllFormedUtf8(bytes, length);
  }
  return length;
}

const char *EncodingName(Encoding encoding) {
  switch (encoding) {
    case ENC_SJIS:
      return "sjis";
    case ENC_EUC_JP:
      return "euc-jp";
    case ENC_UTF8:
      return "utf-8";
  }
  return "sjis";
}

const char *EncodingTitle(Encoding encoding) {
  switch (encoding) {
    case ENC_SJIS:
      return "Shift-JIS";
    case ENC_EUC_JP:
      return "EUC-JP";
    case ENC_UTF8:
      return "UTF-8";
  }
  return "Shift-JIS";
}

const char *EncodingConverterName(Encoding encoding) {
  switch (encoding) {
    case ENC_SJIS:
      return "CP932";
    case ENC_EUC_JP:
      // The same vendor rows as code page 932, so that text converted from
      // one to the other through UTF-8 keeps its characters.
      return "EUC-JP-MS";
    case ENC_UTF8:
      return "UTF-8";
  }
  return "CP932";
}

bool ParseEncodingName(const char *name, Encoding *encoding) {
  // Compared with case folded and "-", "_" left out.
  char folded[16];
  size_t length = 0;
  for (const char *p = name; *p != '\0'; ++p) {
    char c = *p;
    if (c == '-' || c == '_') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (length + 1 >= sizeof folded) return false;
    folded[length++] = c;
  }
  folded[length] = '\0';
  static const struct {
    const char *name;
    Encoding encoding;
  } NAMES[] = {
      {"sjis", ENC_SJIS},     {"shiftjis", ENC_SJIS}, {"cp932", ENC_SJIS},   {"windows31j", ENC_SJIS},
      {"mskanji", ENC_SJIS},  {"eucjp", ENC_EUC_JP},  {"eucjpms", ENC_EUC_JP}, {"ujis", ENC_EUC_JP},
      {"utf8", ENC_UTF8},
  };
  for (const auto &entry : NAMES) {
    const char *a = entry.name, *b = folded;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == '\0' && *b == '\0') {
      *encoding = entry.encoding;
      return true;
    }
  }
  return false;
}

