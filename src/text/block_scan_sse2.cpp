// The block scanner's SSE2 form: 16 bytes at a time, with what every host
// of the x86-64 family has.
#include "text/block_scan_forms.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

inline uint64_t BitsOf(__m128i mask, int part) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(mask))) << (16 * part);
}

inline __m128i InRange(__m128i v, unsigned char low, unsigned char high) {
  __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
  __m128i span = _mm_set1_epi8(static_cast<char>(high - low));
  return _mm_cmpeq_epi8(_mm_min_epu8(shifted, span), shifted);
}

bool Sse2CleanLineAt(const char *from, size_t span, size_t limit, size_t *stored, size_t *text) {
  // The lines a reader takes one by one are mostly short (marker lines,
  // index file lines): one look at their first 32 bytes finds the line feed
  // and any carriage return before it, with no call.
  if (span >= 32) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16));
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    auto feeds = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, line_feed))) |
                 static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, line_feed))) << 16;
    if (feeds != 0) {
      auto returns = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, carriage_return))) |
                     static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, carriage_return))) << 16;
      auto feed = static_cast<unsigned>(__builtin_ctz(feeds));
      size_t end = LineTextEnd(from, 0, feed);
      if ((returns & ((1u << end) - 1)) != 0 || !TextFitsOnePiece(end, limit)) return false;
      *stored = feed + 1;
      *text = end;
      return true;
    }
  }
  size_t look = span < limit + 1 ? span : limit + 1;
  const void *feed = std::memchr(from, '\n', look);
  if (feed == nullptr) return false;
  return CleanLineWithFeed(from, static_cast<size_t>(static_cast<const char *>(feed) - from), limit, stored, text);
}

inline const char *Sse2FirstBreak(const char *from, const char *to, const char *readable) {
  const __m128i line_feed = _mm_set1_epi8('\n'), carriage = _mm_set1_epi8('\r'), end_byte = _mm_set1_epi8(0x1A);
  for (; from < to && readable - from >= 16; from += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, line_feed), _mm_cmpeq_epi8(v, carriage)),
                               _mm_cmpeq_epi8(v, end_byte));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) {
      const char *found = from + __builtin_ctz(mask);
      return found < to ? found : to;
    }
  }
  for (; from < to; ++from)
    if (*from == '\n' || *from == '\r' || *from == 0x1A) return from;
  return to;
}

size_t Sse2CleanPieces(const char *from, const char *end, size_t limit, uint32_t *text_ends, size_t most) {
  return CleanPiecesWith(from, end, limit, text_ends, most, Sse2FirstBreak);
}

inline __m128i StopsIn(__m128i bytes, const __m128i *stop_bytes, int count) {
  __m128i stop = _mm_setzero_si128();
  for (int i = 0; i < count; ++i) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, stop_bytes[i]));
  return stop;
}

// The stops compared one by one: SSE2 has no byte shuffle for the tables.
int StopVectors(const LineStops *table, __m128i *stop_bytes) {
  int count = 0;
  for (const char *s = table->bytes; *s != '\0' && count < 8; ++s) stop_bytes[count++] = _mm_set1_epi8(*s);
  return count;
}

size_t Sse2PassLines(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *table) {
  __m128i stop_bytes[8];
  int count = StopVectors(table, stop_bytes);
  const __m128i line_feed = _mm_set1_epi8('\n');
  return WalkByMasks(buffer, start, end, limit, table, [&](const char *step, uint64_t *feeds, uint64_t *stops) {
    uint64_t f = 0, s = 0;
    for (int part = 0; part < 4; ++part) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(step + 16 * part));
      f |= BitsOf(_mm_cmpeq_epi8(v, line_feed), part);
      s |= BitsOf(StopsIn(v, stop_bytes, count), part);
    }
    *feeds = f;
    *stops = s;
  });
}

// The vectors a word's masks are made with, made once for a whole pass.
struct ClassVectors {
  __m128i role_bytes[8];
  int role_count;
  explicit ClassVectors(const LineStops *roles) : role_count(StopVectors(roles, role_bytes)) {}
};

__attribute__((always_inline)) inline BlockMasks Sse2MasksOf(const char *block, const ClassVectors &vectors) {
  const __m128i line_feed = _mm_set1_epi8('\n'), carriage_return = _mm_set1_epi8('\r');
  const __m128i less = _mm_set1_epi8(MARKUP_OPEN), tab = _mm_set1_epi8('\t');
  const __m128i backslash = _mm_set1_epi8(MARKUP_ESCAPE), colon = _mm_set1_epi8(MARKUP_SPLIT);
  const __m128i greater = _mm_set1_epi8(MARKUP_CLOSE), high = _mm_set1_epi8(static_cast<char>(NO_CHARACTER_FROM));
  BlockMasks m{};
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
    __m128i lead = InRange(_mm_xor_si128(v, _mm_set1_epi8(LEAD_FLIP)), FLIPPED_LEAD_FIRST, FLIPPED_LEAD_LAST);
    __m128i trail =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(NO_TRAIL_INSIDE)), InRange(v, TRAIL_FIRST, TRAIL_LAST));
    __m128i none = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x80))),
                                             _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0)))),
                                _mm_cmpeq_epi8(_mm_max_epu8(v, high), v));
    m.line_feeds |= BitsOf(_mm_cmpeq_epi8(v, line_feed), part);
    m.returns |= BitsOf(_mm_cmpeq_epi8(v, carriage_return), part);
    m.roles |= BitsOf(StopsIn(v, vectors.role_bytes, vectors.role_count), part);
    m.lead_set |= BitsOf(lead, part);
    m.trail_set |= BitsOf(trail, part);
    m.no_character |= BitsOf(none, part);
    m.zero |= BitsOf(_mm_cmpeq_epi8(v, _mm_setzero_si128()), part);
    m.needed |= BitsOf(_mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, tab)), part);
    m.backslashes |= BitsOf(_mm_cmpeq_epi8(v, backslash), part);
    m.others |= BitsOf(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, greater)), part);
  }
  m.feed_count = CountBits(m.line_feeds);
  return m;
}

void Sse2ScanBlocks(const char *bytes, size_t count, const LineStops *roles, BlockMasks *masks) {
  const ClassVectors vectors(roles);
  for (size_t word = 0; word < count; ++word) masks[word] = Sse2MasksOf(bytes + 64 * word, vectors);
}

void Sse2ClassLineWords(const char *block, size_t words, size_t length, const LineStops *roles, size_t piece_limit,
                        size_t parse_limit, LineWordCarry *carry, const LineWords *out) {
  const ClassVectors vectors(roles);
  ClassLineWordsWith(block, words, length, piece_limit, parse_limit, carry, out,
                     [&vectors](const char *at) { return Sse2MasksOf(at, vectors); });
}

// The mark-up bytes of 16 bytes: "<", tab, backslash, and inside a hotspot
// ":" and ">" (outside, those compare with "<" again).
struct MarkupVectors {
  __m128i less, tab, backslash, colon, greater;
  explicit MarkupVectors(bool inside)
      : less(_mm_set1_epi8(MARKUP_OPEN)), tab(_mm_set1_epi8('\t')), backslash(_mm_set1_epi8(MARKUP_ESCAPE)),
        colon(_mm_set1_epi8(inside ? MARKUP_SPLIT : MARKUP_OPEN)),
        greater(_mm_set1_epi8(inside ? MARKUP_CLOSE : MARKUP_OPEN)) {}
  unsigned In(__m128i v) const {
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, tab)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, backslash),
                                            _mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, greater))));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  }
};

size_t Sse2NextMarkup(const char *source, size_t from, size_t length, bool inside) {
  size_t i = from;
  const MarkupVectors markup(inside);
  for (; i + 16 <= length; i += 16) {
    unsigned mask = markup.In(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  if (i < length && length >= 16) {
    // The last few bytes in one step too: the sixteen bytes that end where
    // the text ends, less those already looked at (a line is short, so its
    // tail is much of it).
    size_t start = length - 16;
    unsigned mask = markup.In(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + start))) &
                    ~((1u << (i - start)) - 1u);
    return mask != 0 ? start + static_cast<size_t>(__builtin_ctz(mask)) : length;
  }
  for (; i < length; ++i)
    if (MarkupByte(source[i], inside)) return i;
  return length;
}

size_t Sse2MarkupRunEnd(const char *source, size_t from, size_t length, bool inside) {
  size_t i = from;
  size_t boundary = from;
  // Each mark-up byte of a step is taken in turn from the step's mask, and
  // the lead-set bytes before it are counted on the step's mask of them: a
  // text full of trail backslashes costs a few bit operations for each, not
  // a new search. A count that reaches the step's start goes on byte by
  // byte.
  const MarkupVectors markup(inside);
  const bool sjis = DocumentEncoding() == ENC_SJIS;
  for (; i + 16 <= length; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i));
    unsigned mask = markup.In(v);
    if (mask == 0) continue;
    // Outside Shift-JIS no ASCII byte is inside a character.
    unsigned leads_mask = sjis ? static_cast<unsigned>(_mm_movemask_epi8(InRange(
                                     _mm_xor_si128(v, _mm_set1_epi8(LEAD_FLIP)), FLIPPED_LEAD_FIRST, FLIPPED_LEAD_LAST)))
                               : 0u;
    for (; mask != 0; mask &= mask - 1) {
      unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
      size_t found = i + at;
      unsigned others = ~leads_mask & ((1u << at) - 1u);  // bytes before it in the step that are no lead
      size_t leads;
      if (others != 0) {
        leads = at - 1 - (31 - static_cast<unsigned>(__builtin_clz(others)));
      } else {
        leads = at;
        while (found - leads > boundary && IsMarkupLead(static_cast<unsigned char>(source[found - leads - 1]))) ++leads;
      }
      if (leads > found - boundary) leads = found - boundary;
      if (leads % 2 == 0) return found;
      boundary = found + 1;  // the trail byte of a double-byte character
    }
  }
  return MarkupRunFrom(source, i, boundary, length, inside, Sse2NextMarkup);
}

bool Sse2HoldsParseByte(const char *text, size_t length) {
  size_t i = 0;
  const __m128i less = _mm_set1_epi8(MARKUP_OPEN), tab = _mm_set1_epi8('\t');
  for (; i + 16 <= length; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, tab))) != 0) return true;
  }
  for (; i < length; ++i)
    if (text[i] == MARKUP_OPEN || text[i] == '\t') return true;
  return false;
}

bool Sse2ProbeToEvent(const char *block, size_t end, const NameAnchors *anchors, size_t limit, ProbeWalk *walk) {
  const __m128i line_feed = _mm_set1_epi8('\n'), carriage_return = _mm_set1_epi8('\r');
  const __m128i colon = _mm_set1_epi8(':'), low_bytes = _mm_set1_epi8(TEXT_END_BELOW - 1);
  return ProbeWith(block, end, anchors, limit, walk, [&](const char *step) {
    ProbeMasks m = {0, 0, 0, 0};
    for (int part = 0; part < 4; ++part) {
      const char *place = step + 16 * part;
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(place));
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(place + 1));
      __m128i ending = _mm_loadu_si128(reinterpret_cast<const __m128i *>(place + anchors->length + 1));
      __m128i hits =
          _mm_and_si128(_mm_cmpeq_epi8(bytes, colon), _mm_cmpeq_epi8(_mm_min_epu8(ending, low_bytes), ending));
      for (int k = 0; k < anchors->count && _mm_movemask_epi8(hits) != 0; ++k) {
        __m128i byte = _mm_loadu_si128(reinterpret_cast<const __m128i *>(place + anchors->at[k]));
        byte = _mm_or_si128(byte, _mm_set1_epi8(static_cast<char>(anchors->fold[k])));
        hits = _mm_and_si128(hits, _mm_cmpeq_epi8(byte, _mm_set1_epi8(static_cast<char>(anchors->byte[k]))));
      }
      m.hits |= BitsOf(hits, part);
      m.feeds |= BitsOf(_mm_cmpeq_epi8(bytes, line_feed), part);
      m.strays |= BitsOf(_mm_andnot_si128(_mm_cmpeq_epi8(next, line_feed), _mm_cmpeq_epi8(bytes, carriage_return)),
                         part);
    }
    return m;
  });
}

const ScanPasses SSE2_PASSES = {Sse2CleanLineAt,    Sse2FirstBreak,     Sse2CleanPieces, Sse2PassLines,
                                Sse2ScanBlocks,     Sse2ClassLineWords, Sse2MarkupRunEnd,
                                Sse2HoldsParseByte, Sse2ProbeToEvent};

}  // namespace

const ScanPasses *Sse2Passes() { return &SSE2_PASSES; }
#else
const ScanPasses *Sse2Passes() { return nullptr; }
#endif
