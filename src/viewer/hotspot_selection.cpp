// Moves between hotspots redraw only the two hotspots' texts; the current
// hotspot lives in the Topic and outlasts the view, so a topic shown again
// keeps its selection. The searches start from the hotspots near the window
// through the topic's table of hotspots in order, so a key costs the same in
// a long topic as in a short one.
#include "viewer/hotspot_selection.h"

#include <cstring>

#include "document/line_parser.h"
#include "document/topic_lines.h"
#include "platform/heap.h"
#include "text/sjis.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/window.h"

static Hotspot *HotspotOf(Chain *link) { return RecordOf<Hotspot>(link); }

void DrawHotspot(Topic *topic, uint8_t attribute) {
  Hotspot *hotspot = topic->current_hotspot;
  if (hotspot == nullptr) return;
  if (WindowWraps()) {
    // Every row it runs over shows it, whole.
    DrawWindowText(topic, hotspot->line, hotspot->column, static_cast<long>(HotspotDisplayLength(hotspot)), attribute);
    return;
  }
  int row = hotspot->line - topic->top_line + WINDOW_TOP_ROW;
  if (row < WINDOW_TOP_ROW || row > WindowBottomRow()) return;
  int column = hotspot->column - topic->left_column;
  if (column < 0 || column > ScreenColumns()) return;
  // Drawn from its Line's display text, exactly as the line shows it (a tab
  // in the hotspot's own text is widened there).
  Chain *line = topic->first_shown;
  for (int step = WINDOW_TOP_ROW; step <= row && line->link != END_MARK; ++step) line = line->link;
  if (line == topic->first_shown) return;
  const char *text = DisplayText(topic, line);
  size_t length = std::strlen(text);
  size_t from = TextBytesInColumns(text, static_cast<size_t>(hotspot->column));
  if (from > length) return;
  WriteClippedRun(static_cast<int16_t>(row), static_cast<int16_t>(column), text + from,
                  HotspotDisplayLength(hotspot), attribute);
}

bool HotspotDrawnAt(Topic *topic, LineIndex *line, long *column, long *length) {
  Hotspot *hotspot = topic->current_hotspot;
  if (hotspot == nullptr) return false;
  *line = hotspot->line;
  *column = hotspot->column;
  *length = static_cast<long>(HotspotDisplayLength(hotspot));
  if (WindowWraps()) return true;
  int row = hotspot->line - topic->top_line + WINDOW_TOP_ROW;
  if (row < WINDOW_TOP_ROW || row > WindowBottomRow()) return false;
  int shown_at = hotspot->column - topic->left_column;
  if (shown_at < 0 || shown_at > ScreenColumns()) return false;
  // Drawn from the byte at its column, as DrawHotspot draws it.
  *column = static_cast<long>(TextBytesInColumns(WindowLineText(topic, hotspot->line), static_cast<size_t>(hotspot->column)));
  return true;
}

void HighlightHotspot(Topic *topic) { DrawHotspot(topic, HighLightColor()); }
void UnhighlightHotspot(Topic *topic) { DrawHotspot(topic, TextColor()); }

Hotspot *FindHotspotForward(Chain *start, LineIndex first_line, LineIndex end_line, int16_t column) {
  if (start == nullptr) return nullptr;
  for (Chain *at = start->link; at != END_MARK; at = at->link) {
    Hotspot *hotspot = HotspotOf(at);
    if ((hotspot->line == first_line && hotspot->column > column) ||
        (hotspot->line >= first_line && hotspot->line < end_line))
      return hotspot;
  }
  return nullptr;
}

Hotspot *FindHotspotBackward(Chain *hotspots, LineIndex first_line, LineIndex line, int16_t column) {
  if (hotspots == nullptr) return nullptr;
  Hotspot *found = nullptr;
  for (Chain *at = hotspots->link; at != END_MARK; at = at->link) {
    Hotspot *hotspot = HotspotOf(at);
    if ((hotspot->line == line && hotspot->column < column) ||
        (hotspot->line >= first_line && hotspot->line < line))
      found = hotspot;
  }
  return found;
}

Hotspot *FindLastHotspotInRange(Chain *start, LineIndex first_line, LineIndex end_line, int16_t column) {
  if (start == nullptr) return nullptr;
  Hotspot *found = nullptr;
  for (Chain *at = start->link; at != END_MARK; at = at->link) {
    Hotspot *hotspot = HotspotOf(at);
    if ((hotspot->line == first_line && hotspot->column > column) ||
        (hotspot->line >= first_line && hotspot->line < end_line))
      found = hotspot;
    if (hotspot->line >= end_line) break;
  }
  return found;
}

static LineIndex WindowEnd(const Topic *topic) {
  return topic->top_line + WindowHeight();
}

static Chain *CurrentLink(Topic *topic) {
  return topic->current_hotspot == nullptr ? nullptr : LinkOf(topic->current_hotspot);
}

// The searches below give what the chain walks above give, starting from
// the hotspots near the window: with the Hotspots in order of line and
// column, a binary search finds where the window's hotspots begin. The
// table is built at the first search; a chain that is not in that order
// (never one the parser builds) has none, and the walks serve it.
static bool Before(const Hotspot *h, LineIndex line, int16_t column) {
  return h->line < line || (h->line == line && h->column < column);
}

static bool HotspotTable(Topic *topic) {
  if (topic->hotspot_order != nullptr) {
    int count = topic->hotspot_count;
    Chain *last = count == 0 ? &topic->hotspots : LinkOf(topic->hotspot_order[count - 1]);
    if (last->link == END_MARK) return true;  // nothing appended since
    HeapFree(topic->hotspot_order);
    topic->hotspot_order = nullptr;
  }
  int count = Count(&topic->hotspots);
  auto *order = static_cast<Hotspot **>(HeapAlloc((static_cast<size_t>(count) + 1) * sizeof(Hotspot *)));
  if (order == nullptr) return false;
  int i = 0;
  for (Chain *at = topic->hotspots.link; at != END_MARK; at = at->link, ++i) {
    order[i] = HotspotOf(at);
    if (i > 0 && !Before(order[i - 1], order[i]->line, order[i]->column)) {
      HeapFree(order);
      return false;
    }
  }
  topic->hotspot_order = order;
  topic->hotspot_count = count;
  return true;
}

// Index of the first hotspot at or after (line, column).
static int LowerBound(const Topic *topic, LineIndex line, int16_t column) {
  int low = 0, high = topic->hotspot_count;
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (Before(topic->hotspot_order[middle], line, column)) low = middle + 1;
    else high = middle;
  }
  return low;
}

// Where the walk after `start` begins: 0 after the head, one past the
// hotspot otherwise; -1 when the hotspot is not the table's.
static int AfterStart(const Topic *topic, const Hotspot *start) {
  if (start == nullptr) return 0;
  int at = LowerBound(topic, start->line, start->column);
  return at < topic->hotspot_count && topic->hotspot_order[at] == start ? at + 1 : -1;
}

static bool Matches(const Hotspot *h, LineIndex first_line, LineIndex end_line, int16_t column) {
  return (h->line == first_line && h->column > column) || (h->line >= first_line && h->line < end_line);
}

// A loaded topic whose Hotspots are not linked yet is searched Line by Line:
// each search needs only the Lines it can match on, those of the window and
// the current hotspot's, and the order of the chain is that of the Lines and,
// within a Line, of its list. These give what the walks above give over the
// whole chain.

// The Lines that hold a match of Matches(first, end, 0): from `first` to the
// window's last, within the topic.
static LineIndex LastMatchLine(const Topic *topic, LineIndex first_line, LineIndex end_line) {
  LineIndex last = end_line - 1 > first_line ? end_line - 1 : first_line;
  return last < topic->line_count ? last : topic->line_count - 1;
}

// Line `index`'s Hotspots after `start` when it stands on that Line, all of
// them otherwise.
static Hotspot *LineHotspotsAfter(Topic *topic, LineIndex index, const Hotspot *start) {
  Hotspot *h = LineHotspots(topic, index);
  if (start == nullptr || start->line != index) return h;
  while (h != nullptr && h != start) h = NextOnLine(h);
  return h == nullptr ? nullptr : NextOnLine(h);
}

static Hotspot *ForwardByLines(Topic *topic, const Hotspot *start, LineIndex first_line, LineIndex end_line) {
  LineIndex from = start != nullptr && start->line > first_line ? start->line : first_line;
  if (from < 0) from = 0;
  for (LineIndex i = from; i <= LastMatchLine(topic, first_line, end_line); ++i)
    for (Hotspot *h = LineHotspotsAfter(topic, i, start); h != nullptr; h = NextOnLine(h))
      if (Matches(h, first_line, end_line, 0)) return h;
  return nullptr;
}

static Hotspot *BackwardByLines(Topic *topic, LineIndex first_line, LineIndex line, int16_t column) {
  Hotspot *found = nullptr;
  if (line >= 0 && line < topic->line_count)
    for (Hotspot *h = LineHotspots(topic, line); h != nullptr; h = NextOnLine(h))
      if (h->column < column) found = h;
  if (found != nullptr) return found;
  LineIndex from = line - 1 < topic->line_count ? line - 1 : topic->line_count - 1;
  for (LineIndex i = from; i >= first_line && i >= 0 && found == nullptr; --i)
    for (Hotspot *h = LineHotspots(topic, i); h != nullptr; h = NextOnLine(h)) found = h;
  return found;
}

static Hotspot *LastByLines(Topic *topic, const Hotspot *start, LineIndex first_line, LineIndex end_line) {
  LineIndex from = start->line > first_line ? start->line : first_line;
  if (from < 0) from = 0;
  for (LineIndex i = LastMatchLine(topic, first_line, end_line); i >= from; --i) {
    Hotspot *found = nullptr;
    for (Hotspot *h = LineHotspotsAfter(topic, i, start); h != nullptr; h = NextOnLine(h)) found = h;
    if (found != nullptr) return found;
  }
  return nullptr;
}

// FindHotspotForward from the head (start null) or after a hotspot.
static Hotspot *ForwardInTopic(Topic *topic, Hotspot *start, LineIndex first_line, LineIndex end_line) {
  if (!topic->hotspots_linked) return ForwardByLines(topic, start, first_line, end_line);
  Chain *link = start == nullptr ? &topic->hotspots : LinkOf(start);
  int from = HotspotTable(topic) ? AfterStart(topic, start) : -1;
  if (from < 0) return FindHotspotForward(link, first_line, end_line, 0);
  // Hotspots before the first line never match; past it, only those on the
  // first line (after column 0) or inside the window do, and those come first.
  int lower = LowerBound(topic, first_line, INT16_MIN);
  for (int i = from > lower ? from : lower; i < topic->hotspot_count; ++i) {
    Hotspot *h = topic->hotspot_order[i];
    if (Matches(h, first_line, end_line, 0)) return h;
    if (h->line > first_line && h->line >= end_line) break;
  }
  return nullptr;
}

// FindHotspotBackward over the whole chain: the last match is the first one
// met walking back from (line, column), and none lies before the lines the
// two clauses name.
static Hotspot *BackwardInTopic(Topic *topic, LineIndex first_line, LineIndex line, int16_t column) {
  if (!topic->hotspots_linked) return BackwardByLines(topic, first_line, line, column);
  if (!HotspotTable(topic)) return FindHotspotBackward(&topic->hotspots, first_line, line, column);
  LineIndex lowest = first_line < line ? first_line : line;
  for (int i = LowerBound(topic, line, column) - 1; i >= 0; --i) {
    Hotspot *h = topic->hotspot_order[i];
    if (h->line < lowest) break;
    if ((h->line == line && h->column < column) || (h->line >= first_line && h->line < line)) return h;
  }
  return nullptr;
}

// FindLastHotspotInRange after a hotspot, for a window of at least one line.
static Hotspot *LastInTopic(Topic *topic, Hotspot *start, LineIndex first_line, LineIndex end_line) {
  if (!topic->hotspots_linked) {
    if (start == nullptr) return nullptr;
    if (first_line < end_line) return LastByLines(topic, start, first_line, end_line);
    // A window of no lines (never drawn) is searched over the whole chain.
    if (!LinkAllHotspots(topic)) return nullptr;
  }
  int from = first_line < end_line && HotspotTable(topic) ? AfterStart(topic, start) : -1;
  if (start == nullptr || from < 0) return FindLastHotspotInRange(CurrentLink(topic), first_line, end_line, 0);
  // The walk ends at the first hotspot past the window; every one before it
  // from the first line on matches, so the last of them is the answer.
  int lower = LowerBound(topic, first_line, INT16_MIN);
  if (from < lower) from = lower;
  int end = LowerBound(topic, end_line, INT16_MIN);
  return end - 1 >= from ? topic->hotspot_order[end - 1] : nullptr;
}

// With wrapping the window shows the text from one place to another, which
// may begin and end inside Lines: a hotspot is in the window when any of its
// bytes is. The searches above pick by whole Lines; those below keep to the
// hotspots the rows show.
struct Shown {
  TextPlace first, end;
};

static Shown WindowShown(Topic *topic) {
  Shown shown;
  WindowSpan(topic, &shown.first, &shown.end);
  return shown;
}

static bool EndsBefore(const Hotspot *h, TextPlace place) {
  return h->line < place.line ||
         (h->line == place.line && h->column + static_cast<long>(HotspotDisplayLength(h)) <= place.column);
}

static bool StartsFrom(const Hotspot *h, TextPlace place) {
  return h->line > place.line || (h->line == place.line && h->column >= place.column);
}

// The Line after the last that the window shows a byte of.
static LineIndex EndLine(const Shown &shown) {
  return shown.end.column > 0 ? shown.end.line + 1 : shown.end.line;
}

static int16_t ColumnOf(long column) { return static_cast<int16_t>(column < INT16_MAX ? column : INT16_MAX); }

// The first hotspot after `start` (after the head when null) that the rows show.
static Hotspot *ForwardShown(Topic *topic, Hotspot *start, const Shown &shown) {
  LineIndex end_line = EndLine(shown);
  for (Hotspot *h = ForwardInTopic(topic, start, shown.first.line, end_line); h != nullptr;
       h = ForwardInTopic(topic, h, shown.first.line, end_line)) {
    if (StartsFrom(h, shown.end)) return nullptr;
    if (!EndsBefore(h, shown.first)) return h;
  }
  return nullptr;
}

// The last hotspot before the place that the rows show.
static Hotspot *BackwardShown(Topic *topic, TextPlace before, const Shown &shown) {
  if (shown.end.line < before.line || (shown.end.line == before.line && shown.end.column < before.column))
    before = shown.end;
  Hotspot *h = BackwardInTopic(topic, shown.first.line, before.line, ColumnOf(before.column));
  return h == nullptr || EndsBefore(h, shown.first) ? nullptr : h;
}

Hotspot *SelectFirstHotspot(Topic *topic) {
  Hotspot *found = WindowWraps() ? ForwardShown(topic, nullptr, WindowShown(topic))
                                 : ForwardInTopic(topic, nullptr, topic->top_line, WindowEnd(topic));
  if (found != nullptr) topic->current_hotspot = found;
  return found;
}

bool HotspotBringsBack(Topic *topic) {
  Hotspot *h = topic->current_hotspot;
  if (WindowWraps() || h == nullptr || topic->left_column == 0) return false;
  if (h->column + static_cast<long>(HotspotDisplayLength(h)) > ScreenColumns()) return false;
  topic->left_column = 0;
  return true;
}

static void MakeCurrent(Topic *topic, Hotspot *hotspot) {
  UnhighlightHotspot(topic);
  topic->current_hotspot = hotspot;
  if (HotspotBringsBack(topic)) DrawWindow(topic);
  HighlightHotspot(topic);
}

bool HotspotInView(Topic *topic, const Hotspot *hotspot) {
  if (hotspot == nullptr) return false;
  if (WindowWraps()) {
    Shown shown = WindowShown(topic);
    return !EndsBefore(hotspot, shown.first) && !StartsFrom(hotspot, shown.end);
  }
  if (hotspot->line < topic->top_line || hotspot->line >= WindowEnd(topic)) return false;
  long first = hotspot->column;
  long end = first + static_cast<long>(HotspotDisplayLength(hotspot));
  if (end == first) ++end;  // an empty one still stands at its column
  long left = topic->left_column;
  return end > left && first < left + ScreenColumns();
}

bool SelectFirstInView(Topic *topic) {
  if (WindowWraps()) {
    Hotspot *h = ForwardShown(topic, nullptr, WindowShown(topic));
    if (h != nullptr) MakeCurrent(topic, h);
    return h != nullptr;
  }
  // The window's hotspots in order; those wholly left or right of the
  // columns on view are passed over.
  LineIndex end = WindowEnd(topic);
  for (Hotspot *h = ForwardInTopic(topic, nullptr, topic->top_line, end); h != nullptr;
       h = ForwardInTopic(topic, h, topic->top_line, end)) {
    if (!HotspotInView(topic, h)) continue;
    MakeCurrent(topic, h);
    return true;
  }
  return false;
}

int HotspotsInView(Topic *topic, Hotspot **found, int room) {
  int count = 0;
  LineIndex end = WindowEnd(topic);
  for (Hotspot *h = ForwardInTopic(topic, nullptr, topic->top_line, end); h != nullptr;
       h = ForwardInTopic(topic, h, topic->top_line, end)) {
    if (!HotspotInView(topic, h)) continue;
    if (count < room) found[count] = h;
    ++count;
  }
  return count;
}

Hotspot *HotspotAt(Topic *topic, LineIndex line_index, long column) {
  if (line_index < 0 || line_index >= TopicLineCount(topic)) return nullptr;
  auto holds = [column](const Hotspot *h) {
    return column >= h->column && column < h->column + static_cast<long>(HotspotDisplayLength(h));
  };
  // A loaded topic's Line knows its own hotspots; one built record by
  // record has only the chain.
  if (topic->line_array != nullptr) {
    for (Hotspot *h = LineHotspots(topic, line_index); h != nullptr; h = NextOnLine(h))
      if (holds(h)) return h;
    return nullptr;
  }
  for (Chain *at = topic->hotspots.link; at != END_MARK; at = at->link) {
    Hotspot *h = HotspotOf(at);
    if (h->line == line_index && holds(h)) return h;
  }
  return nullptr;
}

void MakeHotspotCurrent(Topic *topic, Hotspot *hotspot) { MakeCurrent(topic, hotspot); }

void NextHotspot(Topic *topic) {
  Hotspot *found = nullptr;
  if (topic->current_hotspot != nullptr)
    found = WindowWraps() ? ForwardShown(topic, topic->current_hotspot, WindowShown(topic))
                          : ForwardInTopic(topic, topic->current_hotspot, topic->top_line, WindowEnd(topic));
  if (found != nullptr) {
    MakeCurrent(topic, found);
    return;
  }
  LineDown(topic);
  HighlightHotspot(topic);
}

void PreviousHotspot(Topic *topic) {
  Hotspot *current = topic->current_hotspot;
  Hotspot *found = nullptr;
  if (current != nullptr)
    found = WindowWraps() ? BackwardShown(topic, TextPlace{current->line, current->column}, WindowShown(topic))
                          : BackwardInTopic(topic, topic->top_line, current->line, current->column);
  if (found != nullptr) {
    MakeCurrent(topic, found);
    return;
  }
  LineUp(topic);
  HighlightHotspot(topic);
}

void WindowTopHotspot(Topic *topic) {
  PositionWindowRow(topic, topic->top_line, topic->top_row);
  DrawWindow(topic);
  SelectFirstHotspot(topic);
  HighlightHotspot(topic);
}

void WindowEndHotspot(Topic *topic) {
  Hotspot *current = topic->current_hotspot;
  if (current == nullptr) return;
  Hotspot *found;
  if (WindowWraps()) {
    Shown shown = WindowShown(topic);
    found = BackwardShown(topic, shown.end, shown);
    if (found != nullptr && !Before(current, found->line, found->column)) found = nullptr;
  } else {
    found = LastInTopic(topic, current, topic->top_line, WindowEnd(topic));
  }
  if (found != nullptr) MakeCurrent(topic, found);
}

