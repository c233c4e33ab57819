// The block scanner's wide form: 32 bytes at a time, for processors with
// AVX2 (and POPCNT, which every one of them has). This file alone is
// compiled for those options; the passes it has no wider way for are the
// SSE2 form's.
#include "text/block_scan_forms.h"

#if defined(__AVX2__) && defined(__POPCNT__)
#include <immintrin.h>

namespace {

inline uint64_t WideBits(__m256i mask, int shift) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(mask))) << shift;
}

inline __m256i InRangeWide(__m256i v, unsigned char low, unsigned char high) {
  __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(low)));
  __m256i span = _mm256_set1_epi8(static_cast<char>(high - low));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, span), shifted);
}

// The stops of 32 bytes through the two tables (pshufb on the low and the
// high four bits of each byte), whatever their number.
inline __m256i WideStopsIn(__m256i bytes, __m256i low, __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
                          _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

struct StopTables {
  __m256i low, high;
  explicit StopTables(const LineStops *table)
      : low(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table->low)))),
        high(_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table->high)))) {}
};

// The bytes of 32 that may be stops through the one folded table: each
// byte with bit 5 set against its own entry (a byte above 0x7F looks up 0,
// which no byte with bit 5 set equals), a stop always among them.
inline __m256i WideFoldedCandidates(__m256i bytes, __m256i folded) {
  __m256i lifted = _mm256_or_si256(bytes, _mm256_set1_epi8(0x20));
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(folded, lifted), lifted);
}

// No mask of the line feeds: the bytes that follow a line feed are those
// whose byte before is one, so a load one byte back gives them, and they
// meet the stops in the vector. A step ends the walk only when some line
// begins in it with a stop; otherwise all the same bytes tell is whether a
// line feed stands there, which bounds where the line now passed began.
// `Folded`: the stops are found through the one folded table, and the few
// other bytes it finds told apart one by one where a line begins with one.
template <bool Folded>
size_t WidePassLinesBy(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *table) {
  size_t at = start;
  if (at == 0) {
    // No byte stands before the buffer to be looked at: its first line alone.
    const void *feed = std::memchr(buffer, '\n', end < limit ? end : limit);
    if (feed == nullptr) return 0;
    at = static_cast<size_t>(static_cast<const char *>(feed) - buffer) + 1;
  }
  // The line now passed begins at `floor` or after a line feed between it
  // and `at`. The piece rule is kept a group of steps at a time: every line
  // that ends in a group began at `floor` (the last group before it with a
  // line feed) or later, so while that span fits a piece, so does each of
  // them. A group is at most a quarter of a piece, so that short lines
  // never end the walk on the rule.
  size_t floor = at;
  const size_t group_bytes = limit / (4 * WALK_STEP) > 1 ? limit / (4 * WALK_STEP) * WALK_STEP : WALK_STEP;
  const StopTables stops(table);
  const __m256i folded = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table->folded)));
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  while (at + WALK_STEP <= end) {
    if (__builtin_expect(!StoredFitsOnePiece(at + group_bytes - floor, limit), 0))
      return LineStartAfter(buffer, floor, at);
    const size_t group = at, group_end = end - at > group_bytes ? at + group_bytes : end;
    // A line feed from the byte before the group to the one before its last
    // (the last is the next step's byte before): a line begins in it.
    __m256i feeds = zero;
    for (; at + WALK_STEP <= group_end; at += WALK_STEP) {
      const char *step = buffer + at;
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(step));
      __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(step + 32));
      __m256i after_a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(step - 1)), line_feed);
      __m256i after_b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(step + 31)), line_feed);
      feeds = _mm256_or_si256(feeds, _mm256_or_si256(after_a, after_b));
      __m256i hits_a, hits_b;
      if (Folded) {
        hits_a = _mm256_and_si256(WideFoldedCandidates(a, folded), after_a);
        hits_b = _mm256_and_si256(WideFoldedCandidates(b, folded), after_b);
      } else {
        hits_a = _mm256_andnot_si256(_mm256_cmpeq_epi8(WideStopsIn(a, stops.low, stops.high), zero), after_a);
        hits_b = _mm256_andnot_si256(_mm256_cmpeq_epi8(WideStopsIn(b, stops.low, stops.high), zero), after_b);
      }
      __m256i hits = _mm256_or_si256(hits_a, hits_b);
      if (__builtin_expect(!_mm256_testz_si256(hits, hits), 0)) {
        // The first byte of the walk is no stop, whatever stands before it.
        uint64_t found = (WideBits(hits_a, 0) | WideBits(hits_b, 32)) & ~static_cast<uint64_t>(at == start);
        for (; found != 0; found &= found - 1) {
          size_t place = at + static_cast<size_t>(__builtin_ctzll(found));
          if (!Folded || IsStop(table, buffer[place])) return place;
        }
      }
    }
    if (!_mm256_testz_si256(feeds, feeds)) floor = group;
  }
  size_t line = LineStartAfter(buffer, floor, at);
  return FinishWalk(buffer, at, end, limit, table, LineWalk{line, line == at && at != start ? 1u : 0u});
}

size_t WidePassLines(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *table) {
  if (!table->fits || limit < WALK_STEP) return FinishWalk(buffer, start, end, limit, table, LineWalk{start, 0});
  return table->folds ? WidePassLinesBy<true>(buffer, start, end, limit, table)
                      : WidePassLinesBy<false>(buffer, start, end, limit, table);
}

__attribute__((always_inline)) inline BlockMasks WideMasksOf(const char *block, const StopTables &role_tables, const LineStops *roles) {
  const __m256i line_feed = _mm256_set1_epi8('\n'), carriage_return = _mm256_set1_epi8('\r');
  const __m256i less = _mm256_set1_epi8(MARKUP_OPEN), tab = _mm256_set1_epi8('\t');
  const __m256i backslash = _mm256_set1_epi8(MARKUP_ESCAPE), colon = _mm256_set1_epi8(MARKUP_SPLIT);
  const __m256i greater = _mm256_set1_epi8(MARKUP_CLOSE);
  const __m256i high = _mm256_set1_epi8(static_cast<char>(NO_CHARACTER_FROM)), zero = _mm256_setzero_si256();
  BlockMasks m{};
  for (int half = 0; half < 2; ++half) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32 * half));
    __m256i lead = InRangeWide(_mm256_xor_si256(v, _mm256_set1_epi8(LEAD_FLIP)), FLIPPED_LEAD_FIRST, FLIPPED_LEAD_LAST);
    __m256i trail = _mm256_andnot_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(NO_TRAIL_INSIDE)),
                                        InRangeWide(v, TRAIL_FIRST, TRAIL_LAST));
    __m256i none = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80))),
                                                   _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xA0)))),
                                   _mm256_cmpeq_epi8(_mm256_max_epu8(v, high), v));
    int shift = 32 * half;
    m.line_feeds |= WideBits(_mm256_cmpeq_epi8(v, line_feed), shift);
    m.returns |= WideBits(_mm256_cmpeq_epi8(v, carriage_return), shift);
    // A role byte is one whose two table entries share a bit.
    m.roles |= ~WideBits(_mm256_cmpeq_epi8(WideStopsIn(v, role_tables.low, role_tables.high), zero), shift) &
               (0xFFFFFFFFULL << shift);
    m.lead_set |= WideBits(lead, shift);
    m.trail_set |= WideBits(trail, shift);
    m.no_character |= WideBits(none, shift);
    m.zero |= WideBits(_mm256_cmpeq_epi8(v, zero), shift);
    m.needed |= WideBits(_mm256_or_si256(_mm256_cmpeq_epi8(v, less), _mm256_cmpeq_epi8(v, tab)), shift);
    m.backslashes |= WideBits(_mm256_cmpeq_epi8(v, backslash), shift);
    m.others |= WideBits(_mm256_or_si256(_mm256_cmpeq_epi8(v, colon), _mm256_cmpeq_epi8(v, greater)), shift);
  }
  if (!roles->fits) {
    m.roles = 0;
    for (int i = 0; i < 64; ++i)
      if (IsStop(roles, block[i])) m.roles |= 1ULL << i;
  }
  m.feed_count = CountBits(m.line_feeds);
  return m;
}

void WideScanBlocks(const char *bytes, size_t count, const LineStops *roles, BlockMasks *masks) {
  const StopTables role_tables(roles);
  for (size_t word = 0; word < count; ++word) masks[word] = WideMasksOf(bytes + 64 * word, role_tables, roles);
}

void WideClassLineWords(const char *block, size_t words, size_t length, const LineStops *roles, size_t piece_limit,
                        size_t parse_limit, LineWordCarry *carry, const LineWords *out) {
  const StopTables role_tables(roles);
  ClassLineWordsWith(block, words, length, piece_limit, parse_limit, carry, out,
                     [&](const char *at) { return WideMasksOf(at, role_tables, roles); });
}

// The probe's bytes made vectors once for the whole look. They are compared
// only in a half where a ":" stands before a byte that may end the text, and
// only while some place is left.
struct WideAnchors {
  __m256i byte[PROBE_BYTES];
  __m256i fold[PROBE_BYTES];
  size_t at[PROBE_BYTES];
  int count;
  size_t ending;  // where the byte after the name stands, after the ":"
};

inline uint64_t WideHalf(const char *place, const WideAnchors &anchors, uint64_t *feeds, uint64_t *strays) {
  const __m256i line_feed = _mm256_set1_epi8('\n'), carriage_return = _mm256_set1_epi8('\r');
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(place));
  __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(place + 1));
  __m256i ending = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(place + anchors.ending));
  *feeds = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, line_feed)));
  *strays = static_cast<uint32_t>(_mm256_movemask_epi8(
      _mm256_andnot_si256(_mm256_cmpeq_epi8(next, line_feed), _mm256_cmpeq_epi8(bytes, carriage_return))));
  __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(':')),
                                  _mm256_cmpeq_epi8(_mm256_min_epu8(ending, _mm256_set1_epi8(TEXT_END_BELOW - 1)), ending));
  for (int k = 0; k < anchors.count; ++k) {
    if (_mm256_testz_si256(hits, hits)) return 0;
    __m256i at = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(place + anchors.at[k])),
                                 anchors.fold[k]);
    hits = _mm256_and_si256(hits, _mm256_cmpeq_epi8(at, anchors.byte[k]));
  }
  return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
}

bool WideProbeToEvent(const char *block, size_t end, const NameAnchors *probe, size_t limit, ProbeWalk *walk) {
  WideAnchors anchors;
  for (int k = 0; k < probe->count; ++k) {
    anchors.byte[k] = _mm256_set1_epi8(static_cast<char>(probe->byte[k]));
    anchors.fold[k] = _mm256_set1_epi8(static_cast<char>(probe->fold[k]));
    anchors.at[k] = probe->at[k];
  }
  anchors.count = probe->count;
  anchors.ending = probe->length + 1;
  return ProbeWith(block, end, probe, limit, walk, [&anchors](const char *step) {
    uint64_t feeds_low, feeds_high, strays_low, strays_high;
    uint64_t hits_low = WideHalf(step, anchors, &feeds_low, &strays_low);
    uint64_t hits_high = WideHalf(step + 32, anchors, &feeds_high, &strays_high);
    return ProbeMasks{hits_low | hits_high << 32, feeds_low | feeds_high << 32, strays_low | strays_high << 32, 0};
  });
}

}  // namespace

bool WidePasses(ScanPasses *passes) {
  passes->pass_lines = WidePassLines;
  passes->scan_blocks = WideScanBlocks;
  passes->class_line_words = WideClassLineWords;
  passes->probe_to_event = WideProbeToEvent;
  return true;
}
#else
bool WidePasses(ScanPasses *) { return false; }
#endif
