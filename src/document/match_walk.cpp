// The walk loads a topic for the look and frees it again, so the document's
// cache stays as the reader left it; a cached topic is looked through where
// it is. A Line still waiting for its parse is tested on its source first,
// which costs a memchr where the parse would cost the whole mark-up.
#include "document/match_walk.h"

#include <climits>
#include <cstring>

#include "document/line_parser.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "document/text_format.h"
#include "platform/heap.h"
#include "text/block_scan.h"
#include "text/sjis.h"

bool StartMatchWalk(MatchWalk *walk, Document *document, const SearchText *search) {
  walk->document = document;
  walk->search = search;
  walk->next = 0;
  walk->stale = false;
  walk->missed = false;
  walk->end_byte_from = walk->end_byte_to = 0;
  walk->end_byte_at = -1;
  walk->file_size = StreamSize(document->file);
  Chain *index = DocumentIndex(document);
  long count = 0;
  for (IndexEntry *e = FirstIndexEntry(index); e != nullptr; e = NextIndexEntry(index, e)) ++count;
  walk->count = count;
  walk->entries = static_cast<IndexEntry **>(HeapAlloc(sizeof(IndexEntry *) * static_cast<size_t>(count > 0 ? count : 1)));
  if (walk->entries == nullptr) return false;
  long i = 0;
  for (IndexEntry *e = FirstIndexEntry(index); e != nullptr; e = NextIndexEntry(index, e)) walk->entries[i++] = e;
  walk->rising = true;
  for (long j = 0; j + 1 < count && walk->rising; ++j)
    walk->rising = walk->entries[j]->offset < walk->entries[j + 1]->offset;
  if (StartRawSearch(&walk->raw, search, document->file) != 0) {
    HeapFree(walk->entries);
    return false;
  }
  return true;
}

void EndMatchWalk(MatchWalk *walk) {
  EndRawSearch(&walk->raw);
  HeapFree(walk->entries);
  walk->entries = nullptr;
}

// The last entry from `low` on whose offset is at most `place`.
static long EntryAt(const MatchWalk *walk, long low, int64_t place) {
  long found = low, high = walk->count - 1;
  while (low <= high) {
    long middle = low + (high - low) / 2;
    if (walk->entries[middle]->offset <= place) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

bool NextWalkEntry(MatchWalk *walk, long *entry) {
  if (walk->next >= walk->count || walk->stale) return false;
  long j = walk->next;
  if (walk->rising) {
    int64_t place = RawFindFirst(&walk->raw, walk->document->file, walk->entries[j]->offset, walk->file_size);
    if (place < 0) {
      walk->next = walk->count;
      return false;
    }
    j = EntryAt(walk, j, place);
  }
  walk->next = j + 1;
  *entry = j;
  return true;
}

// The entry's topic as the cache holds it, or null when it holds none; an
// entry whose offset follows no marker line of its name makes the walk
// stale (null too).
static Topic *CachedOrChecked(MatchWalk *walk, const IndexEntry *at) {
  Document *document = walk->document;
  Topic *topic = FindCachedTopicAt(document, at->offset, at->name);
  if (topic == nullptr && !document->index_scanned &&
      !MarkerLineEndsAt(document->file, at->offset, at->name, document->line))
    walk->stale = true;
  return topic;
}

Topic *NextWalkTopic(MatchWalk *walk, long *entry) {
  for (long j; NextWalkEntry(walk, &j);) {
    IndexEntry *at = walk->entries[j];
    Topic *topic = CachedOrChecked(walk, at);
    if (walk->stale) return nullptr;
    if (topic == nullptr) topic = LoadTopicFile(walk->document->file, at->offset, at->name);
    if (topic == nullptr) {
      walk->missed = true;  // no memory for it: passed over, as the search passes it
      continue;
    }
    *entry = j;
    return topic;
  }
  return nullptr;
}

void PutBackTopic(MatchWalk *walk, Topic *topic) {
  if (FindCachedTopicAt(walk->document, topic->offset, topic->name) != topic) FreeTopic(topic);
}

// A Line's bytes as the parse would read them, without making it.
static bool MayHold(const RawSearch *raw, const Line *line) {
  if (raw == nullptr || line->hotspots != LINE_WAITING) return true;
  return RawHoldsKey(raw, line->text, strnlen(line->text, PARSE_LIMIT));
}

// The matches in a Line's display text, counted and visited: a match is
// tried at each character the walk by characters reaches whose byte may
// begin one. The bytes are looked through for those first; whether the walk
// reaches one is known from the bytes before it in Shift-JIS, and at once
// for a byte that always begins a character; other places are walked to
// from the last character reached.
// With a raw search whose anchor has few values, the bytes looked for are
// those of the anchor, which the document holds less often than the text's
// first, and each place tried is the one the anchor's offset back from one.
static long VisitText(const RawSearch *raw, const SearchText *search, const char *text, LineIndex index,
                      LineIndex end_line, long end_column, MatchVisitor visit, void *context) {
  Encoding encoding = DocumentEncoding();
  bool sjis = encoding == ENC_SJIS;
  long count = 0;
  const char *walked = text;  // a character the walk reaches
  // Each byte looked for found by memchr, the nearest taken first; with many
  // such bytes, the bytes are looked at one by one.
  const size_t FEW = 4;
  const char *next[FEW];
  const unsigned char *probe = search->start_bytes;
  size_t values = search->start_count <= FEW ? search->start_count : 0, length = 0, back = 0;
  if (raw != nullptr && raw->search == search && raw->key_count > 0 && raw->anchor_count <= FEW) {
    probe = raw->anchors;
    values = raw->anchor_count;
    back = RawAnchorOffset(raw);
  }
  if (values > 0) {
    length = std::strlen(text);
    if (back >= length) return 0;
    for (size_t i = 0; i < values; ++i)
      next[i] = static_cast<const char *>(std::memchr(text + back, probe[i], length - back));
  }
  for (const char *at = text;; ++at) {
    if (values > 0) {
      size_t pick = FEW;
      for (size_t i = 0; i < values; ++i)
        if (next[i] != nullptr && (pick == FEW || next[i] < next[pick])) pick = i;
      if (pick == FEW) break;
      const char *found = next[pick];
      next[pick] = static_cast<const char *>(std::memchr(found + 1, probe[pick], length - static_cast<size_t>(found + 1 - text)));
      at = found - back;
      if (!search->starts[static_cast<unsigned char>(*at)]) continue;
    } else {
      while (*at != '\0' && !search->starts[static_cast<unsigned char>(*at)]) ++at;
      if (*at == '\0') break;
    }
    bool reached;
    if (sjis) {
      reached = SjisWalkReaches(text, at);
    } else if (AlwaysBeginsCharacter(encoding, static_cast<unsigned char>(*at))) {
      reached = true;
    } else {
      while (walked < at) walked += CharacterBytes(walked);
      reached = walked == at;
    }
    if (!reached) continue;
    long column = static_cast<long>(at - text);
    if (index == end_line && column >= end_column) break;
    long length = MatchAt(search, at);
    if (length == 0) continue;
    ++count;
    if (visit != nullptr) visit(context, index, text, column, length);
  }
  return count;
}

// The matches of one Line, counted and visited.
static long VisitLine(const RawSearch *raw, const SearchText *search, Topic *topic, Line *line, LineIndex index,
                      LineIndex end_line, long end_column, MatchVisitor visit, void *context) {
  if (!MayHold(raw, line)) return 0;
  if (!MakeLine(topic, line)) return -1;
  return VisitText(raw, search, line->text, index, end_line, end_column, visit, context);
}

long VisitTopicMatches(const RawSearch *raw, const SearchText *search, Topic *topic, LineIndex first_line,
                       LineIndex end_line, long end_column, MatchVisitor visit, void *context) {
  long count = 0;
  if (topic->line_array != nullptr) {
    // A loaded topic's Lines stand in an array: a walk may begin anywhere.
    for (LineIndex index = first_line < 0 ? 0 : first_line; index < topic->line_count && index <= end_line; ++index) {
      long found = VisitLine(raw, search, topic, &topic->line_array[index], index, end_line, end_column, visit, context);
      if (found < 0) return -1;
      count += found;
    }
    return count;
  }
  LineIndex index = 0;
  for (Chain *at = topic->lines.link; at != END_MARK && index <= end_line; at = at->link, ++index) {
    if (index < first_line) continue;
    long found = VisitLine(raw, search, topic, RecordOf<Line>(at), index, end_line, end_column, visit, context);
    if (found < 0) return -1;
    count += found;
  }
  return count;
}

// The first bytes of the lines that may end a topic: the marker words',
// and a carriage return, which reading drops so that the byte after it leads.
constexpr const char *MARKER_WORDS[] = {TOPIC_WORD, AT_WORD, HIDDEN_WORD};
constexpr FirstByteSet MARKER_FIRST_BYTES = FirstBytesOf(MARKER_WORDS, 3, '\r');

// The matches of the piece whose text begins at `line` and ends at `end` (a
// clean piece: its bytes are the Line's text where they stand, up to a zero
// byte), as the Line made would give them. No anchor byte stands before
// `first`; the bytes up to `readable` may be read.
static long CountInPiece(MatchWalk *walk, const char *line, const char *end, const char *first,
                         const char *readable, char *display, ParseWork *work) {
  size_t longest = static_cast<size_t>(end - line) < PARSE_LIMIT + 1 ? static_cast<size_t>(end - line) : PARSE_LIMIT + 1;
  size_t length = strnlen(line, longest);
  if (!RawHoldsKeyFrom(&walk->raw, line, length < PARSE_LIMIT ? length : PARSE_LIMIT, first)) return 0;
  WaitingLineDisplay(line, length, static_cast<size_t>(readable - line), display, work);
  return VisitText(&walk->raw, walk->search, display, 0, INT32_MAX, 0, nullptr, nullptr);
}

// The first 0x1A among the `count` bytes of the file from `from` held at
// `bytes`, or null. What was looked through is kept, so that a walk that goes
// forward looks at each byte once.
static const char *EndByteIn(MatchWalk *walk, int64_t from, const char *bytes, size_t count) {
  int64_t to = from + static_cast<int64_t>(count);
  bool known = from >= walk->end_byte_from && from <= walk->end_byte_to &&
               (walk->end_byte_at < 0 || walk->end_byte_at >= from);
  if (!known) {
    walk->end_byte_from = walk->end_byte_to = from;
    walk->end_byte_at = -1;
  }
  if (walk->end_byte_at < 0 && walk->end_byte_to < to) {
    const char *look = bytes + (walk->end_byte_to - from);
    const char *found = static_cast<const char *>(std::memchr(look, 0x1A, static_cast<size_t>(to - walk->end_byte_to)));
    if (found != nullptr) walk->end_byte_at = from + (found - bytes);
    walk->end_byte_to = to;
  }
  return walk->end_byte_at >= 0 && walk->end_byte_at < to ? bytes + (walk->end_byte_at - from) : nullptr;
}

// The topic loaded and counted whole: for the bytes the count from the file
// does not take as they stand. -1 when memory ran out.
static long CountLoaded(MatchWalk *walk, const IndexEntry *at) {
  Topic *topic = LoadTopicFile(walk->document->file, at->offset, at->name);
  if (topic == nullptr) return -1;
  long found = VisitTopicMatches(&walk->raw, walk->search, topic, 0, INT32_MAX, 0, nullptr, nullptr);
  FreeTopic(topic);
  return found;
}

// The matches of the topic at `at` as the file's bytes give them, where the
// raw search holds them, its lines cut as a load cuts them. A line that may
// begin a marker word is taken on its own: a clean piece (text_ends) is a
// Line's text where it stands, and a marker line ends the topic. The lines
// after it that begin with no such byte, fit a piece and hold no 0x1A are
// passed over whole (PassLines), and among them only those where an anchor
// byte of the raw search stands are cut and looked at. Each line that may
// hold the text is made into its display text alone, as making its Line
// would make it. Where a line it must look at is no clean piece (a carriage
// return inside, 0x1A, longer than a piece, the file's last line without a
// line feed), the topic is loaded and counted whole instead, so the count
// is a load's whatever the bytes. -1 when memory ran out for that load.
static long CountFromFile(MatchWalk *walk, long entry) {
  const IndexEntry *at = walk->entries[entry];
  if (at->offset < 0) return 0;  // a topic without text
  static const LineStops stops = LineStopsOf(MARKER_FIRST_BYTES.bytes);
  uint32_t text_end;
  char display[LINE_BUFFER_SIZE];
  ParseWork work;
  RawSearch *raw = &walk->raw;
  long count = 0;
  for (int64_t from = at->offset; from < walk->file_size;) {
    size_t held;
    const char *bytes = RawBytesAt(raw, walk->document->file, from, &held);
    if (bytes == nullptr) return CountLoaded(walk, at);
    // The topic ends at a 0x1A: no line through it is passed or cut here.
    const char *stop = EndByteIn(walk, from, bytes, held);
    const char *end = stop != nullptr ? stop : bytes + held;
    if (CleanPieces(bytes, end, PIECE_LIMIT, &text_end, 1) == 0) return CountLoaded(walk, at);
    if (MarkerOf(bytes) != NOT_MARKER) return count;  // the topic ends there
    count += CountInPiece(walk, bytes, bytes + text_end, bytes, bytes + held, display, &work);
    size_t next = text_end + (bytes[text_end] == '\r' ? 2 : 1);
    size_t passed = next;
    if (next < static_cast<size_t>(end - bytes) && !MARKER_FIRST_BYTES.holds[static_cast<unsigned char>(bytes[next])])
      passed = PassLines(bytes, next, static_cast<size_t>(end - bytes), PIECE_LIMIT, &stops);
    RawAnchors anchors;
    StartRawAnchors(raw, &anchors, bytes + next, bytes + passed);
    for (const char *anchor = RawNextAnchor(raw, &anchors, bytes + next); anchor != nullptr;) {
      // The line the anchor stands in, whole within the lines passed.
      const void *feed = memrchr(bytes + next, '\n', static_cast<size_t>(anchor - (bytes + next)));
      const char *line = feed != nullptr ? static_cast<const char *>(feed) + 1 : bytes + next;
      if (CleanPieces(line, end, PIECE_LIMIT, &text_end, 1) == 0) return CountLoaded(walk, at);
      count += CountInPiece(walk, line, line + text_end, anchor, bytes + held, display, &work);
      const char *after = line + text_end + (line[text_end] == '\r' ? 2 : 1);
      anchor = after < bytes + passed ? RawNextAnchor(raw, &anchors, after) : nullptr;
    }
    from += static_cast<int64_t>(passed);
  }
  return count;
}

long CountEntryMatches(MatchWalk *walk, long entry) {
  const IndexEntry *at = walk->entries[entry];
  Topic *topic = CachedOrChecked(walk, at);
  if (walk->stale) return 0;
  // A cached topic may be one still reading its rest (or one made anew):
  // it is counted as the reader sees it.
  if (topic != nullptr) return VisitTopicMatches(&walk->raw, walk->search, topic, 0, INT32_MAX, 0, nullptr, nullptr);
  long found = CountFromFile(walk, entry);
  if (found < 0) walk->missed = true;
  return found;
}
