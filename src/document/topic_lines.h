// The Lines of a topic loaded from the document, made as they are needed. A
// load keeps each Line's source text and parses no mark-up but what finds
// the first hotspot; a Line is parsed when something first reads it (the
// window, the search, an export), and its display text and Hotspots are then
// kept. A topic built record by record (AddLine, AddHotspot) is always made:
// these read it as they find it.
#pragma once

#include "document/line_parser.h"
#include "document/topic_records.h"

// Parses the Line when it waits: its display text takes the place of the
// source (in place when no longer than what the parse read, in the topic's
// arena otherwise) and its Hotspots are made. True when the Line is made;
// false when memory ran out even after the reserve went back to the heap, the
// Line then waiting as before.
bool MakeLine(Topic *topic, Line *line);
// The display text that a waiting Line whose text is `source` gets when it
// is made, with no Line and no Hotspot made: `length` is the text's bytes
// up to its zero, or PARSE_LIMIT + 1 when it has more (the parse reads no
// more than that), not zero-terminated there, and `readable` bytes from
// `source` on may be read; the display text goes to `buffer`
// (LINE_BUFFER_SIZE bytes), zero-terminated.
void WaitingLineDisplay(const char *source, size_t length, size_t readable, char *buffer, ParseWork *work);
// The display text of the Line at `link`. A Line that cannot be made gives
// its source text and sets the topic's `unmade`: shown so it would be wrong,
// and whoever shows the topic hands the failure on before the next key.
const char *DisplayText(Topic *topic, Chain *link);
// The first Hotspot of Line `index` (from 0, below line_count) of a loaded
// topic, null when it has none; null and `unmade` set, as for DisplayText,
// when the Line cannot be made.
Hotspot *LineHotspots(Topic *topic, LineIndex index);
// The Hotspot after this one on the same Line, or null.
Hotspot *NextOnLine(const Hotspot *hotspot);
// Makes every Line that waits; false when memory ran out (those made stay made).
bool MakeAllLines(Topic *topic);
// MakeAllLines, then every Hotspot chained into `hotspots` in document order:
// the topic is then as complete as one built record by record, for the
// readers that walk the whole chain. False when memory ran out.
bool LinkAllHotspots(Topic *topic);
