// The Shift-JIS rules. A lead byte is only a lead where a character starts,
// so every query that asks what a byte is walks from a known start; the
// 64-byte validity check below finds the trail positions of a whole block
// from its lead-set mask with additions instead of that walk.
#include "text/sjis.h"

#include "text/names.h"

#include <cstdint>
#include <cstring>

#include "text/block_scan.h"

int ByteClassAt(const char *text, long n) {
  if (n < 0) return BYTE_INVALID;
  if (DocumentEncoding() != ENC_SJIS) {
    size_t length = strnlen(text, static_cast<size_t>(n) + 1);
    if (length <= static_cast<size_t>(n)) return BYTE_INVALID;
    size_t end = static_cast<size_t>(n) + 4;  // the longest character's bytes past n
    end = strnlen(text, end);
    for (size_t at = 0;;) {
      size_t bytes = CharacterAt(DocumentEncoding(), text, end, at).bytes;
      if (at + bytes > static_cast<size_t>(n))
        return at == static_cast<size_t>(n) ? (bytes > 1 ? BYTE_LEAD : BYTE_SINGLE) : BYTE_TRAIL;
      at += bytes;
    }
  }
  int kind = BYTE_SINGLE;  // "single-byte" before the start
  for (long i = 0; i <= n; ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0) return BYTE_INVALID;
    if (kind == BYTE_LEAD) kind = IsTrailByte(b) ? BYTE_TRAIL : BYTE_INVALID;
    else kind = IsLeadByte(b) ? BYTE_LEAD : BYTE_SINGLE;
  }
  return kind;
}

// The names of the document open: its encoding decides which bytes are
// letters (text/names.h).
bool NamesEqual(const char *a, const char *b) { return NamesEqual(DocumentEncoding(), a, b); }

bool NameBeginsWith(const char *name, const char *prefix) { return NameBeginsWith(DocumentEncoding(), name, prefix); }

bool NameContains(const char *name, const char *part) { return NameContains(DocumentEncoding(), name, part); }

static int DigitValue(unsigned char b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'z') return b - 'a' + 10;
  if (b >= 'A' && b <= 'Z') return b - 'A' + 10;
  return 99;
}

// The byte at `at`, or 0 past `end`: the text as a copy cut there would read,
// without making the copy (the index reader parses one number per entry).
static unsigned char ByteAt(const unsigned char *at, const unsigned char *end) {
  return at < end ? *at : 0;
}

int32_t ParseNumber(const char *text, int base) {
  return ParseNumberSpan(text, text + strnlen(text, NUMBER_TEXT_LIMIT), base);
}

int32_t ParseNumberSpan(const char *begin, const char *stop, int base) {
  const unsigned char *at = reinterpret_cast<const unsigned char *>(begin);
  const unsigned char *end = reinterpret_cast<const unsigned char *>(stop);
  while (ByteAt(at, end) == ' ' || (ByteAt(at, end) >= 0x09 && ByteAt(at, end) <= 0x0D)) ++at;
  bool negative = false;
  if (ByteAt(at, end) == '+' || ByteAt(at, end) == '-') negative = *at++ == '-';
  if (base == 0) {
    if (ByteAt(at, end) == '0' && (ByteAt(at + 1, end) == 'x' || ByteAt(at + 1, end) == 'X')) {
      base = 16;
      at += 2;
    } else if (ByteAt(at, end) == '0') {
      base = 8;
    } else {
      base = 10;
    }
  }
  // The magnitude stops growing once it is past every 32-bit limit, so no
  // run of digits can overflow it.
  const uint64_t beyond = UINT64_C(0x80000001);
  uint64_t magnitude = 0;
  for (int digit; (digit = DigitValue(ByteAt(at, end))) < base; ++at) {
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (magnitude > beyond) magnitude = beyond;
  }
  if (negative) return magnitude >= UINT64_C(0x80000000) ? INT32_MIN : -static_cast<int32_t>(magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

size_t CopyBounded(char *buffer, size_t size, const char *text) {
  if (size == 0) return 0;
  size_t length = strnlen(text, size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

size_t CopyBoundedFilled(char *buffer, size_t size, const char *text) {
  size_t length = CopyBounded(buffer, size, text);
  if (size > length) std::memset(buffer + length, 0, size - length);
  return length;
}

size_t AppendBounded(char *buffer, size_t size, size_t length, const char *text) {
  while (*text != '\0' && length + 1 < size) buffer[length++] = *text++;
  return length;
}

// ---- Shift-JIS validity, 64 bytes at a time ----
//
// The classes come from the block scanner (TrailPositions tells the trail
// positions from the lead-set mask); the text's last part is scanned from a
// copy in which the bytes after the text are line feeds, a byte of no class.

size_t FirstInvalidByte(const char *text, size_t length) { return FirstInvalidAndZero(text, length, nullptr); }

size_t FirstInvalidAndZero(const char *text, size_t length, size_t *first_zero) {
  static const LineStops no_roles = LineStopsOf("");
  bool trail_first = false;
  size_t invalid = length;
  if (first_zero != nullptr) *first_zero = length;
  bool zero_found = first_zero == nullptr;
  for (size_t at = 0; at <= length; at += 64) {
    // Past the text's end the bytes count as a line feed, no trail byte, so a
    // lead byte at its end counts as one without a trail.
    size_t used = length - at < 64 ? length - at : 64;
    BlockMasks masks;
    if (used == 64) {
      ScanBlocks(text + at, 1, &no_roles, &masks);
    } else {
      char last[64];
      std::memset(last, '\n', sizeof last);
      std::memcpy(last, text + at, used);
      ScanBlocks(last, 1, &no_roles, &masks);
    }
    bool lead_last;
    uint64_t trails = TrailPositions(masks.lead_set, trail_first, &lead_last);
    uint64_t bad = InvalidPositions(masks, trails);
    if (used < 64) bad &= (2ULL << used) - 1;  // up to the byte after the text
    if (!zero_found && masks.zero != 0) {
      *first_zero = at + static_cast<size_t>(__builtin_ctzll(masks.zero));
      zero_found = true;
    }
    if (bad != 0 && invalid == length) {
      size_t column = at + static_cast<size_t>(__builtin_ctzll(bad));
      // A trail position that holds no trail byte names its lead byte.
      invalid = (trails >> (column - at)) & 1 ? column - 1 : column;
    }
    if (invalid != length && zero_found) break;
    trail_first = lead_last;
  }
  return invalid;
}

size_t CountInvalidCharacters(const char *text, size_t length) {
  static const LineStops no_roles = LineStopsOf("");
  constexpr size_t WORDS = 16;  // a pass's words at a time, kept on the stack
  BlockMasks masks[WORDS];
  bool trail_first = false;
  size_t count = 0;
  for (size_t at = 0; at < length;) {
    size_t whole = (length - at) / 64, words = whole < WORDS ? whole : WORDS;
    size_t used = 64;
    if (words > 0) {
      ScanBlocks(text + at, words, &no_roles, masks);
    } else {
      // The text's last part, in a copy with line feeds after it: a byte of
      // no class.
      char last[64];
      used = length - at;
      std::memset(last, '\n', sizeof last);
      std::memcpy(last, text + at, used);
      ScanBlocks(last, 1, &no_roles, masks);
      words = 1;
    }
    for (size_t word = 0; word < words; ++word) {
      bool lead_last;
      uint64_t trails = TrailPositions(masks[word].lead_set, trail_first, &lead_last);
      // A lead byte's want of a trail shows at the trail's place; at the
      // text's end that place lies past the cut and is not counted. A walk
      // takes a non-trail byte after a lead byte as a character of its own,
      // which for 0xFD to 0xFF is ill-formed too.
      uint64_t in_text = used == 64 ? ~0ULL : (1ULL << used) - 1;
      uint64_t bad = InvalidPositions(masks[word], trails) & in_text;
      uint64_t again = trails & masks[word].no_character & ~masks[word].trail_set & in_text;
      // Most samples hold none: no count to take (the count is a call
      // where the processor's own is not built in).
      if (bad != 0) count += CountBits(bad) + CountBits(again);
      trail_first = lead_last;
    }
    at += words * 64;
  }
  return count;
}
