// The document searched as stored: places where a search text may show,
// found in big sequential reads of the file's raw bytes, without parsing or
// loading a topic. A place is the offset of a byte of the "key", the longest
// run of the search text without a blank or a ">" (a tab shows as blanks and
// a hotspot's hidden target ends just before its ">", so neither run can be
// split by what the parser drops). The key is looked for with ASCII case
// folding and the twins of each character; carriage returns (which reading
// drops) may stand between its bytes anywhere, and an escape's backslash
// between two of its characters; so every line
// whose display text holds the search text holds a place, and the caller
// confirms a place with the line parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/search_text.h"
#include "platform/text_stream.h"

struct RawSearch {
  const SearchText *search;          // the text searched for, owned by the caller
  size_t key_first;                  // its first unit of the key
  size_t key_count;                  // units in the key; 0: every place may hold a match
  size_t anchor_unit;                // the key's unit looked for first, the rarest in the document
  size_t anchor_byte;                // which of its bytes
  unsigned char anchors[2 * TWIN_LIMIT];  // the values that byte may have
  size_t anchor_count;               // values in anchors
  size_t margin;                     // bytes read beyond a stretch on each side, for the key around an anchor
  char *buffer;                      // one stretch and its margins
  int64_t held_from, held_to;        // the file's bytes the buffer holds, when held_to > held_from
  bool held_end;                     // held_to is where the file ends
  // Where the forward search left off in the bytes held: the next place of
  // each anchor value at or after walk_from (null: none before walk_to), so
  // that the next search there does not look for them again from the start.
  const unsigned char *walk_next[2 * TWIN_LIMIT];
  const unsigned char *walk_from, *walk_to;
  bool walk_kept;
};

// Chooses the key and its anchor from the document's first bytes. 0, or -1
// when the buffer cannot be had (nothing to release then).
int StartRawSearch(RawSearch *raw, const SearchText *search, TextStream *document);
void EndRawSearch(RawSearch *raw);

// The first place in [from, to), or -1 when there is none (a read error
// counts as the end of the file).
int64_t RawFindFirst(RawSearch *raw, TextStream *document, int64_t from, int64_t to);
// The last place in [from, to), or -1.
int64_t RawFindLast(RawSearch *raw, TextStream *document, int64_t from, int64_t to);
// The file's bytes from `from` on as the buffer holds them, read into it
// when they are not: a line buffer's worth or more of them, or all up to
// the file's end, their count in *count. Null when nothing could be read
// there (the file's end, or a read error). The next search may read over them.
const char *RawBytesAt(RawSearch *raw, TextStream *document, int64_t from, size_t *count);
// The anchor bytes of [from, to) in memory, one after another, for a reader
// that looks only at the lines where one stands: a line without one holds
// no place. Each byte is looked at once for all of them.
struct RawAnchors {
  const unsigned char *next[2 * TWIN_LIMIT];  // each value's next place, null: none before `to`
  const unsigned char *to;
};
void StartRawAnchors(const RawSearch *raw, RawAnchors *anchors, const char *from, const char *to);
// The first anchor byte at or after `from` (asked in rising order), or
// null when none stands before the end; with a text without a key, where
// every place may hold a match, `from` itself.
const char *RawNextAnchor(const RawSearch *raw, RawAnchors *anchors, const char *from);
// Where the anchor byte stands in every match of the text: the bytes of the
// text before it. A display text's matches are found through it where that
// byte is rarer than the text's first (the reader goes back that far from
// each anchor value); no use when the text has no key.
size_t RawAnchorOffset(const RawSearch *raw);
// True when the bytes in memory (a Line's source, carriage returns already
// dropped) hold a place: a line without one cannot show the text.
bool RawHoldsKey(const RawSearch *raw, const char *bytes, size_t length);
// The same for bytes whose anchor bytes all stand at `first` or after it (a
// reader that found the first one already): only those are looked at.
bool RawHoldsKeyFrom(const RawSearch *raw, const char *bytes, size_t length, const char *first);
