// Inside the block scanner only: the table of one form's passes, and the
// parts of the passes that every form shares, written over a form's own
// step. Everything here is static, so that the form compiled for wider
// processor options never lends a function to the others; that form uses
// none of the inline functions of other headers for the same reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/block_scan_rules.h"
#include "text/byte_classes.h"
#include "text/encoding.h"

struct ScanPasses {
  bool (*clean_line_at)(const char *from, size_t span, size_t limit, size_t *stored, size_t *text);
  const char *(*first_break)(const char *from, const char *to, const char *readable);
  size_t (*clean_pieces)(const char *from, const char *end, size_t limit, uint32_t *text_ends, size_t most);
  size_t (*pass_lines)(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *stops);
  void (*scan_blocks)(const char *bytes, size_t count, const LineStops *roles, BlockMasks *masks);
  void (*class_line_words)(const char *block, size_t words, size_t length, const LineStops *roles,
                           size_t piece_limit, size_t parse_limit, LineWordCarry *carry, const LineWords *out);
  size_t (*markup_run_end)(const char *text, size_t from, size_t length, bool inside);
  bool (*holds_parse_byte)(const char *text, size_t length);
  bool (*probe_to_event)(const char *block, size_t end, const NameAnchors *anchors, size_t limit, ProbeWalk *walk);
};

// Each form's passes; a form this build or processor lacks gives null.
const ScanPasses *PlainPasses();
const ScanPasses *Sse2Passes();
// The wide form writes its own passes over the SSE2 ones it builds on; false
// when the build has no wide form. Called only on a processor that has it.
bool WidePasses(ScanPasses *passes);

// The Shift-JIS classes as ranges a vector compares: flipping bit 5 moves
// the lead set's 0x81-0x9F to 0xA1-0xBF and its 0xE0-0xFC to 0xC0-0xDC, so
// that it is one range; the trail set is one range but for 0x7F.
constexpr unsigned char LEAD_FLIP = 0x20, FLIPPED_LEAD_FIRST = 0xA1, FLIPPED_LEAD_LAST = 0xDC;
constexpr unsigned char TRAIL_FIRST = 0x40, TRAIL_LAST = 0xFC, NO_TRAIL_INSIDE = 0x7F;
constexpr unsigned char NO_CHARACTER_FROM = 0xFD;  // and 0x80 and 0xA0
// A byte below this may end a name's text in an index line.
constexpr unsigned char TEXT_END_BELOW = 0x0E;

// The tail of CleanLineAt once the line feed is found at `feed`.
static inline bool CleanLineWithFeed(const char *from, size_t feed, size_t limit, size_t *stored, size_t *text) {
  if (!IsCleanPiece(from, 0, feed, limit)) return false;
  *stored = feed + 1;
  *text = LineTextEnd(from, 0, feed);
  return true;
}

// CleanPieces over a form's FirstBreak (`first_break`).
template <class Break>
static inline size_t CleanPiecesWith(const char *from, const char *end, size_t limit, uint32_t *text_ends,
                                     size_t most, Break first_break) {
  size_t count = 0;
  const char *line = from;
  while (count < most) {
    const char *window = static_cast<size_t>(end - line) > WholePieceBytes(limit) ? line + WholePieceBytes(limit) : end;
    const char *found = first_break(line, window, end);
    if (found == window) break;  // a line longer than a piece, or the bytes' end
    if (*found == '\n') {
      line = found + 1;
    } else if (*found == '\r' && found + 1 < end && found[1] == '\n') {
      line = found + 2;
    } else {
      break;
    }
    text_ends[count++] = static_cast<uint32_t>(found - from);
  }
  return count;
}

// ---- The line walk ----
//
// A walk over the lines of a buffer in steps of 64 bytes. Each step gives a
// mask of its line feeds and one of its stop bytes; a line begins after each
// line feed, so the lines that begin with a stop are the line feeds shifted
// by one against the stops, with the last line feed of the step before
// carried in. Only the line that runs into a step from before can be longer
// than a piece: the others begin and end inside its 64 bytes.
struct LineWalk {
  size_t line;     // where the line now passed begins
  uint64_t carry;  // 1 when the step before ended with a line feed
};

static const size_t WALK_STEP = 64;

// True when the walk ends in the step at `at`, with where in `reached`: the
// first line that begins with a stop, or the line that may not fit a piece.
static inline bool StepEnds(LineWalk *walk, size_t at, uint64_t feeds, uint64_t stops, size_t limit,
                            size_t *reached) {
  uint64_t hits = ((feeds << 1) | walk->carry) & stops;
  size_t first = feeds != 0 ? static_cast<size_t>(__builtin_ctzll(feeds)) : WALK_STEP;
  if (!StoredFitsOnePiece(at + first + 1 - walk->line, limit)) {
    *reached = walk->line;
    return true;
  }
  if (hits != 0) {
    *reached = at + static_cast<size_t>(__builtin_ctzll(hits));
    return true;
  }
  if (feeds != 0) walk->line = at + WALK_STEP - static_cast<size_t>(__builtin_clzll(feeds));
  walk->carry = feeds >> 63;
  return false;
}

// The walk's last bytes, fewer than a step, one by one.
static inline size_t FinishWalk(const char *buffer, size_t at, size_t end, size_t limit, const LineStops *table,
                                LineWalk walk) {
  size_t line = walk.line;
  if (walk.carry != 0 && at < end && IsStop(table, buffer[at])) return at;
  for (; at < end; ++at) {
    if (buffer[at] != '\n') continue;
    if (!StoredFitsOnePiece(at - line + 1, limit)) return line;
    line = at + 1;
    if (line < end && IsStop(table, buffer[line])) return line;
  }
  // The rest of the buffer holds no whole line, or ends with a line feed.
  return line;
}

// The walk over a form's masks of line feeds and stops (`StepMasks`).
template <class StepMasks>
static inline size_t WalkByMasks(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *table,
                                 StepMasks step_masks) {
  if (!table->fits || limit < WALK_STEP) return FinishWalk(buffer, start, end, limit, table, LineWalk{start, 0});
  LineWalk walk = {start, 0};
  size_t at = start;
  for (; at + WALK_STEP <= end; at += WALK_STEP) {
    uint64_t feeds, stops;
    step_masks(buffer + at, &feeds, &stops);
    size_t reached;
    if (StepEnds(&walk, at, feeds, stops, limit, &reached)) return reached;
  }
  return FinishWalk(buffer, at, end, limit, table, walk);
}

// Where the line now passed begins: after the last line feed from `floor`
// up to `at`.
static inline size_t LineStartAfter(const char *buffer, size_t floor, size_t at) {
  const void *feed = memrchr(buffer + floor, '\n', at - floor);
  return feed == nullptr ? floor : static_cast<size_t>(static_cast<const char *>(feed) - buffer) + 1;
}

// ---- Line classes ----

// One word of ClassLineWords from its masks, `next_feed` saying that the
// next word begins with a line feed. Outside Shift-JIS (`sjis` false) no
// ASCII byte is inside a character, so no byte is a trail, and the bytes'
// validity is no concern of the words: the reader tests it by its
// encoding's rules on its own.
static inline void FinishLineWord(size_t word, const BlockMasks &masks, bool sjis, bool next_feed,
                                  size_t piece_words, size_t parse_words, LineWordCarry *carry,
                                  const LineWords *out) {
  uint64_t trails = sjis ? TrailPositions(masks.lead_set, carry->trail, &carry->trail) : 0;
  uint64_t invalid = sjis ? InvalidPositions(masks, trails) : 0;
  // A carriage return before a line feed is the line end as stored; any
  // other is dropped by a read, so the line is not what stands here.
  uint64_t feed_after = (masks.line_feeds >> 1) | (static_cast<uint64_t>(next_feed) << 63);
  uint64_t attention = invalid | masks.zero | (masks.returns & ~feed_after);
  uint64_t starts = (masks.line_feeds << 1) | carry->start;
  carry->start = masks.line_feeds >> 63;
  // The end of a line that may pass the piece limit or the parse limit: a
  // closer look tells.
  uint64_t piece_end = 0, parse_end = 0;
  if (masks.line_feeds == 0) {
    ++carry->words_without_feed;
  } else {
    uint64_t first_feed = masks.line_feeds & (0 - masks.line_feeds);
    if (carry->words_without_feed >= piece_words) piece_end = first_feed;
    if (carry->words_without_feed >= parse_words) parse_end = first_feed;
    carry->words_without_feed = 0;
  }
  out->line_feeds[word] = masks.line_feeds;
  out->attention[word] = attention;
  out->interest[word] = attention | (masks.roles & starts) | piece_end;
  out->parse_needed[word] = masks.needed | parse_end;
  out->acting[word] = ActingMarkup(masks, trails, &carry->escape);
  out->feeds_before[word + 1] = out->feeds_before[word] + masks.feed_count;
}

// ClassLineWords over a form's masks of one word (`masks_of`).
template <class MasksOf>
static inline void ClassLineWordsWith(const char *block, size_t words, size_t length, size_t piece_limit,
                                      size_t parse_limit, LineWordCarry *carry, const LineWords *out,
                                      MasksOf masks_of) {
  const size_t piece_words = WordsWithoutFeedPastPiece(piece_limit), parse_words = WordsWithoutFeedPast(parse_limit);
  const bool sjis = document_encoding == ENC_SJIS;
  for (size_t word = 0; word < words; ++word) {
    bool next_feed = 64 * (word + 1) < length && block[64 * (word + 1)] == '\n';
    FinishLineWord(word, masks_of(block + 64 * word), sjis, next_feed, piece_words, parse_words, carry, out);
  }
}

// ---- Mark-up runs ----

// MarkupRunEnd over a form's search for the next mark-up byte (`next`): a
// byte outside the lead set always ends a character, so a mark-up byte
// begins one exactly when an even number of lead-set bytes stands right
// before it, counting back no further than the last place known to begin
// one (`boundary`). Outside Shift-JIS no byte leads for the mark-up
// (IsMarkupLead), and the first mark-up byte found ends the run.
template <class NextMarkup>
static inline size_t MarkupRunFrom(const char *source, size_t i, size_t boundary, size_t length, bool inside,
                                   NextMarkup next) {
  for (;;) {
    size_t found = next(source, i, length, inside);
    if (found == length) return length;
    size_t leads = 0;
    while (found - leads > boundary && IsMarkupLead(static_cast<unsigned char>(source[found - leads - 1]))) ++leads;
    if (leads % 2 == 0) return found;
    i = found + 1;  // the trail byte of a double-byte character
    boundary = i;
  }
}

static inline bool MarkupByte(char c, bool inside) {
  return c == MARKUP_OPEN || c == '\t' || c == MARKUP_ESCAPE ||
         (inside && (c == MARKUP_SPLIT || c == MARKUP_CLOSE));
}

// ---- The probe's walk over its steps ----

template <class Step>
static inline bool ProbeWith(const char *block, size_t end, const NameAnchors *anchors, size_t limit,
                             ProbeWalk *walk, Step step) {
  size_t at = walk->at, floor = walk->floor, lines = walk->lines;
  bool event = false;
  for (; ProbeStepFits(at, end, anchors); at += PROBE_STEP) {
    ProbeMasks masks = step(block + at);
    masks.feed_count = CountBits(masks.feeds);
    if ((masks.hits | masks.strays) != 0 || !StoredFitsOnePiece(at + PROBE_STEP - floor, limit)) {
      walk->masks = masks;
      event = true;
      break;
    }
    if (masks.feeds != 0) floor = at;
    lines += masks.feed_count;
  }
  walk->at = at;
  walk->floor = floor;
  walk->lines = lines;
  return event;
}
