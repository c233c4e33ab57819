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
#include "platform/heap.h"
#include "text/sjis.h"

bool StartMatchWalk(MatchWalk *walk, Document *document, const SearchText *search) {
  walk->document = document;
  walk->search = search;
  walk->next = 0;
  walk->stale = false;
  walk->missed = false;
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

Topic *NextWalkTopic(MatchWalk *walk, long *entry) {
  Document *document = walk->document;
  while (walk->next < walk->count && !walk->stale) {
    long j = walk->next;
    if (walk->rising) {
      int64_t place = RawFindFirst(&walk->raw, document->file, walk->entries[j]->offset, walk->file_size);
      if (place < 0) {
        walk->next = walk->count;
        return nullptr;
      }
      j = EntryAt(walk, j, place);
    }
    walk->next = j + 1;
    IndexEntry *at = walk->entries[j];
    Topic *topic = FindCachedTopicAt(document, at->offset, at->name);
    if (topic == nullptr) {
      if (!document->index_scanned && !MarkerLineEndsAt(document->file, at->offset, at->name, document->line)) {
        walk->stale = true;
        return nullptr;
      }
      topic = LoadTopicFile(document->file, at->offset, at->name);
    }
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

// The matches of one Line, counted and visited.
static long VisitLine(const RawSearch *raw, const SearchText *search, Topic *topic, Line *line, LineIndex index,
                      LineIndex end_line, long end_column, MatchVisitor visit, void *context) {
  if (!MayHold(raw, line)) return 0;
  if (!MakeLine(topic, line)) return -1;
  // One walk over the Line's characters, a match tried at each.
  const char *text = line->text;
  long count = 0;
  for (const char *at = text; *at != '\0'; at += CharacterBytes(at)) {
    long column = static_cast<long>(at - text);
    if (index == end_line && column >= end_column) break;
    long length = MatchAt(search, at);
    if (length == 0) continue;
    ++count;
    if (visit != nullptr) visit(context, index, text, column, length);
  }
  return count;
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
