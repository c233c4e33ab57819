// Matching works on whole characters of the display text, walked from the
// line's first byte as the window's drawing classes them (a lead byte with a
// trail byte after it is one character, any other byte is one of its own),
// so a match's edges are always the edges of characters on the screen.
#include "document/search_text.h"

#include <cstring>

#include "document/text_format.h"
#include "text/sjis.h"

bool PrepareSearchText(SearchText *search, const char *text) {
  size_t length = strnlen(text, SEARCH_TEXT_SIZE - 1);
  std::memcpy(search->text, text, length);
  search->text[length] = '\0';
  search->count = 0;
  const unsigned char *at = reinterpret_cast<const unsigned char *>(search->text);
  // Outside Shift-JIS a character has one code and no ASCII byte inside
  // it: each byte is a unit, and a match that begins on a character's
  // first byte ends on a character's last.
  bool sjis = DocumentEncoding() == ENC_SJIS;
  for (size_t i = 0; i < length;) {
    SearchUnit *unit = &search->units[search->count++];
    if (sjis && i + 1 < length && IsLeadByte(at[i]) && IsTrailByte(at[i + 1])) {
      uint16_t twins[TWIN_LIMIT];
      int count = SjisTwins(static_cast<uint16_t>(at[i] << 8 | at[i + 1]), twins);
      unit->length = 2;
      unit->forms = static_cast<uint8_t>(count);
      for (int f = 0; f < count; ++f) {
        unit->bytes[f][0] = static_cast<unsigned char>(twins[f] >> 8);
        unit->bytes[f][1] = static_cast<unsigned char>(twins[f] & 0xFF);
      }
      i += 2;
    } else {
      unit->length = 1;
      unit->forms = 1;
      unit->bytes[0][0] = at[i];
      unit->bytes[0][1] = 0;
      i += 1;
    }
  }
  // Every byte the first unit's forms may begin with, as UnitMatchAt
  // compares them.
  search->start_count = 0;
  for (int b = 0; b < 256; ++b) {
    unsigned char byte[2] = {static_cast<unsigned char>(b), 0};
    bool starts = false;
    if (search->count > 0) {
      const SearchUnit *first = &search->units[0];
      for (int f = 0; f < first->forms && !starts; ++f)
        starts = first->length == 1 ? UnitMatchAt(first, byte, 1) != 0 : first->bytes[f][0] == b;
    }
    search->starts[b] = starts;
    if (starts) search->start_bytes[search->start_count++] = static_cast<unsigned char>(b);
  }
  return search->count > 0;
}

static inline size_t CharacterLength(const unsigned char *at) {
  return CharacterBytes(reinterpret_cast<const char *>(at));
}

// The match that begins at the character at `at`: its length, or 0.
static long MatchHere(const SearchText *search, const unsigned char *at) {
  // Most places fail on their first byte: that test first, without a call.
  if (!search->starts[*at]) return 0;
  const unsigned char *p = at;
  if (DocumentEncoding() != ENC_SJIS) {
    for (size_t u = 0; u < search->count; ++u, ++p)
      if (*p == 0 || UnitMatchAt(&search->units[u], p, 1) == 0) return 0;
    return static_cast<long>(p - at);
  }
  for (size_t u = 0; u < search->count; ++u) {
    if (*p == 0) return 0;
    size_t length = CharacterLength(p);
    const SearchUnit *unit = &search->units[u];
    if (length != unit->length || UnitMatchAt(unit, p, length) == 0) return 0;
    p += length;
  }
  return static_cast<long>(p - at);
}

long MatchAt(const SearchText *search, const char *at) {
  return search->count == 0 ? 0 : MatchHere(search, reinterpret_cast<const unsigned char *>(at));
}

long FindInDisplay(const SearchText *search, const char *text, long from, long *length) {
  if (search->count == 0) return -1;
  const unsigned char *start = reinterpret_cast<const unsigned char *>(text);
  for (const unsigned char *p = start; *p != 0; p += CharacterLength(p)) {
    if (p - start < from) continue;
    long found = MatchHere(search, p);
    if (found > 0) {
      *length = found;
      return static_cast<long>(p - start);
    }
  }
  return -1;
}

long FindLastInDisplay(const SearchText *search, const char *text, long before, long *length) {
  if (search->count == 0) return -1;
  const unsigned char *start = reinterpret_cast<const unsigned char *>(text);
  long last = -1;
  for (const unsigned char *p = start; *p != 0 && p - start < before; p += CharacterLength(p)) {
    long found = MatchHere(search, p);
    if (found > 0) {
      last = static_cast<long>(p - start);
      *length = found;
    }
  }
  return last;
}
