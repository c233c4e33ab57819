#include "text/encoding.h"

#include "text/sjis.h"

#include <cstdint>

namespace {

inline unsigned char At(const char *text, size_t at) { return static_cast<unsigned char>(text[at]); }

inline bool IsEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// Shift-JIS: a lead byte with a trail byte, or one byte; 0x80, 0xA0 and
// 0xFD to 0xFF begin no character.
inline CharacterCells SjisCells(const char *text, size_t length, size_t at) {
  unsigned char b = At(text, at);
  if (b < 0x80 || IsKanaByte(b)) return {1, 1, true};
  if (IsLeadByte(b) && at + 1 < length && IsTrailByte(At(text, at + 1))) return {2, 2, true};
  return {1, 1, false};
}

inline CharacterCells EucCells(const char *text, size_t length, size_t at) {
  unsigned char b = At(text, at);
  if (b < 0x80) return {1, 1, true};
  size_t left = length - at;
  if (IsEucByte(b)) {
    if (left >= 2 && IsEucByte(At(text, at + 1))) return {2, 2, true};
  } else if (b == 0x8E) {
    unsigned char kana = left >= 2 ? At(text, at + 1) : 0;
    if (kana >= 0xA1 && kana <= 0xDF) return {2, 1, true};
  } else if (b == 0x8F) {
    if (left >= 3 && IsEucByte(At(text, at + 1)) && IsEucByte(At(text, at + 2))) return {3, 2, true};
  }
  return {1, 1, false};
}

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
      return SjisCells(text, length, at);
    case ENC_EUC_JP:
      return EucCells(text, length, at);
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

namespace {

// One reading of the sample: how many characters came out ill-formed, how
// many of more than one byte, and how many of those look like the text of a
// Japanese document (kana and punctuation).
struct Reading {
  size_t invalid = 0;
  size_t multi = 0;
  size_t kana = 0;
  size_t longest = 1;  // the most bytes of one character
};

// The bytes of the character at `at` (not ASCII) and whether it is well
// formed, as CharacterCellsAt gives them, without its columns: the reading
// of the sample is made at every open, before the first screen, and the
// columns of a UTF-8 character cost a search of the width table.
template <Encoding encoding>
inline CharacterCells BytesAt(const char *text, size_t length, size_t at) {
  if (encoding == ENC_SJIS) return SjisCells(text, length, at);
  if (encoding == ENC_EUC_JP) return EucCells(text, length, at);
  // Most high bytes of a document in another encoding begin no sequence, or
  // one whose next byte continues none: ill-formed without a decode.
  size_t wanted = static_cast<size_t>(Utf8SequenceLength(At(text, at)));
  if (wanted == 0) return {1, 1, false};
  if (at + wanted <= length)
    for (size_t i = 1; i < wanted; ++i)
      if (!IsUtf8Continuation(At(text, at + i))) return {1, 1, false};
  uint32_t code = 0;
  size_t bytes = DecodeUtf8(reinterpret_cast<const unsigned char *>(text) + at, length - at, &code);
  if (bytes == 0) return {1, 1, false};
  return {static_cast<uint8_t>(bytes), 1, true};
}

// A character that the sample's end cuts counts for nothing: the sample is
// mostly the first part of a longer document.
// A reading may stop early where the rest of it could change nothing that
// DetectEncoding decides from it: `hopeless`, once it can no longer pass as
// UTF-8 with a stray byte or two (its ill-formed characters an eighth of the
// multi-byte ones it has and could still meet); `above`, once it has more
// ill-formed characters than that (the Shift-JIS reading's, which the
// EUC-JP reading must not pass).
template <Encoding encoding>
Reading ReadAs(const char *text, size_t length, bool hopeless = false, size_t above = SIZE_MAX) {
  Reading reading;
  for (size_t at = 0; at < length;) {
    if (reading.invalid > above) return reading;
    if (hopeless && reading.invalid > 0 && (at & 255) == 0 &&
        reading.invalid * 8 >= reading.multi + (length - at) / 2 + 1) {
      reading.multi = 0;
      return reading;
    }
    unsigned char b = At(text, at);
    if (b < 0x80) {
      ++at;
      continue;
    }
    CharacterCells cells = BytesAt<encoding>(text, length, at);
    if (!cells.valid) {
      size_t wanted = encoding == ENC_UTF8 ? static_cast<size_t>(Utf8SequenceLength(b))
                      : encoding == ENC_EUC_JP ? (b == 0x8F ? 3 : 2)
                                               : 2;
      if (length - at < wanted && IsMultiByteLead(encoding, b)) {
        // A cut character is valid so far when each byte before the end
        // could continue it.
        bool could = true;
        for (size_t i = at + 1; i < length; ++i) {
          unsigned char next = At(text, i);
          if (encoding == ENC_UTF8 ? !IsUtf8Continuation(next)
              : encoding == ENC_EUC_JP ? !IsEucByte(next)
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
      unsigned char second = At(text, at + 1);
      if (encoding == ENC_EUC_JP && ((b >= 0xA1 && b <= 0xA5) || b == 0x8E)) ++reading.kana;
      if (encoding == ENC_SJIS && (b == 0x81 || b == 0x82 || (b == 0x83 && second <= 0x96))) ++reading.kana;
    }
    at += cells.bytes;
  }
  return reading;
}

}  // namespace

Encoding DetectEncoding(const char *sample, size_t length) {
  if (Utf8BomBytes(sample, length) != 0) return ENC_UTF8;
  if (length > DETECTION_SAMPLE_BYTES) length = DETECTION_SAMPLE_BYTES;
  // Of the Shift-JIS reading only its ill-formed characters are wanted but
  // where the EUC-JP reading ties with it, and those are counted 64 bytes at
  // a time: this reading alone goes through the whole sample of a document
  // in Shift-JIS. Taken first, it bounds the others: UTF-8 that reads no
  // better than Shift-JIS (nor cleanly) can pass no more.
  size_t sjis_invalid = CountInvalidCharacters(sample, length);
  Reading utf8 = ReadAs<ENC_UTF8>(sample, length, true, sjis_invalid > 0 ? sjis_invalid - 1 : 0);
  if (utf8.longest >= 3 && utf8.invalid == 0) return ENC_UTF8;
  Reading euc = ReadAs<ENC_EUC_JP>(sample, length, false, sjis_invalid);
  // UTF-8 with a stray byte or two still reads far better as UTF-8 than a
  // document in either of the others would.
  if (utf8.longest >= 3 && utf8.invalid * 8 < utf8.multi && utf8.invalid < euc.invalid &&
      utf8.invalid < sjis_invalid)
    return ENC_UTF8;
  // EUC-JP only when it reads the sample nearly cleanly: bytes that are
  // ill-formed in every reading stay with the old one.
  if (euc.invalid != sjis_invalid)
    return euc.invalid < sjis_invalid && euc.invalid * 8 < euc.multi ? ENC_EUC_JP : ENC_SJIS;
  if (euc.multi > 0 && euc.kana * 4 >= euc.multi && euc.kana > ReadAs<ENC_SJIS>(sample, length).kana)
    return ENC_EUC_JP;
  return ENC_SJIS;
}
