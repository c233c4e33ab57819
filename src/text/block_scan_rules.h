// The rules the block scanner's passes are built on, and their records: the
// length of a piece, the stop tables, the masks of a word and what a pass
// makes of them, the name probe's places. Readers take them through
// text/block_scan.h; the scanner's forms take them from here alone.
//
// The helpers written out here are static so that each form's translation
// unit, compiled for its own processor options, keeps its own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

static inline unsigned CountBits(uint64_t bits) { return static_cast<unsigned>(__builtin_popcountll(bits)); }

// ---- The piece rule ----
//
// A line is read in pieces of at most `limit` bytes, its line feed
// included, every carriage return dropped.

// A line whose text (its bytes before the line end) is `text` bytes long is
// read as one piece.
static inline bool TextFitsOnePiece(size_t text, size_t limit) { return text + 1 <= limit; }
// Every line within `stored` bytes as stored (line feed, carriage returns
// and all) is read as one piece: a carriage return only shortens a text.
static inline bool StoredFitsOnePiece(size_t stored, size_t limit) { return TextFitsOnePiece(stored - 1, limit); }
// The bytes a piece without its line end holds: a line longer than that is
// cut there.
static inline size_t WholePieceBytes(size_t limit) { return limit; }
// Where the text of the line from `line` to its line feed at `feed` ends:
// before a carriage return that stands just before the feed.
static inline size_t LineTextEnd(const char *bytes, size_t line, size_t feed) {
  return feed > line && bytes[feed - 1] == '\r' ? feed - 1 : feed;
}
// The line from `line` to its line feed at `feed` (no 0x1A among them) is
// one clean piece: a read gives it whole and its bytes as they stand, no
// carriage return among them but one just before the feed.
static inline bool IsCleanPiece(const char *bytes, size_t line, size_t feed, size_t limit) {
  size_t end = LineTextEnd(bytes, line, feed);
  return TextFitsOnePiece(end - line, limit) && std::memchr(bytes + line, '\r', end - line) == nullptr;
}
// A line of more than `longer_than` bytes of text reaches past this many
// whole words in a row without a line feed (words of 64 bytes that begin
// after the one that holds the line's start).
static inline size_t WordsWithoutFeedPast(size_t longer_than) {
  // At most 63 bytes stand before them and 64 (through the feed) after.
  size_t stored = longer_than + 2;
  return stored <= 127 ? 0 : (stored - 127 + 63) / 64;
}
// The same for a line that does not fit one piece of `limit`.
static inline size_t WordsWithoutFeedPastPiece(size_t limit) { return WordsWithoutFeedPast(limit - 1); }

// ---- Stop bytes ----

// Up to eight bytes made ready for the passes: two tables of the low and the
// high four bits of a byte, each stop a bit of its own in both (with more,
// the bytes are looked up one by one).
struct LineStops {
  alignas(16) uint8_t low[16];
  alignas(16) uint8_t high[16];
  // One table that finds the stops and a few other bytes with one lookup:
  // each stop with bit 5 set is the entry of its low four bits, so a byte
  // that, with bit 5 set, equals its own entry may be a stop (the byte that
  // differs from a stop in bit 5 alone is the other one found), and the two
  // tables tell. Set when no two stops ask for the same entry and none is
  // above 0x7F.
  alignas(16) uint8_t folded[16];
  const char *bytes;  // the stops as given, zero-terminated; kept, not copied
  bool fits;          // the tables hold them all
  bool folds;         // `folded` holds them all
};
static inline bool IsStop(const LineStops *table, char byte) {
  auto b = static_cast<unsigned char>(byte);
  if (table->fits) return (table->low[b & 15] & table->high[b >> 4]) != 0;
  return b != 0 && std::strchr(table->bytes, byte) != nullptr;
}

// ---- Block classes ----

// The bytes mark-up is made of.
constexpr char MARKUP_OPEN = '<', MARKUP_SPLIT = ':', MARKUP_CLOSE = '>', MARKUP_ESCAPE = '\\';

struct BlockMasks {
  uint64_t line_feeds;
  uint64_t returns;       // carriage returns
  uint64_t roles;         // the stop bytes asked for
  uint64_t lead_set;      // bytes of the Shift-JIS lead set
  uint64_t trail_set;     // bytes of the trail set
  uint64_t no_character;  // 0x80, 0xA0, 0xFD to 0xFF
  uint64_t zero;          // 0x00
  uint64_t needed;        // "<" and tab: a line without either needs no parse
  uint64_t backslashes;
  uint64_t others;        // ":" and ">"
  unsigned feed_count;    // the bits of line_feeds
};

// The bytes that are the second byte of a character, as a walk from a
// character's start takes them (the byte after a lead byte, whatever it is).
// In a run of lead-set bytes, which always begins a character, leads and
// trails alternate, and the byte after a run of odd length is a trail. A
// line end is no lead byte, so each line's walk begins afresh.
// `trail_first` says that the word's first byte is the trail of a lead byte
// that ended the word before; `lead_last` gets the same for the next word.
// Two additions find every run's parity: the carry of each runs through the
// runs that begin at even (or odd) places and comes out just behind them. The
// same rule pairs a run of escaping backslashes.
static inline uint64_t TrailPositions(uint64_t lead_set, bool trail_first, bool *lead_last) {
  const uint64_t even_bits = 0x5555555555555555ULL, odd_bits = ~even_bits;
  // A first byte that is a trail takes no part in the runs: the byte after it
  // begins a character, as after any byte outside the lead set.
  uint64_t runs = trail_first ? lead_set & ~1ULL : lead_set;
  uint64_t starts = runs & ~(runs << 1);
  uint64_t even_sum = runs + (starts & even_bits);
  uint64_t odd_sum = runs + (starts & odd_bits);
  uint64_t even_members = runs & ~even_sum, odd_members = runs & ~odd_sum;
  uint64_t even_after = even_sum & ~runs, odd_after = odd_sum & ~runs;
  uint64_t trails = (even_members & odd_bits) | (odd_members & even_bits) | (even_after & odd_bits) |
                    (odd_after & even_bits);
  if (trail_first) trails |= 1ULL;
  *lead_last = ((runs & ~trails) >> 63) != 0;
  return trails;
}

// The bytes of a word that a walk from each character's start finds
// invalid: a trail position without a trail byte (it stands for the lead
// byte before it), a character start that begins no character.
static inline uint64_t InvalidPositions(const BlockMasks &masks, uint64_t trails) {
  return (trails & ~masks.trail_set) | (~trails & masks.no_character);
}

// The "<", ":", ">", backslash and tab bytes of a word that a parse acts on:
// those that begin a character (`trails` holds those that do not) and that
// no backslash before them escapes. `escape_carry` says, in and out, that
// the word's first byte is escaped by a backslash that ended the word
// before; a line end breaks every run of escapes, so the lines of a block
// may be taken together.
static inline uint64_t ActingMarkup(const BlockMasks &found, uint64_t trails, bool *escape_carry) {
  // A backslash that begins a character escapes the byte after it unless it
  // is escaped itself: in a run of them every second one escapes, as in a
  // run of lead-set bytes every second one leads. Most words hold none but
  // trail bytes.
  uint64_t escapers = found.backslashes & ~trails;
  uint64_t escaped = 0;
  if (escapers != 0 || *escape_carry) escaped = TrailPositions(escapers, *escape_carry, escape_carry);
  return (found.needed | found.backslashes | found.others) & ~trails & ~escaped;
}

// ---- Line classes, word by word ----
//
// For a reader that passes over blocks of whole lines and looks closer only
// at some: per word of the block, the bytes that say a line is not one clean
// piece as it stands, the lines worth a look, and the mark-up.

struct LineWords {  // arrays of one entry per word (feeds_before: one more)
  uint64_t *line_feeds;
  uint64_t *attention;     // invalid bytes (Shift-JIS), zero bytes, a carriage return inside a line
  uint64_t *interest;      // those, the role bytes where a line begins, and the
                           // line feed of a line that may not fit a piece
  uint64_t *parse_needed;  // "<" and tabs, and the line feed of a line that
                           // may be longer than the parse limit
  uint64_t *acting;        // the mark-up a parse acts on (ActingMarkup)
  size_t *feeds_before;    // the line feeds in the words before each
};
// What one word hands the next; {1, 0, false, false} where a block begins
// with a line.
struct LineWordCarry {
  uint64_t start;  // the word's first byte begins a line
  size_t words_without_feed;
  bool trail;      // its first byte is the second of a character
  bool escape;     // its first byte is escaped
};

// ---- Name probe ----
//
// A look through whole lines for the places where an entry "offset:name"
// of one name can be: a ":" followed, where the name's length puts it, by a
// byte that may end a text (one below 0x0E), and by some of the name's bytes
// at their places, each compared as names are (a letter in either case).

constexpr int PROBE_BYTES = 7;
constexpr size_t PROBE_STEP = 64;
struct NameAnchors {
  size_t length;  // the name's bytes
  int count;      // how many of them are compared
  // Each compared byte: where it stands after the ":" (1 for the name's
  // first), its value with 0x20 set when it is a letter, and 0x20 then (a
  // byte of either case matches) or 0.
  size_t at[PROBE_BYTES];
  unsigned char byte[PROBE_BYTES];
  unsigned char fold[PROBE_BYTES];
};
struct ProbeMasks {
  uint64_t hits;       // places of the probe
  uint64_t feeds;      // line feeds
  uint64_t strays;     // carriage returns that stand before no line feed
  unsigned feed_count;
};
// A step may be taken at `at`: its bytes, the one after it, and the probe's
// bytes after each of its places all lie before `end`.
static inline bool ProbeStepFits(size_t at, size_t end, const NameAnchors *anchors) {
  return at + PROBE_STEP + anchors->length + 1 < end;
}
// A look through whole lines, step by step. `floor` is a place at or before
// the start of the line that runs into the step at `at` (the look's start,
// or the last step that held a line feed), which bounds the length of the
// lines that end in it; `lines` counts the line feeds before `at`.
struct ProbeWalk {
  size_t at, floor, lines;
  ProbeMasks masks;  // the step at `at`, once the walk stopped there
};
// The walk past the step it stopped at.
static inline void ProbePastStep(ProbeWalk *walk) {
  if (walk->masks.feeds != 0) walk->floor = walk->at;
  walk->lines += walk->masks.feed_count;
  walk->at += PROBE_STEP;
}
