// The line parser: one source line of a topic becomes its display text, in
// place in the caller's line buffer, and each hotspot mark-up that closes
// becomes a Hotspot appended to the topic's chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/chain.h"
#include "document/topic_records.h"

// Only this many bytes of a source line are parsed.
constexpr size_t PARSE_LIMIT = 1023;

// `buffer` holds the source line (no line end, zero-terminated) in a buffer
// of LINE_BUFFER_SIZE bytes; on 0 it holds the display text. 1 when memory ran
// out (the buffer then holds nothing usable; Hotspots added stay chained).
int16_t ParseLine(Chain *hotspots, LineIndex line_index, char *buffer);
// The same, appending through a builder that the caller keeps for the whole
// topic, so that building a topic's hotspots stays linear in its length.
int16_t ParseLineInto(ChainBuilder *hotspots, LineIndex line_index, char *buffer);
