// Topic loading and the raw copy. Both read the document one piece at a time
// from the topic's offset to the next marker line. A load builds its Lines and
// Hotspots through builders, so a topic of many lines is built in one pass,
// and takes them from the topic's arena: a line costs no heap block of its
// own. A line with no mark-up byte is its own display text and skips the
// parser; the others share one set of the parser's work buffers.
#include "document/topic_loading.h"

#include <cstring>
#include <initializer_list>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "driver/reserve.h"
#include "platform/heap.h"
#include "text/sjis.h"



Topic *LoadTopicFile(TextStream *document, int64_t offset, const char *name, LoadFailure *failure) {
  Topic *topic = NewTopic(name);
  if (topic == nullptr) {
    if (failure != nullptr) *failure = LOAD_NO_MEMORY;
    return nullptr;
  }
  topic->offset = offset;
  char *piece = TakeLineBuffer();
  ParseWork work;
  ChainBuilder lines = StartChain(&topic->lines);
  ChainBuilder hotspots = StartChain(&topic->hotspots);
  // A negative offset (from a hand-made index file) fails the seek and leaves
  // the stream at its end, so the topic loads empty.
  StreamSeek(document, offset);
  // Line indexes are 16-bit in the records; a topic past 32767 lines wraps
  // them, as the records' width says.
  long line_index = 0;
  for (;;) {
    LineRead got = StreamNextLine(document, piece, PIECE_LIMIT, false);
    if (got.status == LINE_END) break;
    if (got.status == LINE_ERROR) {
      // A topic cut short would be shown as if it were whole.
      FreeTopic(topic);
      HeapFree(piece);
      if (failure != nullptr) *failure = LOAD_READ_ERROR;
      return nullptr;
    }
    if (MarkerOf(piece) != NOT_MARKER) break;
    Line *line = nullptr;
    size_t length = std::strlen(piece);
    if (LineIsPlain(piece, length)) {
      line = ArenaLine(&topic->records, piece, length);
    } else if (ParseLineInArena(&hotspots, &topic->records, static_cast<LineIndex>(line_index), piece, &work) == 0) {
      line = ArenaLine(&topic->records, piece, std::strlen(piece));
    }
    if (line == nullptr) {
      // Out of memory: give the reserve back so that the caller's retry,
      // after it drops cached topics, has room to work.
      ReleaseReserve();
      FreeTopic(topic);
      HeapFree(piece);
      if (failure != nullptr) *failure = LOAD_NO_MEMORY;
      return nullptr;
    }
    BuilderAppend(&lines, LinkOf(line));
    ++line_index;
  }
  if (topic->hotspots.link != END_MARK) topic->current_hotspot = RecordOf<Hotspot>(topic->hotspots.link);
  HeapFree(piece);
  return topic;
}

int64_t WriteTopicFileRaw(TextStream *document, int64_t offset, const char *file_name) {
  char *piece = TakeLineBuffer();
  TextStream *copy = StreamOpen(file_name, "w");
  if (copy == nullptr) {
    HeapFree(piece);
    return -1;
  }
  StreamSeek(document, offset);
  int64_t result = -1;
  LineRead got;
  for (;;) {
    result = StreamTell(document);
    got = StreamNextLine(document, piece, PIECE_LIMIT, false);
    if (got.status != LINE_READ || MarkerOf(piece) != NOT_MARKER) break;
    // Written by its count: a NUL byte inside a line is copied like any other.
    StreamWrite(copy, piece, got.length);
    if (got.line_end) StreamWrite(copy, "\n", 1);
  }
  if (got.status != LINE_READ) result = StreamTell(document);
  // A copy that lost a write, or whose reading failed, is incomplete;
  // splicing it back would lose the rest of the topic, so it counts as a
  // copy that could not be made.
  if (StreamClose(copy) != 0 || got.status == LINE_ERROR) result = -1;
  HeapFree(piece);
  return result;
}

// One try: a marker line of the kind and the name that starts at `start`
// and ends at `offset`.
static bool MarkerLineFrom(TextStream *document, int64_t start, int64_t offset, MarkerKind kind, const char *name,
                           char *piece) {
  if (StreamSeek(document, start) != 0) return false;
  LineRead got = StreamNextLine(document, piece, PIECE_LIMIT, false);
  if (got.status != LINE_READ || MarkerOf(piece) != kind) return false;
  size_t prefix = kind == TOPIC_MARKER ? 6 : 1;
  size_t total = got.length;
  const char *line = piece;
  char *whole = nullptr;
  if (!got.line_end) {
    if (ReadRestOfLine(document, piece, got.length, &whole, &total) != LINE_READ || whole == nullptr) {
      HeapFree(whole);
      return false;
    }
    line = whole;
  }
  bool same = StreamTell(document) == offset && strnlen(line, total) == total && NamesEqual(line + prefix, name);
  HeapFree(whole);
  return same;
}

bool MarkerLineEndsAt(TextStream *document, int64_t offset, const char *name) {
  char *piece = TakeLineBuffer();
  int64_t name_length = static_cast<int64_t>(std::strlen(name));
  bool found = false;
  // CR LF first, as documents are written; then LF, then a last line
  // without a line end. A marker line with a stray carriage return inside
  // it fails here and costs one scan of the document.
  for (MarkerKind kind : {TOPIC_MARKER, AT_MARKER}) {
    int64_t line = (kind == TOPIC_MARKER ? 6 : 1) + name_length;
    for (int64_t line_end = 2; line_end >= 0 && !found; --line_end)
      if (offset >= line + line_end) found = MarkerLineFrom(document, offset - line - line_end, offset, kind, name, piece);
    if (found) break;
  }
  HeapFree(piece);
  return found;
}
