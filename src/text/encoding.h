// The three encodings a document may be in, and the character rules that
// differ between them: where a character ends and whether it is well formed,
// how many columns it takes, which bytes begin a character of more than one
// byte, the encodings' names, and the guess of a document's encoding from
// its first bytes. Every layer that walks a document's text by characters
// asks here; text/sjis.h keeps the Shift-JIS rules these build on.
//
// In all three, the bytes 0x00 to 0x7F outside a character are ASCII, so the
// mark-up is found alike; only in Shift-JIS may a character's second byte be
// an ASCII byte (0x40 to 0x7E), so only there must a walk step over whole
// characters to see the mark-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/byte_classes.h"
#include "text/east_asian_width.h"
#include "text/utf8.h"

enum Encoding : uint8_t {
  ENC_SJIS,    // Shift-JIS as code page 932 has it
  ENC_EUC_JP,  // EUC-JP, JIS X 0208 in two bytes, half-width kana after SS2,
               // JIS X 0212 in three bytes after SS3
  ENC_UTF8,
};
constexpr int ENCODING_COUNT = 3;

// ---- Characters ----

// A character of a text: its bytes (at least one while the text lasts) and
// whether they are a well-formed character of the encoding. A byte that
// begins no character, or a lead byte whose following bytes are missing or
// wrong, is one ill-formed byte on its own, so a walk never loses its step.
struct TextCharacter {
  uint8_t bytes;
  bool valid;
};

// The character that begins at byte `at` of a text of `length` bytes
// (bytes 0 at or past the end).
TextCharacter CharacterAt(Encoding encoding, const char *text, size_t length, size_t at);

// The columns the character at `at` takes on the screen (0 at or past the
// end). Shift-JIS and EUC-JP: two for a double-byte character (EUC-JP's
// three-byte ones too), one for half-width kana and single bytes. UTF-8: the
// character's East Asian width, wide and full-width two, marks none, the
// ambiguous ones `ambiguous_columns` (1 or 2), the rest one. An ill-formed
// byte takes one column, shown as one marked cell.
int CharacterColumns(Encoding encoding, const char *text, size_t length, size_t at, int ambiguous_columns);

// Both at once, for the walks that need both.
struct CharacterCells {
  uint8_t bytes;
  uint8_t columns;
  bool valid;
};
CharacterCells CharacterCellsOf(Encoding encoding, const char *text, size_t length, size_t at,
                                int ambiguous_columns);
// Every walk over a row's characters asks for each one: ASCII, EUC-JP's
// two-byte characters and UTF-8's kana and common ideographs (most of a
// Japanese text) are told here without a call.
inline CharacterCells CharacterCellsAt(Encoding encoding, const char *text, size_t length, size_t at,
                                       int ambiguous_columns) {
  if (at < length) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) return {1, 1, true};
    if (encoding == ENC_UTF8 && (b & 0xF0) == 0xE0 && length - at >= 3) {
      unsigned c1 = static_cast<unsigned char>(text[at + 1]), c2 = static_cast<unsigned char>(text[at + 2]);
      if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
        uint32_t code = (static_cast<uint32_t>(b & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
        if ((code >= 0x4E00 && code <= 0x9FFF) || (code >= 0x3041 && code <= 0x3096) ||
            (code >= 0x30A1 && code <= 0x30FA))
          return {3, 2, true};
      }
    } else if (encoding == ENC_EUC_JP && b >= 0xA1 && b <= 0xFE && length - at >= 2) {
      unsigned char next = static_cast<unsigned char>(text[at + 1]);
      if (next >= 0xA1 && next <= 0xFE) return {2, 2, true};
    }
  }
  return CharacterCellsOf(encoding, text, length, at, ambiguous_columns);
}

// The two double-byte encodings' characters, which a walk may take inline.

// A byte of a two- or three-byte EUC-JP character (after SS2 and SS3 too).
inline bool IsEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }
// Shift-JIS: a lead byte with a trail byte, or one byte; 0x80, 0xA0 and
// 0xFD to 0xFF begin no character.
inline CharacterCells SjisCellsAt(const char *text, size_t length, size_t at) {
  unsigned char b = static_cast<unsigned char>(text[at]);
  if (b < 0x80 || IsKanaByte(b)) return {1, 1, true};
  if (IsLeadByte(b) && at + 1 < length && IsTrailByte(static_cast<unsigned char>(text[at + 1]))) return {2, 2, true};
  return {1, 1, false};
}

// EUC-JP: two bytes of 0xA1 to 0xFE, half-width kana after SS2 (0x8E), three
// bytes after SS3 (0x8F), or one byte.
inline CharacterCells EucCellsAt(const char *text, size_t length, size_t at) {
  unsigned char b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {1, 1, true};
  size_t left = length - at;
  if (IsEucByte(b)) {
    if (left >= 2 && IsEucByte(static_cast<unsigned char>(text[at + 1]))) return {2, 2, true};
  } else if (b == 0x8E) {
    unsigned char kana = left >= 2 ? static_cast<unsigned char>(text[at + 1]) : 0;
    if (kana >= 0xA1 && kana <= 0xDF) return {2, 1, true};
  } else if (b == 0x8F) {
    if (left >= 3 && IsEucByte(static_cast<unsigned char>(text[at + 1])) &&
        IsEucByte(static_cast<unsigned char>(text[at + 2])))
      return {3, 2, true};
  }
  return {1, 1, false};
}

// The columns of `count` bytes of text from its start, and the bytes from
// the start that fill at most `columns` columns without cutting a character
// (a character that would pass the limit is left out).
size_t TextColumnsIn(Encoding encoding, const char *text, size_t count, int ambiguous_columns);
size_t TextBytesWithin(Encoding encoding, const char *text, size_t count, size_t columns, int ambiguous_columns);

// The same for a zero-terminated text, in one walk that stops at the limit
// or the terminator: the bytes, and in `*used` the columns they take.
size_t TextBytesFitting(Encoding encoding, const char *text, size_t columns, int ambiguous_columns, size_t *used);

// The first byte of the text that begins no well-formed character of the
// encoding, walking from the text's start character by character, or
// `length` when every byte is part of one. A character cut by the text's end
// is ill-formed. Zero bytes are well-formed here. Shift-JIS is walked a
// character at a time; FirstInvalidByte (text/sjis.h) finds the same byte
// 64 bytes at a time.
size_t FirstIllFormedByte(Encoding encoding, const char *text, size_t length);

// True when the byte, where a character begins, starts a character of more
// than one byte: the bytes after it belong to that character and are never
// folded or taken for mark-up.
inline bool IsMultiByteLead(Encoding encoding, unsigned char b) {
  switch (encoding) {
    case ENC_SJIS:
      return IsLeadByte(b);
    case ENC_EUC_JP:
      return b == 0x8E || b == 0x8F || IsEucByte(b);
    case ENC_UTF8:
      return b >= 0xC2 && b <= 0xF4;
  }
  return false;
}

// True when every character of a text is a single byte wherever it begins a
// character, so the encoding's walk may step byte by byte over it when no
// byte of it is 0x80 or above: all but Shift-JIS, whose second bytes may be
// ASCII.
inline bool AsciiNeverInsideCharacter(Encoding encoding) { return encoding != ENC_SJIS; }

// True when the byte begins a character wherever a walk of a text by
// characters meets it, so no walk is needed to know: an ASCII byte outside
// Shift-JIS, and in UTF-8 every byte but a continuation byte (the later
// bytes of a character are continuation bytes, and an ill-formed byte is a
// character of its own).
inline bool AlwaysBeginsCharacter(Encoding encoding, unsigned char b) {
  if (encoding == ENC_UTF8) return !IsUtf8Continuation(b);
  return b < 0x80 && AsciiNeverInsideCharacter(encoding);
}

// ---- The document's encoding ----

// The rules that walk a document's text without being told its encoding
// (columns, character steps, mark-up leads: text/sjis.h) follow the
// encoding of the document open, fixed once when it opens, and the width
// the terminal gives characters of ambiguous width (1 or 2). Until a
// document says otherwise, Shift-JIS and 1.
inline Encoding document_encoding = ENC_SJIS;
inline int ambiguous_columns_setting = 1;
inline Encoding DocumentEncoding() { return document_encoding; }
inline void SetDocumentEncoding(Encoding encoding) { document_encoding = encoding; }
inline int AmbiguousColumns() { return ambiguous_columns_setting; }
inline void SetAmbiguousColumns(int columns) { ambiguous_columns_setting = columns == 2 ? 2 : 1; }

// A lead byte whose next byte the mark-up walk must step over: Shift-JIS's
// lead set in a Shift-JIS document, and no byte in the others, where no
// ASCII byte is ever inside a character.
inline bool IsMarkupLead(unsigned char b) { return document_encoding == ENC_SJIS && IsLeadByte(b); }

// ---- Names ----

// The names used in settings, options and the title line: "sjis",
// "euc-jp", "utf-8".
const char *EncodingName(Encoding encoding);
// The name messages show to a reader: "Shift-JIS", "EUC-JP", "UTF-8".
const char *EncodingTitle(Encoding encoding);
// The name the host's converter (iconv) knows it by: "CP932", "EUC-JP-MS",
// "UTF-8".
const char *EncodingConverterName(Encoding encoding);
// Reads an encoding's name without regard to case, "-" and "_": the names
// above and the usual others ("shift-jis", "shift_jis", "cp932", "eucjp",
// "utf8"). False, with `*encoding` untouched, for any other text.
bool ParseEncodingName(const char *name, Encoding *encoding);

// ---- Detection ----

// The UTF-8 byte-order mark, which a document may begin with and which is
// no part of its first line.
constexpr unsigned char UTF8_BOM[] = {0xEF, 0xBB, 0xBF};
constexpr size_t UTF8_BOM_BYTES = sizeof UTF8_BOM;
// The bytes of the byte-order mark at the start of a text (0 or 3).
inline size_t Utf8BomBytes(const char *text, size_t length) {
  return length >= UTF8_BOM_BYTES && static_cast<unsigned char>(text[0]) == UTF8_BOM[0] &&
                 static_cast<unsigned char>(text[1]) == UTF8_BOM[1] &&
                 static_cast<unsigned char>(text[2]) == UTF8_BOM[2]
             ? UTF8_BOM_BYTES
             : 0;
}

// The detection reads no more than this many of a document's first bytes.
constexpr size_t DETECTION_SAMPLE_BYTES = 64 * 1024;

