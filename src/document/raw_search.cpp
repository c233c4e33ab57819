// The raw search reads the document a stretch at a time and looks for the
// anchor byte with memchr, which runs at memory speed; only where it finds
// one does it compare the key around it. The stretches are read with their
// margins, so a key across the edge of two stretches is compared whole in
// the stretch that holds its anchor; a comparison that would need bytes
// beyond what was read counts as a place (the parser decides).
#include "document/raw_search.h"

#include <cstring>

#include "document/text_format.h"
#include "text/sjis.h"
#include "platform/heap.h"

static const size_t STRETCH = 1 << 20;         // bytes searched per read
static const size_t SAMPLE = 1 << 16;          // bytes whose counts choose the anchor
static const size_t GAP_LIMIT = 32;            // bytes a comparison may pass over between two characters
static const long STEP_LIMIT = 4096;           // tries of one comparison before it counts as a place

static bool IsAsciiLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The values the given byte of a unit may have: every form's, both cases of
// a letter; duplicates dropped.
static size_t ByteValues(const SearchUnit *unit, size_t index, unsigned char values[2 * TWIN_LIMIT]) {
  size_t count = 0;
  auto add = [&](unsigned char v) {
    for (size_t i = 0; i < count; ++i)
      if (values[i] == v) return;
    values[count++] = v;
  };
  for (int f = 0; f < unit->forms; ++f) {
    unsigned char b = unit->bytes[f][index];
    add(b);
    if (unit->length == 1 && IsAsciiLetter(b)) add(static_cast<unsigned char>(b ^ 0x20));
  }
  return count;
}

// The key: the longest run of units without a blank or a ">".
static void ChooseKey(RawSearch *raw) {
  const SearchText *search = raw->search;
  size_t best_first = 0, best_count = 0, best_bytes = 0;
  size_t first = 0, bytes = 0;
  for (size_t u = 0; u <= search->count; ++u) {
    bool breaks = u == search->count ||
                  (search->units[u].length == 1 && (search->units[u].bytes[0][0] == ' ' ||
                                                    search->units[u].bytes[0][0] == '>'));
    if (breaks) {
      if (bytes > best_bytes) {
        best_first = first;
        best_count = u - first;
        best_bytes = bytes;
      }
      first = u + 1;
      bytes = 0;
    } else {
      bytes += search->units[u].length;
    }
  }
  raw->key_first = best_first;
  raw->key_count = best_count;
}

int StartRawSearch(RawSearch *raw, const SearchText *search, TextStream *document) {
  raw->search = search;
  ChooseKey(raw);
  raw->margin = 0;
  for (size_t u = 0; u < raw->key_count; ++u) raw->margin += 2 + 2 * GAP_LIMIT;
  raw->buffer = static_cast<char *>(HeapAlloc(STRETCH + 2 * raw->margin));
  raw->held_from = raw->held_to = 0;
  raw->held_end = false;
  raw->walk_kept = false;
  if (raw->buffer == nullptr) return -1;
  raw->anchor_unit = raw->key_first;
  raw->anchor_byte = 0;
  raw->anchor_count = 0;
  if (raw->key_count == 0) return 0;
  // The anchor is the key's byte that the document's first bytes hold least
  // often: the fewer anchors, the fewer comparisons.
  size_t counts[256] = {};
  long got = StreamReadAt(document, 0, raw->buffer, SAMPLE);
  for (long i = 0; i < got; ++i) ++counts[static_cast<unsigned char>(raw->buffer[i])];
  size_t best = SIZE_MAX;
  for (size_t u = raw->key_first; u < raw->key_first + raw->key_count; ++u) {
    const SearchUnit *unit = &search->units[u];
    for (size_t index = 0; index < unit->length; ++index) {
      unsigned char values[2 * TWIN_LIMIT];
      size_t count = ByteValues(unit, index, values);
      size_t score = 0;
      for (size_t i = 0; i < count; ++i) score += counts[values[i]] + 1;
      if (score < best) {
        best = score;
        raw->anchor_unit = u;
        raw->anchor_byte = index;
        raw->anchor_count = count;
        std::memcpy(raw->anchors, values, count);
      }
    }
  }
  return 0;
}

void EndRawSearch(RawSearch *raw) {
  HeapFree(raw->buffer);
  raw->buffer = nullptr;
}

// A comparison of the key around an anchor within [begin, end) of the
// buffer. Between two characters it may pass over carriage returns (reading
// drops them) and one backslash (an escape shows only the byte after it),
// trying the character itself first.
struct Comparison {
  const RawSearch *raw;
  const unsigned char *begin, *end;
  long steps;
  bool beyond;  // needed bytes beyond what was read: counts as a place
};

static bool Skippable(unsigned char b) { return b == '\r' || b == '\\'; }

// The unit's bytes from p forward, carriage returns allowed between the two
// bytes of a double-byte character (reading drops them): the bytes it takes,
// 0 when it does not stand there, -1 when the bytes run past `end`.
static long UnitForward(const SearchUnit *unit, const unsigned char *p, const unsigned char *end) {
  if (p >= end) return -1;
  if (unit->length == 1) return UnitMatchAt(unit, p, 1) != 0 ? 1 : 0;
  const unsigned char *trail = p + 1;
  while (trail < end && *trail == '\r') ++trail;
  if (trail >= end) return -1;
  for (int f = 0; f < unit->forms; ++f)
    if (p[0] == unit->bytes[f][0] && *trail == unit->bytes[f][1]) return static_cast<long>(trail - p) + 1;
  return 0;
}

// The same for the unit ending just before p: the bytes it takes back, 0, or
// -1 when they run before `begin`.
static long UnitBackward(const SearchUnit *unit, const unsigned char *p, const unsigned char *begin) {
  if (p - 1 < begin) return -1;
  if (unit->length == 1) return UnitMatchAt(unit, p - 1, 1) != 0 ? 1 : 0;
  const unsigned char *lead = p - 2;
  while (lead >= begin && *lead == '\r') --lead;
  if (lead < begin) return -1;
  for (int f = 0; f < unit->forms; ++f)
    if (*lead == unit->bytes[f][0] && p[-1] == unit->bytes[f][1]) return static_cast<long>(p - lead);
  return 0;
}

// Units u and on, from p forward.
static bool CompareForward(Comparison *c, size_t u, const unsigned char *p, int skipped) {
  if (++c->steps > STEP_LIMIT) return c->beyond = true;
  if (u == c->raw->key_first + c->raw->key_count) return true;
  long taken = UnitForward(&c->raw->search->units[u], p, c->end);
  if (taken < 0) return c->beyond = true;
  if (taken > 0 && CompareForward(c, u + 1, p + taken, 0)) return true;
  if (c->beyond) return true;
  if (skipped < static_cast<int>(GAP_LIMIT) && Skippable(*p)) return CompareForward(c, u, p + 1, skipped + 1);
  return false;
}

// Units u and before, ending just before p.
static bool CompareBackward(Comparison *c, size_t u, const unsigned char *p, int skipped) {
  if (++c->steps > STEP_LIMIT) return c->beyond = true;
  if (u + 1 == c->raw->key_first) return true;  // every unit before the anchor is matched
  long taken = UnitBackward(&c->raw->search->units[u], p, c->begin);
  if (taken < 0) return c->beyond = true;
  if (taken > 0 && CompareBackward(c, u - 1, p - taken, 0)) return true;
  if (c->beyond) return true;
  if (skipped < static_cast<int>(GAP_LIMIT) && p - 1 >= c->begin && Skippable(p[-1]))
    return CompareBackward(c, u, p - 1, skipped + 1);
  return false;
}

static bool KeyAround(const RawSearch *raw, const unsigned char *anchor, const unsigned char *begin,
                      const unsigned char *end) {
  const SearchUnit *unit = &raw->search->units[raw->anchor_unit];
  // The anchor unit's first byte: before the anchor when it is a trail byte,
  // past any carriage returns between the two.
  const unsigned char *start = anchor;
  if (raw->anchor_byte == 1) {
    start = anchor - 1;
    while (start >= begin && *start == '\r') --start;
  }
  if (start < begin) return true;
  long taken = UnitForward(unit, start, end);
  if (taken < 0) return true;
  if (taken == 0) return false;
  Comparison c{raw, begin, end, 0, false};
  if (raw->anchor_unit > raw->key_first && !CompareBackward(&c, raw->anchor_unit - 1, start, 0)) return false;
  c.steps = 0;
  return CompareForward(&c, raw->anchor_unit + 1, start + taken, 0);
}

// The anchors in [from, to) of the buffer, one after another, by keeping
// the next place of each value.
struct AnchorWalk {
  const unsigned char *next[2 * TWIN_LIMIT];
  const unsigned char *to;
};

static void StartWalk(const RawSearch *raw, AnchorWalk *walk, const unsigned char *from, const unsigned char *to) {
  walk->to = to;
  for (size_t i = 0; i < raw->anchor_count; ++i)
    walk->next[i] = static_cast<const unsigned char *>(std::memchr(from, raw->anchors[i], static_cast<size_t>(to - from)));
}

static const unsigned char *NextAnchor(const RawSearch *raw, AnchorWalk *walk) {
  size_t pick = SIZE_MAX;
  for (size_t i = 0; i < raw->anchor_count; ++i)
    if (walk->next[i] != nullptr && (pick == SIZE_MAX || walk->next[i] < walk->next[pick])) pick = i;
  if (pick == SIZE_MAX) return nullptr;
  const unsigned char *found = walk->next[pick];
  walk->next[pick] = static_cast<const unsigned char *>(
      std::memchr(found + 1, raw->anchors[pick], static_cast<size_t>(walk->to - found - 1)));
  return found;
}

// Reads [low - margin, high + margin) clipped to the file into the buffer;
// the buffer's file offset in *base and its end in *end; false on nothing.
static bool ReadStretch(RawSearch *raw, TextStream *document, int64_t low, int64_t high, int64_t *base,
                        const unsigned char **end) {
  int64_t start = low - static_cast<int64_t>(raw->margin);
  if (start < 0) start = 0;
  size_t want = static_cast<size_t>(high + static_cast<int64_t>(raw->margin) - start);
  long got = StreamReadAt(document, start, raw->buffer, want);
  raw->held_from = raw->held_to = 0;  // what the forward search kept is gone
  raw->walk_kept = false;
  if (got <= 0) return false;
  *base = start;
  *end = reinterpret_cast<const unsigned char *>(raw->buffer) + got;
  return true;
}

// The buffer holding the file from `low` less the margin, with more than
// `least` bytes after `low` (or the file's end): what an earlier read holds
// is used again, so a walk that asks for place after place near each other
// reads each stretch once. False when nothing could be read.
static bool HoldFrom(RawSearch *raw, TextStream *document, int64_t low, size_t least) {
  int64_t start = low - static_cast<int64_t>(raw->margin);
  if (start < 0) start = 0;
  bool held = raw->held_to > raw->held_from && start >= raw->held_from &&
              (low + static_cast<int64_t>(least) < raw->held_to || (raw->held_end && low < raw->held_to));
  if (held) return true;
  size_t want = STRETCH + 2 * raw->margin;
  long got = StreamReadAt(document, start, raw->buffer, want);
  raw->held_from = raw->held_to = 0;
  raw->walk_kept = false;
  if (got <= 0) return false;
  raw->held_from = start;
  raw->held_to = start + got;
  raw->held_end = static_cast<size_t>(got) < want;
  return true;
}

int64_t RawFindFirst(RawSearch *raw, TextStream *document, int64_t from, int64_t to) {
  if (from >= to) return -1;
  if (raw->key_count == 0) return from;
  for (int64_t low = from; low < to;) {
    if (!HoldFrom(raw, document, low, raw->margin)) return -1;
    // Anchors up to a margin before the bytes held end, so that the key
    // around each is compared whole; all of them at the file's end.
    int64_t limit = raw->held_end ? raw->held_to : raw->held_to - static_cast<int64_t>(raw->margin);
    int64_t high = to < limit ? to : limit;
    const unsigned char *begin = reinterpret_cast<const unsigned char *>(raw->buffer);
    const unsigned char *end = begin + (raw->held_to - raw->held_from);
    if (high > low) {
      const unsigned char *walk_from = begin + (low - raw->held_from), *walk_to = begin + (high - raw->held_from);
      AnchorWalk walk;
      if (raw->walk_kept && raw->walk_to == walk_to && walk_from >= raw->walk_from) {
        // On from where the last search stopped: a value's next place before
        // `low` is looked for again from there; one with none stays none.
        walk.to = walk_to;
        for (size_t i = 0; i < raw->anchor_count; ++i) {
          walk.next[i] = raw->walk_next[i];
          if (walk.next[i] != nullptr && walk.next[i] < walk_from)
            walk.next[i] = static_cast<const unsigned char *>(
                std::memchr(walk_from, raw->anchors[i], static_cast<size_t>(walk_to - walk_from)));
        }
      } else {
        StartWalk(raw, &walk, walk_from, walk_to);
      }
      raw->walk_kept = false;
      for (const unsigned char *at; (at = NextAnchor(raw, &walk)) != nullptr;) {
        if (!KeyAround(raw, at, begin, end)) continue;
        for (size_t i = 0; i < raw->anchor_count; ++i) raw->walk_next[i] = walk.next[i];
        raw->walk_from = at + 1;
        raw->walk_to = walk_to;
        raw->walk_kept = true;
        return raw->held_from + (at - begin);
      }
    }
    if (raw->held_end && high >= raw->held_to) return -1;  // the file ended
    low = high > low ? high : low + 1;
  }
  return -1;
}

int64_t RawFindLast(RawSearch *raw, TextStream *document, int64_t from, int64_t to) {
  if (from >= to) return -1;
  if (raw->key_count == 0) return to - 1;
  for (int64_t high = to; high > from;) {
    int64_t low = high - static_cast<int64_t>(STRETCH) > from ? high - static_cast<int64_t>(STRETCH) : from;
    int64_t base;
    const unsigned char *end;
    if (ReadStretch(raw, document, low, high, &base, &end)) {
      const unsigned char *begin = reinterpret_cast<const unsigned char *>(raw->buffer);
      const unsigned char *walk_from = begin + (low - base);
      const unsigned char *walk_to = begin + (high - base) < end ? begin + (high - base) : end;
      const unsigned char *last = nullptr;
      if (walk_from < walk_to) {
        AnchorWalk walk;
        StartWalk(raw, &walk, walk_from, walk_to);
        for (const unsigned char *at; (at = NextAnchor(raw, &walk)) != nullptr;)
          if (KeyAround(raw, at, begin, end)) last = at;
      }
      if (last != nullptr) return base + (last - begin);
    }
    high = low;
  }
  return -1;
}

size_t RawAnchorOffset(const RawSearch *raw) {
  // Every form of a unit takes the bytes it was typed with.
  size_t offset = raw->anchor_byte;
  for (size_t u = 0; u < raw->anchor_unit; ++u) offset += raw->search->units[u].length;
  return offset;
}

bool RawHoldsKey(const RawSearch *raw, const char *bytes, size_t length) {
  return RawHoldsKeyFrom(raw, bytes, length, bytes);
}

bool RawHoldsKeyFrom(const RawSearch *raw, const char *bytes, size_t length, const char *first) {
  if (raw->key_count == 0) return true;
  const auto *begin = reinterpret_cast<const unsigned char *>(bytes);
  const unsigned char *end = begin + length;
  const auto *from = reinterpret_cast<const unsigned char *>(first);
  if (from >= end) return false;
  // The anchor the reader found is tried first, with no search for it.
  if (std::memchr(raw->anchors, *from, raw->anchor_count) != nullptr && KeyAround(raw, from, begin, end)) return true;
  AnchorWalk walk;
  StartWalk(raw, &walk, from, end);
  for (const unsigned char *at; (at = NextAnchor(raw, &walk)) != nullptr;)
    if (KeyAround(raw, at, begin, end)) return true;
  return false;
}

const char *RawBytesAt(RawSearch *raw, TextStream *document, int64_t from, size_t *count) {
  if (!HoldFrom(raw, document, from, LINE_BUFFER_SIZE)) return nullptr;
  *count = static_cast<size_t>(raw->held_to - from);
  return raw->buffer + (from - raw->held_from);
}

void StartRawAnchors(const RawSearch *raw, RawAnchors *anchors, const char *from, const char *to) {
  anchors->to = reinterpret_cast<const unsigned char *>(to);
  for (size_t i = 0; i < raw->anchor_count; ++i)
    anchors->next[i] = static_cast<const unsigned char *>(
        std::memchr(from, raw->anchors[i], static_cast<size_t>(to > from ? to - from : 0)));
}

const char *RawNextAnchor(const RawSearch *raw, RawAnchors *anchors, const char *from) {
  const auto *begin = reinterpret_cast<const unsigned char *>(from);
  if (begin >= anchors->to) return nullptr;
  if (raw->key_count == 0) return from;
  const unsigned char *nearest = nullptr;
  for (size_t i = 0; i < raw->anchor_count; ++i) {
    const unsigned char *next = anchors->next[i];
    if (next != nullptr && next < begin)
      next = anchors->next[i] = static_cast<const unsigned char *>(
          std::memchr(begin, raw->anchors[i], static_cast<size_t>(anchors->to - begin)));
    if (next != nullptr && (nearest == nullptr || next < nearest)) nearest = next;
  }
  return reinterpret_cast<const char *>(nearest);
}
