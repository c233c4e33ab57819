#include "text/encoding.h"

#include <cstdint>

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

CharacterCells CharacterCellsAt(Encoding encoding, const char *text, size_t length, size_t at,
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

