// The records of a loaded topic: its display Lines, its Hotspots and the
// viewer's window over it. Each record starts with its link and holds its own
// texts. A topic built record by record (AddLine, AddHotspot) has one heap
// block per record. A topic loaded from a document keeps its source text in
// its arena and its Lines in one array; a Line's mark-up is parsed when the
// line is first needed (topic_lines.h), so that a long topic shows as soon as
// its bytes are read.
#pragma once

#include <cstdint>

#include "base/arena.h"
#include "base/chain.h"

// Index of a Line in its topic. Wider than the 16 bits of the DOS original:
// a topic of today can hold far more than 32,767 lines, and a narrower index
// would wrap and send the window and the hotspot searches astray.
using LineIndex = int32_t;

struct Hotspot;
struct TopicRead;

struct Line {
  Chain link;         // next Line of the topic, or END_MARK
  char *text;         // display text, zero-terminated Shift-JIS; while the
                      // line waits for its parse, its source text instead
  Hotspot *hotspots;  // in a loaded topic: the Line's first Hotspot (the others
                      // follow it in the chain while their line is this one),
                      // null when it has none, LINE_WAITING before the parse;
                      // null in a topic built with AddLine
};

// The `hotspots` of a Line whose mark-up has not been parsed yet. Its
// source text is zero-terminated, or holds more than PARSE_LIMIT bytes
// before any zero byte (a piece cut at the read limit): the parse reads no
// further.
extern Hotspot *const LINE_WAITING;

struct Hotspot {
  Chain link;      // next Hotspot of the topic, or END_MARK
  LineIndex line;  // index from 0 of the Line holding it
  int16_t column;  // byte column of its text's first byte in that Line
  char *text;      // display part, stored in the block after target
  char *target;    // topic name, or "@" and a command, stored in the block
};

struct Topic {
  Chain link;               // link in the document's cache of topics
  Chain lines;              // head of the Lines, in document order
  Chain *first_shown;       // the link before the window's first Line
  Chain *last_shown;        // the last link drawn in the window
  LineIndex top_line;       // index of the first Line in the window
  int16_t left_column;      // horizontal offset of the window in bytes
  int32_t top_row;          // with wrapping: the row of the first Line's text in
                            // window row 1, from 0; 0 without wrapping
  Chain hotspots;           // head of the Hotspots, in document order
  Hotspot *current_hotspot; // the selected Hotspot, or null
  char *name;               // the name the topic was asked for by, in the block
  // Tables the viewer builds when it first needs them and that go with the
  // topic, so that no key walks a long topic from its head: the link before
  // each Line (line_links[i] precedes Line i; line_links[line_count] is the
  // last Line's link), and the Hotspots in document order.
  Chain **line_links;       // null until built (a loaded topic needs none)
  LineIndex line_count;     // valid while line_links or line_array is set
  Hotspot **hotspot_order;  // null until built, or when the chain is not in order
  int32_t hotspot_count;    // valid while hotspot_order is set
  int64_t offset;           // where its text begins in the document; -1 when not loaded from it
  bool shadowed;            // reached by its offset while an earlier topic has its name:
                            // a lookup by name passes it over
  Line *line_array;         // a loaded topic's Lines, in order and chained (so the
                            // array is its line table); null for one built with AddLine
  bool hotspots_linked;     // `hotspots` holds every Hotspot of the topic; false for a
                            // loaded topic until LinkAllHotspots
  Arena records;            // the source text, the Hotspots and the display texts of a
                            // loaded topic; empty for a topic built with AddLine and
                            // AddHotspot (never both)
  uint32_t serial;          // given in order of creation: what is kept about a topic
                            // is never taken for a later one's at the same address
  TopicRead *paused_read;   // the reading of a load that paused after its first
                            // Lines (topic_loading.h), a block of its own; null
                            // once the topic is whole
  bool unmade;              // a Line that had to be read (topic_lines.h) found no
                            // memory for its parse: what it gave is not its text
};

Line *CreateLine(const char *text);
Line *AddLine(Chain *lines, const char *text);  // CreateLine, then Append
Topic *NewTopic(const char *name);
Hotspot *NewHotspot(LineIndex line, int16_t column, const char *text, const char *target);
// The same in the arena, or in a heap block of its own when `arena` is null.
Hotspot *NewHotspotIn(Arena *arena, LineIndex line, int16_t column, const char *text, const char *target);
Hotspot *AddHotspot(Chain *hotspots, LineIndex line, int16_t column, const char *text, const char *target);
// Pops every record of the chain and frees it (records without inner chains).
void FreeChain(Chain *head);
// Frees the Lines, the Hotspots (their arena and array, or each record) and
// the record; the caller unlinks it first.
void FreeTopic(Topic *topic);
