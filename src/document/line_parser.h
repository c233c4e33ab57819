// The line parser: one source line of a topic becomes its display text, in
// place in the caller's line buffer, and each hotspot mark-up that closes
// becomes a Hotspot appended to the topic's chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/chain.h"
#include "document/topic_records.h"
#include "platform/text_stream.h"

// Only this many bytes of a source line are parsed.
constexpr size_t PARSE_LIMIT = 1023;

// The three work buffers of a parse, for a caller that parses many lines and
// keeps one set for all of them.
struct ParseWork {
  char source[PARSE_LIMIT + 1];
  char text[PARSE_LIMIT + 1];
  char target[PARSE_LIMIT + 1];
};

// `buffer` holds the source line (no line end, zero-terminated) in a buffer
// of LINE_BUFFER_SIZE bytes; on READ_OK it holds the display text, and the
// Hotspots, taken from the arena, are appended through the builder.
// READ_NO_MEMORY when the arena cannot grow (the buffer then holds nothing
// usable; Hotspots added stay chained).
ReadResult ParseLineInArena(ChainBuilder *hotspots, Arena *arena, LineIndex line_index, char *buffer, ParseWork *work);

// The parse for a reader of the display text alone, of a line where it
// stands: `length` bytes, not zero-terminated, seen as the line buffer would
// hold them (up to a zero byte, PARSE_LIMIT bytes at most), of which (and of
// the bytes after them) `readable` may be read. The display text goes to
// `buffer` (LINE_BUFFER_SIZE bytes), zero-terminated, as ParseLineInArena
// would leave it there (the bytes after its zero are left as they come); no
// Hotspot is made. Never fails.
void ParseSpanDisplay(const char *line, size_t length, size_t readable, char *buffer, ParseWork *work);

// True when the `length` bytes of a source line (no NUL among them) are no
// longer than PARSE_LIMIT and hold no byte that begins mark-up ("<", a tab,
// a backslash; the trail byte of a double-byte character is never one): the
// parse of such a line gives back the line itself and no hotspot.
bool LineIsPlain(const char *line, size_t length);

// What a parse met that its results do not show, for the author's check.
struct ParseNotes {
  bool source_cut;          // the source line is longer than PARSE_LIMIT bytes
  bool display_cut;         // the display text reached the line buffer's end
  int16_t lost_hotspots;    // hotspots that closed but begin past that cut
  int16_t unclosed_column;  // display column of the "<" of a hotspot no ">"
                            // closed before the line ended, or -1
};

// The targets of a line's hotspots, each zero-terminated, one after another:
// a line of PARSE_LIMIT bytes cannot hold more than this.
struct ParseTargets {
  char bytes[2 * (PARSE_LIMIT + 1)];
  size_t used;
  int count;
};

// The parse for a reader that wants the targets of the hotspots the viewer
// would make and no records, for a line where it stands: `length` bytes, not
// zero-terminated, left as they are (no display text is made), seen as the
// line buffer would hold them (up to a zero byte, PARSE_LIMIT bytes at most).
// The notes, and the targets in order in `targets`. Never fails.
void ParseSpanTargets(const char *line, size_t length, ParseWork *work, ParseNotes *notes, ParseTargets *targets);

// False when the `length` bytes of a source line hold no "<" and no tab and
// are no longer than PARSE_LIMIT: such a line makes no hotspot, no note, and
// a display text no longer than itself, so a reader that wants no more than
// that needs no parse.
bool LineNeedsParse(const char *line, size_t length);

// The targets of the hotspots of the line at `base` + `from` up to `to`
// (no zero byte in it) from its acting mark-up bytes alone (ActingMarkup in
// text/block_scan.h): bit p of `acting` (word p / 64) for the byte at
// `base` + p. True when they are the targets that ParseSpanTargets gives and
// its notes would all be clear; false when the line needs that parse (a
// hotspot left open, a line that may be cut).
bool ParseMarkedTargets(const char *base, const uint64_t *acting, size_t from, size_t to, ParseTargets *targets);

// A tab widens the display text to the next multiple of eight columns.
inline int16_t TabStopAfter(int16_t column) { return static_cast<int16_t>((column / 8 + 1) * 8); }
// The bytes of display text that a hotspot's text takes in its Line, where
// it begins at the hotspot's column: its text with each tab widened as the
// line's tabs are.
size_t HotspotDisplayLength(const Hotspot *hotspot);
