// The Lines of a loaded topic, parsed on first need. A Line's parse depends
// on its own source alone, so Lines can be made in any order; the Hotspots
// of one Line are chained to each other as the parser makes them, and the
// Lines' lists are joined into the topic's chain only when a reader asks for
// all of them.
#include "document/topic_lines.h"

#include <cstring>

#include "base/reserve.h"
#include "document/line_parser.h"
#include "document/text_format.h"

// One try at the parse; false when the arena could not grow. The source is
// parsed from a copy, so a failed try leaves the Line as it was.
static bool ParseWaiting(Topic *topic, Line *line) {
  // The parser reads no more than PARSE_LIMIT bytes; one more tells that the
  // source is longer.
  size_t length = strnlen(line->text, PARSE_LIMIT + 1);
  if (LineIsPlain(line->text, length)) {
    line->hotspots = nullptr;
    return true;
  }
  char buffer[LINE_BUFFER_SIZE];
  ParseWork work;
  std::memcpy(buffer, line->text, length);
  buffer[length] = '\0';
  Chain spots;
  InitChain(&spots);
  ChainBuilder builder = StartChain(&spots);
  auto index = static_cast<LineIndex>(line - topic->line_array);
  if (ParseLineInArena(&builder, &topic->records, index, buffer, &work) != READ_OK) return false;
  size_t shown = std::strlen(buffer);
  char *text = line->text;
  if (shown > length) {
    text = static_cast<char *>(ArenaAlloc(&topic->records, shown + 1));
    if (text == nullptr) return false;
  }
  std::memcpy(text, buffer, shown + 1);
  line->text = text;
  line->hotspots = spots.link == END_MARK ? nullptr : RecordOf<Hotspot>(spots.link);
  return true;
}

void WaitingLineDisplay(const char *source, size_t length, size_t readable, char *buffer, ParseWork *work) {
  // A plain line is one run of the parse from the masks: no look of its own.
  ParseSpanDisplay(source, length, readable, buffer, work);
}

bool MakeLine(Topic *topic, Line *line) {
  if (line->hotspots != LINE_WAITING) return true;
  if (ParseWaiting(topic, line)) return true;
  // As a load does: the reserve goes back to the heap, and one more try.
  ReleaseReserve();
  return ParseWaiting(topic, line);
}

// A drawing that reads a Line cannot stop halfway, so the failure is kept
// on the topic: the viewer hands it to the driver, which ends the run,
// before the next key is read.
const char *DisplayText(Topic *topic, Chain *link) {
  Line *line = RecordOf<Line>(link);
  if (!MakeLine(topic, line)) topic->unmade = true;
  return line->text;
}

Hotspot *LineHotspots(Topic *topic, LineIndex index) {
  Line *line = &topic->line_array[index];
  if (MakeLine(topic, line)) return line->hotspots;
  topic->unmade = true;
  return nullptr;
}

Hotspot *NextOnLine(const Hotspot *hotspot) {
  Chain *next = hotspot->link.link;
  if (next == END_MARK) return nullptr;
  Hotspot *after = RecordOf<Hotspot>(next);
  return after->line == hotspot->line ? after : nullptr;
}

bool MakeAllLines(Topic *topic) {
  for (LineIndex i = 0; topic->line_array != nullptr && i < topic->line_count; ++i)
    if (!MakeLine(topic, &topic->line_array[i])) return false;
  return true;
}

bool LinkAllHotspots(Topic *topic) {
  if (topic->hotspots_linked) return true;
  if (!MakeAllLines(topic)) return false;
  Chain *last = &topic->hotspots;
  for (LineIndex i = 0; i < topic->line_count; ++i) {
    Hotspot *hotspot = topic->line_array[i].hotspots;
    if (hotspot == nullptr) continue;
    last->link = LinkOf(hotspot);
    for (Hotspot *next = NextOnLine(hotspot); next != nullptr; next = NextOnLine(next)) hotspot = next;
    last = LinkOf(hotspot);
  }
  last->link = END_MARK;
  topic->hotspots_linked = true;
  return true;
}
