// One line parsed alone, for the tests and fuzz targets that hold the parser
// to the reference or read a display text: the parse a loaded topic makes
// (ParseLineInArena), its Hotspots then copied out of the parse's arena into
// records of their own (AddHotspot), so that the chain is freed with
// FreeChain. `buffer` holds the source line (zero-terminated) in a buffer of
// LINE_BUFFER_SIZE bytes and gets the display text. READ_NO_MEMORY when memory
// ran out.
#pragma once

#include "base/arena.h"
#include "base/chain.h"
#include "document/line_parser.h"
#include "document/topic_records.h"

inline ReadResult ParseLine(Chain *hotspots, LineIndex line_index, char *buffer) {
  Arena arena;
  InitArena(&arena);
  Chain parsed;
  InitChain(&parsed);
  ChainBuilder builder = StartChain(&parsed);
  ParseWork work;
  ReadResult result = ParseLineInArena(&builder, &arena, line_index, buffer, &work);
  for (Chain *at = parsed.link; at != END_MARK; at = at->link) {
    Hotspot *spot = RecordOf<Hotspot>(at);
    if (AddHotspot(hotspots, spot->line, spot->column, spot->text, spot->target) == nullptr) result = READ_NO_MEMORY;
  }
  FreeArena(&arena);
  return result;
}
