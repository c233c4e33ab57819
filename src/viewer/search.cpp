// The search goes through the document in index order without loading the
// topics it passes: the raw search finds the next place in the file where
// the text may show, the place's topic is the index entry at or before it,
// and only that topic is loaded and its display text searched. A topic
// without a match there (the place lay in a target, or in a "Hidden:"
// section after its text) is passed over as a whole. The offsets of an
// index made by a scan or written by the program rise in index order; an
// index whose offsets do not (made by hand) is searched topic by topic.
#include "viewer/search.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "document/raw_search.h"
#include "document/text_format.h"
#include "document/topic_index.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "platform/heap.h"
#include "text/sjis.h"
#include "viewer/hit_list.h"
#include "viewer/hotspot_selection.h"
#include "viewer/input_line.h"
#include "viewer/kept_histories.h"
#include "viewer/screen.h"
#include "viewer/search_count.h"
#include "viewer/search_marks.h"
#include "viewer/status_lines.h"
#include "viewer/window.h"

static const LineIndex LAST_LINE = INT32_MAX;
static const long LAST_COLUMN = LONG_MAX;

struct SearchState {
  SearchText text;      // the last text searched for
  bool have_text;       // a search has been made
  bool backward;        // its way
};
static SearchState state;

// A place in a topic, in the order of the text.
struct Place {
  LineIndex line;
  long column;
};
static bool Before(Place a, Place b) { return a.line < b.line || (a.line == b.line && a.column < b.column); }

// The first match at a place in [from, to) of the topic.
static bool FirstInTopic(Topic *topic, const SearchText *search, Place from, Place to, SearchHit *hit) {
  LineIndex index = 0;
  for (Chain *at = topic->lines.link; at != END_MARK && index <= to.line; at = at->link, ++index) {
    if (index < from.line) continue;
    long length;
    long found = FindInDisplay(search, DisplayText(topic, at), index == from.line ? from.column : 0, &length);
    if (found < 0 || !Before(Place{index, found}, to)) continue;
    hit->topic = topic;
    hit->line = index;
    hit->column = found;
    hit->length = length;
    return true;
  }
  return false;
}

// The last match at a place in [from, to) of the topic.
static bool LastInTopic(Topic *topic, const SearchText *search, Place from, Place to, SearchHit *hit) {
  bool found_any = false;
  LineIndex index = 0;
  for (Chain *at = topic->lines.link; at != END_MARK && index <= to.line; at = at->link, ++index) {
    if (index < from.line) continue;
    const char *text = DisplayText(topic, at);
    long length;
    long found = FindLastInDisplay(search, text, index == to.line ? to.column : LAST_COLUMN, &length);
    if (found < 0 || Before(Place{index, found}, from)) continue;
    hit->topic = topic;
    hit->line = index;
    hit->column = found;
    hit->length = length;
    found_any = true;
  }
  return found_any;
}

// The index as an array for the one search, so that it can be walked both
// ways and halved.
struct Entries {
  IndexEntry **at;
  long count;
};

static bool TakeEntries(Document *document, Entries *entries) {
  long count = 0;
  for (IndexEntry *e = FirstIndexEntry(DocumentIndex(document)); e != nullptr; e = NextIndexEntry(DocumentIndex(document), e))
    ++count;
  entries->count = count;
  entries->at = static_cast<IndexEntry **>(HeapAlloc(sizeof(IndexEntry *) * static_cast<size_t>(count > 0 ? count : 1)));
  if (entries->at == nullptr) return false;
  long i = 0;
  for (IndexEntry *e = FirstIndexEntry(DocumentIndex(document)); e != nullptr; e = NextIndexEntry(DocumentIndex(document), e))
    entries->at[i++] = e;
  return true;
}

// Everything one search needs as it goes from topic to topic.
struct Walk {
  Document *document;
  const SearchText *search;
  Entries entries;
  RawSearch raw;
  int64_t file_size;
  bool backward;
  bool stale;  // an entry's offset follows no marker line of its name
};

// Searches the whole topic of entry j; on a match the topic enters the
// cache, otherwise a topic loaded for the look is freed again.
static bool TryTopic(Walk *walk, long j, SearchHit *hit) {
  IndexEntry *entry = walk->entries.at[j];
  Document *document = walk->document;
  Topic *cached = FindCachedTopicAt(document, entry->offset, entry->name);
  if (cached == nullptr && !document->index_scanned &&
      !MarkerLineEndsAt(document->file, entry->offset, entry->name, document->line)) {
    walk->stale = true;
    return false;
  }
  Topic *topic = cached != nullptr ? cached : LoadTopicFile(document->file, entry->offset, entry->name);
  if (topic == nullptr) return false;  // no memory for it: passed over
  // Every Line is searched, so all are made first; a topic without room for
  // that is passed over like one that could not load.
  if (!MakeAllLines(topic)) {
    if (cached == nullptr) FreeTopic(topic);
    return false;
  }
  Place start{0, 0}, end{LAST_LINE, LAST_COLUMN};
  bool found = walk->backward ? LastInTopic(topic, walk->search, start, end, hit)
                              : FirstInTopic(topic, walk->search, start, end, hit);
  if (!found) {
    if (cached == nullptr) FreeTopic(topic);
    return false;
  }
  if (cached != nullptr) {
    hit->topic = FindTopicAt(document, entry->offset, entry->name);
  } else {
    topic->shadowed = SerchIndex(DocumentIndex(document), entry->name) != entry->offset;
    hit->topic = KeepLoadedTopic(document, topic);
  }
  return true;
}

// The last entry in [low, high] whose offset is at most `place` (offsets
// rising), or low - 1.
static long EntryAt(const Walk *walk, long low, long high, int64_t place) {
  long found = low - 1;
  while (low <= high) {
    long middle = low + (high - low) / 2;
    if (walk->entries.at[middle]->offset <= place) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

// The topics of entries low to high (in that order, or from high down to low
// going backward): the first with a match.
static bool SearchTopics(Walk *walk, long low, long high, SearchHit *hit) {
  if (low > high) return false;
  IndexEntry **at = walk->entries.at;
  bool rising = true;
  for (long i = low; i < high && rising; ++i) rising = at[i]->offset < at[i + 1]->offset;
  if (!rising) {
    for (long n = 0; n <= high - low; ++n)
      if (TryTopic(walk, walk->backward ? high - n : low + n, hit) || walk->stale) return !walk->stale;
    return false;
  }
  // The bytes of the last topic of the range end where the next entry's
  // text begins, or with the file.
  int64_t end = high + 1 < walk->entries.count && at[high + 1]->offset > at[high]->offset ? at[high + 1]->offset
                                                                                          : walk->file_size;
  TextStream *file = walk->document->file;
  if (!walk->backward) {
    for (int64_t from = at[low]->offset;;) {
      int64_t place = RawFindFirst(&walk->raw, file, from, end);
      if (place < 0) return false;
      long j = EntryAt(walk, low, high, place);
      if (TryTopic(walk, j, hit)) return true;
      if (walk->stale || j == high) return false;
      from = at[j + 1]->offset;
    }
  }
  for (int64_t to = end;;) {
    int64_t place = RawFindLast(&walk->raw, file, at[low]->offset, to);
    if (place < 0) return false;
    long j = EntryAt(walk, low, high, place);
    if (TryTopic(walk, j, hit)) return true;
    if (walk->stale || j == low) return false;
    to = at[j]->offset;
  }
}

// The topics other than the current one, in the search's order.
static SearchOutcome SearchOtherTopics(Document *document, Topic *current, const SearchText *search, bool backward,
                                       SearchHit *hit, bool *stale) {
  Walk walk;
  walk.stale = false;
  walk.document = document;
  walk.search = search;
  walk.backward = backward;
  walk.file_size = StreamSize(document->file);
  if (!TakeEntries(document, &walk.entries)) return SEARCH_NO_MEMORY;
  if (StartRawSearch(&walk.raw, search, document->file) != 0) {
    HeapFree(walk.entries.at);
    return SEARCH_NO_MEMORY;
  }
  long k = -1;  // the current topic's entry
  for (long i = 0; i < walk.entries.count && k < 0; ++i)
    if (walk.entries.at[i]->offset == current->offset && NamesEqual(walk.entries.at[i]->name, current->name)) k = i;
  long last = walk.entries.count - 1;
  bool found;
  if (k < 0) {
    found = SearchTopics(&walk, 0, last, hit);
  } else if (!backward) {
    found = SearchTopics(&walk, k + 1, last, hit);
    if (!found) found = hit->wrapped = SearchTopics(&walk, 0, k - 1, hit);
  } else {
    found = SearchTopics(&walk, 0, k - 1, hit);
    if (!found) found = hit->wrapped = SearchTopics(&walk, k + 1, last, hit);
  }
  EndRawSearch(&walk.raw);
  HeapFree(walk.entries.at);
  *stale = walk.stale;
  return found ? SEARCH_FOUND : SEARCH_MISSED;
}

SearchOutcome SearchDocument(Document *document, Topic *current, const SearchText *search, bool backward, LineIndex line,
                    long column, bool at_start, SearchHit *hit) {
  if (search->count == 0) return SEARCH_MISSED;
  if (!MakeAllLines(current)) return SEARCH_NO_MEMORY;
  // In the current topic first: from the place to its end (its start, going
  // backward); after the other topics, the rest of it, the place included.
  Place place{line, column};
  Place topic_start{0, 0}, topic_end{LAST_LINE, LAST_COLUMN};
  Place split = backward ? (at_start ? Place{line + 1, 0} : place) : (at_start ? place : Place{line, column + 1});
  hit->wrapped = false;
  if (backward ? LastInTopic(current, search, topic_start, split, hit)
               : FirstInTopic(current, search, split, topic_end, hit))
    return SEARCH_FOUND;

  SearchOutcome outcome = SEARCH_MISSED;
  // An index file that no longer matches the document is replaced by a scan
  // when the search meets it, and the search runs again on the new index.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool stale = false;
    outcome = SearchOtherTopics(document, current, search, backward, hit, &stale);
    if (outcome != SEARCH_MISSED || !stale || RescanIndex(document) != READ_OK) break;
  }
  // Without room for the walk the rest of the document was never looked at,
  // so a miss in the current topic alone would tell the reader something
  // untrue: the search stops there and says why.
  if (outcome != SEARCH_MISSED) return outcome;
  hit->wrapped = true;
  bool found = backward ? LastInTopic(current, search, split, topic_end, hit)
                        : FirstInTopic(current, search, topic_start, split, hit);
  return found ? SEARCH_FOUND : SEARCH_MISSED;
}

// Columns of text kept in view on a match's left when the window shifts to it.
static const long MATCH_CONTEXT = 8;

// The match brought into the window. With wrapping, the rows from its
// Line's first, or from the row it begins on when it would not show whole
// from there.
static bool BringIntoWrappedView(const SearchHit *hit) {
  Topic *topic = hit->topic;
  TextPlace first, end;
  WindowSpan(topic, &first, &end);
  bool starts_in = hit->line > first.line || (hit->line == first.line && hit->column >= first.column);
  long match_end = hit->column + hit->length;
  bool ends_in = hit->line < end.line || (hit->line == end.line && match_end <= end.column);
  if (starts_in && ends_in) return false;
  int32_t last_row = RowOfColumn(topic, hit->line, match_end > hit->column ? match_end - 1 : hit->column);
  int32_t row = last_row < WindowHeight() ? 0 : RowOfColumn(topic, hit->line, hit->column);
  PositionWindowRow(topic, hit->line, row);
  return true;
}

// Without wrapping, the match's Line in the window, and the window moved
// sideways only as far as the whole match shows with some text on its left;
// a match that shows whole from column 0 brings the window back there.
static bool BringIntoLineView(const SearchHit *hit) {
  Topic *topic = hit->topic;
  bool moved = false;
  if (hit->line < topic->top_line || hit->line >= topic->top_line + WindowHeight()) {
    PositionWindow(topic, hit->line);
    moved = true;
  }
  long columns = ScreenColumns();
  long left = topic->left_column;
  // The hit is found in bytes; the window moves in columns.
  long start = hit->column, length = hit->length;
  if (DocumentEncoding() != ENC_SJIS) {
    Chain *at = topic->lines.link;
    for (LineIndex i = 0; i < hit->line && at != END_MARK; ++i) at = at->link;
    if (at != END_MARK) {
      const char *text = DisplayText(topic, at);
      start = static_cast<long>(TextColumns(text, static_cast<size_t>(hit->column)));
      length = static_cast<long>(TextColumns(text + hit->column, static_cast<size_t>(hit->length)));
    }
  }
  long match_end = start + length;
  if (match_end <= columns) {
    left = 0;
  } else {
    if (match_end > left + columns) left = match_end - columns;
    if (start - MATCH_CONTEXT < left) left = start - MATCH_CONTEXT;
    if (left < 0) left = 0;
    if (left > INT16_MAX) left = INT16_MAX;
  }
  if (left != topic->left_column) {
    topic->left_column = static_cast<int16_t>(left);
    moved = true;
  }
  return moved;
}

static void BringIntoView(const SearchHit *hit) {
  bool moved = WindowWraps() ? BringIntoWrappedView(hit) : BringIntoLineView(hit);
  if (moved) SelectFirstHotspot(hit->topic);
}

// The match becomes current where it is found, with its number to come.
static Topic *ShowMatch(Document *document, SearchHit *hit, const char *note) {
  BringIntoView(hit);
  SetSearchMatch(SearchMatch{&state.text, hit->topic, hit->line, hit->column, hit->length});
  if (note != nullptr) HoldSystemMessage(note);
  AskSearchCount(document, &state.text, hit->topic, hit->line, hit->column, note);
  return hit->topic;
}

// The list of every hit; the one chosen is shown as a search shows its match.
static Topic *ChooseHit(Document *document, Topic *current) {
  SearchHit hit{};
  if (!RunHitList(document, &state.text, &hit.topic, &hit.line, &hit.column, &hit.length)) return current;
  return ShowMatch(document, &hit, nullptr);
}

Topic *RunSearch(Document *document, Topic *current, SearchKind kind) {
  bool backward;
  if (kind == SEARCH_FORWARD || kind == SEARCH_BACKWARD || kind == SEARCH_ALL_HITS) {
    backward = kind == SEARCH_BACKWARD;
    InputLine line;
    StartInput(&line);
    const char *prompt = kind == SEARCH_ALL_HITS ? "&" : backward ? "?" : "/";
    if (RunInputLine(&line, KeptHistory(SEARCH_HISTORY), prompt, false, current) != INPUT_ACCEPTED) return current;
    if (line.length > 0) {
      KeepInHistory(SEARCH_HISTORY, line.text);
      state.have_text = PrepareSearchText(&state.text, line.text);
    } else if (!state.have_text) {
      // An empty text repeats the last one: with none, the reader is told so,
      // as `n` tells it.
      HoldSystemMessage(MSG_NO_LAST_SEARCH);
      return current;
    }
    state.backward = backward;
  } else {
    if (!state.have_text) {
      HoldSystemMessage(InDocumentEncoding(MSG_NO_LAST_SEARCH));
      return current;
    }
    backward = state.backward != (kind == SEARCH_OTHER_WAY);
  }
  if (kind == SEARCH_ALL_HITS) return ChooseHit(document, current);
  // The next search starts from the current match, when it is on view.
  const SearchMatch *match = SearchMatchIn(current);
  bool from_match = match != nullptr;
  LineIndex line = from_match ? match->line : current->top_line;
  long column = from_match ? match->column : (backward ? LAST_COLUMN : 0);
  SearchHit hit;
  SearchOutcome outcome = SearchDocument(document, current, &state.text, backward, line, column, !from_match, &hit);
  if (outcome == SEARCH_NO_MEMORY) {
    HoldSystemMessage(InDocumentEncoding(MSG_SEARCH_NO_MEMORY));
    return current;
  }
  if (outcome == SEARCH_MISSED) {
    HoldSystemMessageWith(InDocumentEncoding(MSG_SEARCH_NOT_FOUND), state.text.text);
    return current;
  }
  const char *note = hit.wrapped ? InDocumentEncoding(backward ? MSG_SEARCH_WRAPPED_BACKWARD : MSG_SEARCH_WRAPPED_FORWARD)
                                 : nullptr;
  return ShowMatch(document, &hit, note);
}
