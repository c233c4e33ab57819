// A topic read as its rules state them, whole and at once: the document read
// one piece at a time from the offset (carriage returns dropped, 0x1A the end,
// PIECE_LIMIT bytes at most), stopping at the first marker piece, and every
// piece parsed as it is read. The model tests and the fuzz target hold the
// loader, which cuts the pieces where they stand and parses a Line when it is
// first needed, to this.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_records.h"
#include "support/parse_line.h"
#include "platform/text_stream.h"

struct ReferenceSpot {
  int32_t line;
  int16_t column;
  std::string text;
  std::string target;
  bool operator==(const ReferenceSpot &other) const {
    return line == other.line && column == other.column && text == other.text && target == other.target;
  }
};

struct ReferenceTopic {
  bool read_failed = false;
  std::vector<std::string> lines;   // display texts
  std::vector<ReferenceSpot> spots; // in document order
  int current = -1;                 // index into spots of the current hotspot
};

inline ReferenceTopic ReferenceLoad(TextStream *document, int64_t offset) {
  ReferenceTopic topic;
  std::vector<char> piece(LINE_BUFFER_SIZE);
  StreamSeek(document, offset);
  for (int32_t index = 0;; ++index) {
    LineRead got = StreamNextLine(document, piece.data(), PIECE_LIMIT, false);
    if (got.status == READ_ERROR) topic.read_failed = true;
    if (got.status != READ_OK || MarkerOf(piece.data()) != NOT_MARKER) break;
    Chain spots;
    InitChain(&spots);
    if (ParseLine(&spots, index, piece.data()) != READ_OK) std::abort();  // no heap failures here
    topic.lines.push_back(piece.data());
    for (Chain *at = spots.link; at != END_MARK; at = at->link) {
      Hotspot *h = RecordOf<Hotspot>(at);
      topic.spots.push_back({h->line, h->column, h->text, h->target});
    }
    FreeChain(&spots);
  }
  if (!topic.spots.empty()) topic.current = 0;
  return topic;
}
