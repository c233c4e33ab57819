// The encoding's detection: the sample read as each encoding, each reading
// stopped once the rest of it could change nothing that the answer is made
// of.
#include "text/encoding_detection.h"

#include <cstdint>

#include "text/sjis.h"
#include "text/utf8.h"

namespace {

inline unsigned char At(const char *text, size_t at) { return static_cast<unsigned char>(text[at]); }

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
  if (encoding == ENC_SJIS) return SjisCellsAt(text, length, at);
  if (encoding == ENC_EUC_JP) return EucCellsAt(text, length, at);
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

// Whether the sample is well formed in the encoding, walked character by
// character as ReadAs walks it but with the whole-character test of the
// check (far quicker than a reading's decode of each one): to its end, or to
// a character that its end cuts and that each byte before the end could
// continue (which ReadAs counts for nothing). `whole` gets where the last
// whole character ends.
bool WellFormed(Encoding encoding, const char *text, size_t length, size_t *whole) {
  size_t at = FirstIllFormedByte(encoding, text, length);
  *whole = at;
  if (at == length) return true;
  unsigned char b = At(text, at);
  size_t wanted = encoding == ENC_UTF8 ? static_cast<size_t>(Utf8SequenceLength(b)) : (b == 0x8F ? 3 : 2);
  if (length - at >= wanted || !IsMultiByteLead(encoding, b)) return false;
  for (size_t i = at + 1; i < length; ++i) {
    unsigned char next = At(text, i);
    if (encoding == ENC_UTF8 ? !IsUtf8Continuation(next) : !IsEucByte(next)) return false;
  }
  return true;
}

// Whether a byte at or above `least` stands in the text.
bool HoldsByteFrom(const char *text, size_t length, unsigned char least) {
  for (size_t at = 0; at < length; ++at)
    if (At(text, at) >= least) return true;
  return false;
}

}  // namespace

Encoding DetectEncoding(const char *sample, size_t length) {
  if (Utf8BomBytes(sample, length) != 0) return ENC_UTF8;
  if (length > DETECTION_SAMPLE_BYTES) length = DETECTION_SAMPLE_BYTES;
  // A sample that is well-formed UTF-8 with a character of three bytes or
  // more (a lead byte of 0xE0 or above, in well-formed text) is what the
  // readings below call UTF-8 too, whatever the others make of it: the test
  // of a whole document's characters answers that without a reading.
  size_t whole;
  if (WellFormed(ENC_UTF8, sample, length, &whole) && HoldsByteFrom(sample, whole, 0xE0)) return ENC_UTF8;
  // Of the Shift-JIS reading only its ill-formed characters are wanted but
  // where the EUC-JP reading ties with it, and those are counted 64 bytes at
  // a time: this reading alone goes through the whole sample of a document
  // in Shift-JIS. Taken first, it bounds the others: UTF-8 that reads no
  // better than Shift-JIS (nor cleanly) can pass no more.
  size_t sjis_invalid = CountInvalidCharacters(sample, length);
  // Well-formed EUC-JP reads with no ill-formed character, its multi-byte
  // ones there when a high byte stands before a cut last character: all that
  // the answer below takes from its reading (and from the UTF-8 one's, which
  // cannot then read better), unless the Shift-JIS reading ties with it.
  if (sjis_invalid > 0 && WellFormed(ENC_EUC_JP, sample, length, &whole))
    return HoldsByteFrom(sample, whole, 0x80) ? ENC_EUC_JP : ENC_SJIS;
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
