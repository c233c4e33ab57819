// The block scanner's choice of form and its plain form. The form is chosen
// once, at the first pass, and every pass goes through the one table of
// that form's functions, so a test that switches forms switches them all.
// The plain form takes the bytes one by one with the same rules the vector
// forms apply to 16 or 32 at a time; the model tests hold the two together.
#include "text/block_scan.h"

#include <cstdlib>
#include <cstring>

#include "text/block_scan_forms.h"
#include "text/byte_classes.h"

// ---- The plain form ----

namespace {

bool PlainCleanLineAt(const char *from, size_t span, size_t limit, size_t *stored, size_t *text) {
  // The line feed of a line that fits stands within limit + 1 bytes (a
  // carriage return before it takes no room in the piece).
  size_t look = span < limit + 1 ? span : limit + 1;
  const void *feed = std::memchr(from, '\n', look);
  if (feed == nullptr) return false;
  return CleanLineWithFeed(from, static_cast<size_t>(static_cast<const char *>(feed) - from), limit, stored, text);
}

inline const char *PlainFirstBreak(const char *from, const char *to, const char *) {
  for (; from < to; ++from)
    if (*from == '\n' || *from == '\r' || *from == 0x1A) return from;
  return to;
}

size_t PlainCleanPieces(const char *from, const char *end, size_t limit, uint32_t *text_ends, size_t most) {
  return CleanPiecesWith(from, end, limit, text_ends, most, PlainFirstBreak);
}

size_t PlainPassLines(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *stops) {
  return WalkByMasks(buffer, start, end, limit, stops, [stops](const char *step, uint64_t *feeds, uint64_t *hits) {
    uint64_t f = 0, h = 0;
    for (size_t i = 0; i < WALK_STEP; ++i) {
      if (step[i] == '\n') f |= 1ULL << i;
      if (IsStop(stops, step[i])) h |= 1ULL << i;
    }
    *feeds = f;
    *hits = h;
  });
}

BlockMasks PlainMasksOf(const char *block, const LineStops *roles) {
  BlockMasks m{};
  for (int i = 0; i < 64; ++i) {
    uint64_t bit = 1ULL << i;
    char c = block[i];
    auto b = static_cast<unsigned char>(c);
    if (c == '\n') m.line_feeds |= bit;
    if (c == '\r') m.returns |= bit;
    if (IsStop(roles, c)) m.roles |= bit;
    if (IsLeadByte(b)) m.lead_set |= bit;
    if (IsTrailByte(b)) m.trail_set |= bit;
    if (b == 0x80 || b == 0xA0 || b >= NO_CHARACTER_FROM) m.no_character |= bit;
    if (b == 0) m.zero |= bit;
    if (c == MARKUP_OPEN || c == '\t') m.needed |= bit;
    if (c == MARKUP_ESCAPE) m.backslashes |= bit;
    if (c == MARKUP_SPLIT || c == MARKUP_CLOSE) m.others |= bit;
  }
  m.feed_count = CountBits(m.line_feeds);
  return m;
}

void PlainScanBlocks(const char *bytes, size_t count, const LineStops *roles, BlockMasks *masks) {
  for (size_t word = 0; word < count; ++word) masks[word] = PlainMasksOf(bytes + 64 * word, roles);
}

void PlainClassLineWords(const char *block, size_t words, size_t length, const LineStops *roles, size_t piece_limit,
                         size_t parse_limit, LineWordCarry *carry, const LineWords *out) {
  ClassLineWordsWith(block, words, length, piece_limit, parse_limit, carry, out,
                     [roles](const char *at) { return PlainMasksOf(at, roles); });
}

size_t PlainNextMarkup(const char *source, size_t i, size_t length, bool inside) {
  for (; i < length; ++i)
    if (MarkupByte(source[i], inside)) return i;
  return length;
}

size_t PlainMarkupRunEnd(const char *text, size_t from, size_t length, bool inside) {
  return MarkupRunFrom(text, from, from, length, inside, PlainNextMarkup);
}

bool PlainHoldsParseByte(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] == MARKUP_OPEN || text[i] == '\t') return true;
  return false;
}

bool PlainProbeToEvent(const char *block, size_t end, const NameAnchors *anchors, size_t limit, ProbeWalk *walk) {
  return ProbeWith(block, end, anchors, limit, walk, [anchors](const char *step) {
    ProbeMasks m{0, 0, 0, 0};
    for (size_t i = 0; i < PROBE_STEP; ++i) {
      const char *place = step + i;
      uint64_t bit = 1ULL << i;
      if (place[0] == '\n') m.feeds |= bit;
      if (place[0] == '\r' && place[1] != '\n') m.strays |= bit;
      if (place[0] != ':' || static_cast<unsigned char>(place[anchors->length + 1]) >= TEXT_END_BELOW) continue;
      bool hit = true;
      for (int k = 0; k < anchors->count && hit; ++k)
        hit = (static_cast<unsigned char>(place[anchors->at[k]]) | anchors->fold[k]) == anchors->byte[k];
      if (hit) m.hits |= bit;
    }
    return m;
  });
}

const ScanPasses PLAIN_PASSES = {PlainCleanLineAt,    PlainFirstBreak,   PlainCleanPieces, PlainPassLines,
                                 PlainScanBlocks,     PlainClassLineWords, PlainMarkupRunEnd,
                                 PlainHoldsParseByte, PlainProbeToEvent};

// ---- The choice ----

// Asked here, in code built for any processor: the wide form's own file may
// be run only once the answer is yes.
bool ProcessorIsWide() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
#else
  return false;
#endif
}

struct Choice {
  ScanForm widest;
  ScanPasses forms[3];
};

const Choice &TheChoice() {
  static const Choice choice = [] {
    Choice made{};
    made.forms[SCAN_PLAIN] = PLAIN_PASSES;
    made.forms[SCAN_SSE2] = made.forms[SCAN_WIDE] = PLAIN_PASSES;
    made.widest = SCAN_PLAIN;
    if (const ScanPasses *sse2 = Sse2Passes()) {
      made.forms[SCAN_SSE2] = made.forms[SCAN_WIDE] = *sse2;
      made.widest = SCAN_SSE2;
      if (ProcessorIsWide() && WidePasses(&made.forms[SCAN_WIDE])) made.widest = SCAN_WIDE;
    }
    return made;
  }();
  return choice;
}

// What the run asked for (AskScanForm); a form the processor lacks is never
// taken, so the widest it has stands for anything wider.
ScanForm asked_form = SCAN_WIDE;

ScanForm form_in_use = SCAN_PLAIN;
const ScanPasses *passes = nullptr;

inline const ScanPasses *Passes() {
  if (__builtin_expect(passes == nullptr, 0)) UseScanForm(ChosenScanForm());
  return passes;
}

}  // namespace

const ScanPasses *PlainPasses() { return &PLAIN_PASSES; }

ScanForm WidestScanForm() { return TheChoice().widest; }
ScanForm ChosenScanForm() {
  ScanForm widest = TheChoice().widest;
  return asked_form < widest ? asked_form : widest;
}

void AskScanForm(const char *name) {
  if (name == nullptr) return;
  if (std::strcmp(name, "plain") == 0) asked_form = SCAN_PLAIN;
  else if (std::strcmp(name, "sse2") == 0) asked_form = SCAN_SSE2;
  else return;
  UseScanForm(ChosenScanForm());
}

ScanForm ScanFormInUse() {
  Passes();
  return form_in_use;
}

void UseScanForm(ScanForm form) {
  const Choice &choice = TheChoice();
  form_in_use = form > choice.widest ? choice.widest : form;
  passes = &choice.forms[form_in_use];
}

// ---- The passes ----

bool CleanLineAt(const char *from, size_t span, size_t limit, size_t *stored, size_t *text) {
  return Passes()->clean_line_at(from, span, limit, stored, text);
}

const char *FirstBreak(const char *from, const char *to, const char *readable) {
  return Passes()->first_break(from, to, readable);
}

size_t CleanPieces(const char *from, const char *end, size_t limit, uint32_t *text_ends, size_t most) {
  return Passes()->clean_pieces(from, end, limit, text_ends, most);
}

LineStops LineStopsOf(const char *stops) {
  // Each stop has a bit of its own, set in the entry of its low four bits in
  // one table and of its high four bits in the other, so a byte is a stop
  // exactly when its two entries share a bit.
  LineStops table = {};
  table.bytes = stops;
  int count = 0;
  for (const char *s = stops; *s != '\0'; ++s, ++count) {
    if (count == 8) return table;
    auto byte = static_cast<unsigned char>(*s);
    table.low[byte & 15] |= static_cast<uint8_t>(1u << count);
    table.high[byte >> 4] |= static_cast<uint8_t>(1u << count);
  }
  table.fits = true;
  table.folds = true;
  for (const char *s = stops; *s != '\0'; ++s) {
    auto byte = static_cast<unsigned char>(*s);
    auto folded = static_cast<uint8_t>(byte | 0x20);
    uint8_t &entry = table.folded[folded & 15];
    // An entry never holds 0 for a byte: every byte looked up has bit 5 set.
    if (byte > 0x7F || (entry != 0 && entry != folded)) table.folds = false;
    entry = folded;
  }
  return table;
}

size_t PassLines(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *stops) {
  return Passes()->pass_lines(buffer, start, end, limit, stops);
}

void ScanBlocks(const char *bytes, size_t count, const LineStops *roles, BlockMasks *masks) {
  Passes()->scan_blocks(bytes, count, roles, masks);
}

void ClassLineWords(const char *block, size_t words, size_t length, const LineStops *roles, size_t piece_limit,
                    size_t parse_limit, LineWordCarry *carry, const LineWords *out) {
  Passes()->class_line_words(block, words, length, roles, piece_limit, parse_limit, carry, out);
}

size_t MarkupRunEnd(const char *text, size_t from, size_t length, bool inside) {
  return Passes()->markup_run_end(text, from, length, inside);
}

bool HoldsParseByte(const char *text, size_t length) { return Passes()->holds_parse_byte(text, length); }

bool ProbeToEvent(const char *block, size_t end, const NameAnchors *anchors, size_t limit, ProbeWalk *walk) {
  return Passes()->probe_to_event(block, end, anchors, limit, walk);
}
