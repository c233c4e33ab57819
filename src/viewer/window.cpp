// The window over a topic. Its position lives in the Topic itself, so a topic
// shown again from the cache reappears where it was left. Drawing minds the
// Shift-JIS boundaries at both edges of a row, so that no half character
// reaches the terminal.
#include "viewer/window.h"

#include <cstring>

#include "document/topic_lines.h"
#include "platform/heap.h"
#include "text/line_breaking.h"
#include "text/sjis.h"
#include "viewer/look.h"
#include "viewer/screen.h"


// A row of a document in an encoding whose columns are not its bytes: the
// characters that fit whole from `column` on, then the rest of the row
// erased, so that a wide character that would pass the last column shows
// as a blank there.
static void DrawCharacterRow(int16_t row, int16_t column, const char *text, uint8_t attribute) {
  size_t room = static_cast<size_t>(ScreenColumns() - column), used = 0;
  size_t bytes = TextBytesFitting(DocumentEncoding(), text, room, AmbiguousColumns(), &used);
  WriteFitted(row, column, text, bytes, attribute);
  size_t fitted = static_cast<size_t>(column) + used;
  if (fitted < static_cast<size_t>(ScreenColumns())) EraseToEnd(row, static_cast<int16_t>(fitted), attribute);
}

void DrawTextRow(int16_t row, const char *text, uint8_t attribute) {
  if (DocumentEncoding() != ENC_SJIS) {
    DrawCharacterRow(row, 0, text, attribute);
    return;
  }
  WriteClipped(row, 0, text, attribute);
  // A text that fills the row needs no clearing: the erase would name a
  // column beyond the screen, which terminals take as the last column and
  // so would wipe the last character written.
  size_t columns = TextColumns(text, std::strlen(text));
  if (columns < static_cast<size_t>(ScreenColumns()))
    EraseToEnd(row, static_cast<int16_t>(columns), attribute);
  int16_t last = LastColumn();
  if (ByteClassAt(text, static_cast<long>(TextBytesInColumns(text, last))) == BYTE_LEAD)
    EraseToEnd(row, last, attribute);
}

void DrawLineText(int16_t row, const char *text, int16_t left) {
  if (DocumentEncoding() != ENC_SJIS) {
    // The characters before the left column are passed over; one that the
    // edge cuts shows as blanks for the part of it inside the window.
    size_t length = std::strlen(text), at = 0, column = 0, left_columns = static_cast<uint16_t>(left);
    while (at < length) {
      CharacterCells cells = CharacterCellsAt(DocumentEncoding(), text, length, at, AmbiguousColumns());
      if (column + cells.columns > left_columns) break;
      column += cells.columns;
      at += cells.bytes;
    }
    if (at >= length) {
      EraseToEnd(row, 0, TextColor());
      return;
    }
    int16_t start = 0;
    if (column < left_columns) {
      CharacterCells cut = CharacterCellsAt(DocumentEncoding(), text, length, at, AmbiguousColumns());
      start = static_cast<int16_t>(column + cut.columns - left_columns);
      for (int16_t blank = 0; blank < start; ++blank) WriteClipped(row, blank, " ", TextColor());
      at += cut.bytes;
    }
    DrawCharacterRow(row, start, text + at, TextColor());
    return;
  }
  size_t columns = TextColumns(text, std::strlen(text));
  size_t left_columns = static_cast<uint16_t>(left);
  if (columns <= left_columns) {
    EraseToEnd(row, 0, TextColor());
    return;
  }
  size_t skipped = TextBytesInColumns(text, left_columns);
  if (ByteClassAt(text, static_cast<long>(skipped)) == BYTE_TRAIL) {
    // The left edge cuts a double-byte character: a blank stands for its
    // second half.
    WriteClipped(row, 0, " ", TextColor());
    WriteClipped(row, 1, text + skipped + 1, TextColor());
    size_t rest = columns - left_columns;
    if (rest < static_cast<size_t>(ScreenColumns()))
      EraseToEnd(row, static_cast<int16_t>(rest), TextColor());
    // A lead byte in the last column shows as nothing and would leave the
    // old character standing there; clear it as DrawTextRow does.
    int16_t last = LastColumn();
    if (ByteClassAt(text, static_cast<long>(TextBytesInColumns(text, left_columns + last))) == BYTE_LEAD)
      EraseToEnd(row, last, TextColor());
    return;
  }
  DrawTextRow(row, text + skipped, TextColor());
}

// The topic's line table, built at the first need: one walk of the chain,
// after which every position is reached at once. A table whose last Line has
// had another appended (a topic built up after it was shown) is built
// again. False when memory for it ran out: the walks below do without. A
// loaded topic's array of Lines is its table.
static bool LineTable(Topic *topic) {
  if (topic->line_array != nullptr) return true;
  if (topic->line_links != nullptr) {
    if (topic->line_links[topic->line_count]->link == END_MARK) return true;
    HeapFree(topic->line_links);
    topic->line_links = nullptr;
  }
  int count = Count(&topic->lines);
  auto *links = static_cast<Chain **>(HeapAlloc((static_cast<size_t>(count) + 1) * sizeof(Chain *)));
  if (links == nullptr) return false;
  Chain *at = &topic->lines;
  for (int i = 0; i <= count; ++i, at = at->link) links[i] = at;
  topic->line_links = links;
  topic->line_count = count;
  return true;
}

// The link before Line `index` (0 to line_count), through the table.
static Chain *LinkBefore(Topic *topic, LineIndex index) {
  if (topic->line_array == nullptr) return topic->line_links[index];
  return index == 0 ? &topic->lines : LinkOf(&topic->line_array[index - 1]);
}

LineIndex TopicLineCount(Topic *topic) {
  return LineTable(topic) ? topic->line_count : Count(&topic->lines);
}

static void ForgetLayout();

// False when the index is out of the topic and the window stays as it was.
static bool PlaceWindow(Topic *topic, LineIndex line_index) {
  ForgetLayout();  // its Lines may have moved since the window was laid out
  if (LineTable(topic)) {
    // A negative index, or one past the end, leaves the window as it is.
    if (line_index < 0 || line_index > topic->line_count) return false;
    LineIndex bottom = line_index + WindowHeight();
    topic->top_line = line_index;
    topic->first_shown = LinkBefore(topic, line_index);
    topic->last_shown = LinkBefore(topic, bottom < topic->line_count ? bottom : topic->line_count);
    return true;
  }
  Chain *at;
  int steps;
  if (line_index > topic->top_line) {
    at = topic->first_shown;
    steps = line_index - topic->top_line;
  } else {
    at = &topic->lines;
    steps = line_index;
  }
  if (steps < 0) return false;  // a negative index leaves the window as it is
  for (; steps > 0; --steps) {
    if (at->link == END_MARK) return false;
    at = at->link;
  }
  topic->top_line = line_index;
  topic->first_shown = at;
  for (int16_t rows = WindowHeight(); rows > 0 && at->link != END_MARK; --rows) at = at->link;
  topic->last_shown = at;
  return true;
}

void PositionWindow(Topic *topic, LineIndex line_index) {
  if (PlaceWindow(topic, line_index)) topic->top_row = 0;
}

void PositionWindowRow(Topic *topic, LineIndex line_index, int32_t row) {
  if (PlaceWindow(topic, line_index)) topic->top_row = row < 0 ? 0 : row;
}

// ---- Wrapping ----

static bool wraps = false;          // long Lines go on over the rows below
static bool half_window_step = false;  // the sideways keys move half a window

bool WindowWraps() { return wraps; }
void SetWindowWraps(bool on) { wraps = on; }
void SetHalfWindowStep(bool on) { half_window_step = on; }
bool HalfWindowStep() { return half_window_step; }

static size_t RowWidth() { return static_cast<size_t>(ScreenColumns()); }

// The link before Line `index`, or null when the topic has no such Line
// (one past the last is the last Line's link).
static Chain *LinkBeforeLine(Topic *topic, LineIndex index) {
  if (index < 0) return nullptr;
  if (LineTable(topic)) return index <= topic->line_count ? LinkBefore(topic, index) : nullptr;
  Chain *at = &topic->lines;
  for (; index > 0 && at->link != END_MARK; --index) at = at->link;
  return index == 0 ? at : nullptr;
}

// The first row of the Line at `link`.
static void BeginLine(Topic *topic, Chain *link, LineIndex index, WindowRow *row) {
  row->link = link;
  row->line = index;
  row->text = DisplayText(topic, link);
  row->length = std::strlen(row->text);
  row->start = 0;
  row->end = RowEnd(row->text, row->length, 0, RowWidth());
  row->part = 0;
}

static bool NextRowOfLine(WindowRow *row) {
  if (row->end >= row->length) return false;
  row->start = row->end;
  row->end = RowEnd(row->text, row->length, row->start, RowWidth());
  ++row->part;
  return true;
}

// Row `part` of Line `index`, or its last row when it has fewer.
static bool LineRow(Topic *topic, LineIndex index, int32_t part, WindowRow *row) {
  Chain *before = LinkBeforeLine(topic, index);
  if (before == nullptr || before->link == END_MARK) return false;
  BeginLine(topic, before->link, index, row);
  while (row->part < part && NextRowOfLine(row)) {
  }
  return true;
}

bool FirstWindowRow(Topic *topic, WindowRow *row) {
  if (topic->first_shown->link == END_MARK) return false;
  BeginLine(topic, topic->first_shown->link, topic->top_line, row);
  while (row->part < topic->top_row && NextRowOfLine(row)) {
  }
  return true;
}

bool NextWindowRow(Topic *topic, WindowRow *row) {
  if (NextRowOfLine(row)) return true;
  if (row->link->link == END_MARK) return false;
  BeginLine(topic, row->link->link, row->line + 1, row);
  return true;
}

static bool PreviousWindowRow(Topic *topic, WindowRow *row) {
  if (row->part > 0) return LineRow(topic, row->line, row->part - 1, row);
  return row->line > 0 && LineRow(topic, row->line - 1, INT32_MAX, row);
}

int32_t RowOfColumn(Topic *topic, LineIndex line_index, long column) {
  WindowRow row;
  if (!LineRow(topic, line_index, 0, &row)) return 0;
  while (static_cast<long>(row.end) <= column && NextRowOfLine(&row)) {
  }
  return row.part;
}

int16_t RowColumn(const WindowRow &row, size_t at) {
  return static_cast<int16_t>(TextColumns(row.text + row.start, at - row.start));
}

// The row is the window's first.
static void SetTop(Topic *topic, const WindowRow &row) {
  if (row.line != topic->top_line || topic->first_shown->link != row.link) {
    topic->top_line = row.line;
    topic->first_shown = LinkBeforeLine(topic, row.line);
  }
  topic->top_row = row.part;
}

// A row never cuts a character, so it needs no care at its edges.
static void DrawRow(int16_t screen_row, const WindowRow &row) {
  size_t bytes = row.end - row.start;
  if (bytes > 0) WriteClippedRun(screen_row, 0, row.text + row.start, bytes, TextColor());
  size_t columns = TextColumns(row.text + row.start, bytes);
  if (columns < RowWidth()) EraseToEnd(screen_row, static_cast<int16_t>(columns), TextColor());
}

// The window's first and last rows as last laid out, so that a key that
// moves by one row measures the one row that comes in, not the whole window.
// Every topic that comes on view is drawn whole first, which lays it out
// anew; the window's fields and size must still be those it was laid out
// for.
struct Layout {
  const Topic *topic;  // null: none
  uint32_t serial;
  Chain *first_shown;
  LineIndex top_line;
  int32_t top_row;
  int16_t width, height;
  int rows;               // rows with text, from the first: up to the height
  WindowRow first, last;  // valid when rows > 0
};
static Layout layout = {};

static void ForgetLayout() { layout.topic = nullptr; }

static void KeepLayout(const Topic *topic, const WindowRow &first, const WindowRow &last, int rows) {
  layout = Layout{topic, topic->serial, topic->first_shown, topic->top_line, topic->top_row, ScreenColumns(), WindowHeight(), rows,
                  first, last};
}

static bool LayoutHolds(const Topic *topic) {
  return layout.topic == topic && layout.serial == topic->serial && layout.first_shown == topic->first_shown && layout.top_line == topic->top_line &&
         layout.top_row == topic->top_row && layout.width == ScreenColumns() && layout.height == WindowHeight();
}

static void DrawWrappedWindow(Topic *topic) {
  WindowRow row, first{}, last{};
  bool more = FirstWindowRow(topic, &row);
  if (more) topic->top_row = row.part;  // a Line with fewer rows at this width
  topic->last_shown = topic->first_shown;
  int rows = 0;
  for (int16_t screen_row = WINDOW_TOP_ROW; screen_row <= WindowBottomRow(); ++screen_row) {
    if (!more) {
      EraseToEnd(screen_row, 0, TextColor());
      continue;
    }
    DrawRow(screen_row, row);
    if (rows++ == 0) first = row;
    last = row;
    topic->last_shown = row.link;
    more = NextWindowRow(topic, &row);
  }
  KeepLayout(topic, first, last, rows);
}

// The layout of the window as it stands, measured anew when it is not the
// one kept.
static const Layout &CurrentLayout(Topic *topic) {
  if (LayoutHolds(topic)) return layout;
  WindowRow row, first{}, last{};
  int rows = 0;
  for (bool more = FirstWindowRow(topic, &row); more && rows < WindowHeight(); more = NextWindowRow(topic, &row)) {
    if (rows++ == 0) {
      topic->top_row = row.part;
      first = row;
    }
    last = row;
  }
  KeepLayout(topic, first, last, rows);
  return layout;
}

// The row `count` rows after the first (false, with `row` at the topic's
// last row, when the topic ends before it; false and `row` unset when the
// window shows no row).
static bool RowAfterFirst(Topic *topic, int count, WindowRow *row) {
  if (!FirstWindowRow(topic, row)) return false;
  for (int i = 0; i < count; ++i) {
    WindowRow next = *row;
    if (!NextWindowRow(topic, &next)) return false;
    *row = next;
  }
  return true;
}

// Up to `count` rows back from the row; false when not one was there.
static bool RowsBack(Topic *topic, int count, WindowRow *row) {
  bool moved = false;
  for (int i = 0; i < count; ++i) {
    WindowRow previous = *row;
    if (!PreviousWindowRow(topic, &previous)) break;
    *row = previous;
    moved = true;
  }
  return moved;
}

void WindowSpan(Topic *topic, TextPlace *first, TextPlace *end) {
  if (!wraps) {
    *first = TextPlace{topic->top_line, 0};
    *end = TextPlace{topic->top_line + WindowHeight(), 0};
    return;
  }
  const Layout &shown = CurrentLayout(topic);
  if (shown.rows == 0) {
    *first = *end = TextPlace{topic->top_line, 0};
    return;
  }
  *first = TextPlace{shown.first.line, static_cast<long>(shown.first.start)};
  *end = TextPlace{shown.last.line, static_cast<long>(shown.last.end)};
}

// Without wrapping: the Line's row, and its bytes cut at both edges to
// whole characters, as DrawLineText cuts them.
static void DrawLineSpan(Topic *topic, LineIndex line_index, long column, long length, uint8_t attribute,
                         uint8_t style) {
  if (line_index < topic->top_line || line_index >= topic->top_line + WindowHeight()) return;
  Chain *before = LinkBeforeLine(topic, line_index);
  if (before == nullptr || before->link == END_MARK) return;
  const char *text = DisplayText(topic, before->link);
  long size = static_cast<long>(std::strlen(text));
  long left = topic->left_column, columns = ScreenColumns();
  auto row = static_cast<int16_t>(WINDOW_TOP_ROW + line_index - topic->top_line);
  if (DocumentEncoding() != ENC_SJIS) {
    // Bytes and columns part: the span's characters that lie whole between
    // the window's edges, found by one walk over the span.
    long at_column = static_cast<long>(TextColumns(text, static_cast<size_t>(column)));
    long from = -1, to = -1, from_column = 0;
    size_t end = static_cast<size_t>(column + length < size ? column + length : size);
    for (size_t at = static_cast<size_t>(column); at < end;) {
      CharacterCells cells = CharacterCellsAt(DocumentEncoding(), text, end, at, AmbiguousColumns());
      if (at_column >= left && at_column + cells.columns <= left + columns) {
        if (from < 0) from = static_cast<long>(at), from_column = at_column;
        to = static_cast<long>(at + cells.bytes);
      }
      at_column += cells.columns;
      at += cells.bytes;
    }
    if (from < 0 || from >= to) return;
    WriteStyledRun(row, static_cast<int16_t>(from_column - left), text + from, static_cast<size_t>(to - from),
                   attribute, style);
    return;
  }
  long from = column < left ? left : column;
  long to = column + length < left + columns ? column + length : left + columns;
  if (to > size) to = size;
  if (from > column && ByteClassAt(text, from) == BYTE_TRAIL) ++from;
  if (to < column + length && to > 0 && ByteClassAt(text, to - 1) == BYTE_LEAD) --to;
  if (from >= to) return;
  WriteStyledRun(row, static_cast<int16_t>(from - left), text + from, static_cast<size_t>(to - from), attribute, style);
}

void DrawWindowStyled(Topic *topic, LineIndex line_index, long column, long length, uint8_t attribute,
                      uint8_t style) {
  if (!wraps) {
    DrawLineSpan(topic, line_index, column, length, attribute, style);
    return;
  }
  WindowRow row;
  bool more = FirstWindowRow(topic, &row);
  for (int16_t screen_row = WINDOW_TOP_ROW; more && screen_row <= WindowBottomRow() && row.line <= line_index;
       ++screen_row, more = NextWindowRow(topic, &row)) {
    if (row.line != line_index) continue;
    long from = column > static_cast<long>(row.start) ? column : static_cast<long>(row.start);
    long to = column + length < static_cast<long>(row.end) ? column + length : static_cast<long>(row.end);
    if (from >= to) continue;
    WriteStyledRun(screen_row, RowColumn(row, static_cast<size_t>(from)), row.text + from,
                   static_cast<size_t>(to - from), attribute, style);
  }
}

void DrawWindowText(Topic *topic, LineIndex line_index, long column, long length, uint8_t attribute) {
  if (wraps) DrawWindowStyled(topic, line_index, column, length, attribute, 0);
}

// ---- Drawing and scrolling ----

void DrawWindow(Topic *topic) {
  if (wraps) {
    DrawWrappedWindow(topic);
    return;
  }
  Chain *at = topic->first_shown;
  int16_t height = WindowHeight();
  for (int16_t row = WINDOW_TOP_ROW; row < WINDOW_TOP_ROW + height; ++row) {
    if (at->link == END_MARK) {
      topic->last_shown = at;
      EraseToEnd(row, 0, TextColor());
    } else {
      at = at->link;
      DrawLineText(row, DisplayText(topic, at), topic->left_column);
      topic->last_shown = at;
    }
  }
}

void LineUp(Topic *topic) {
  if (wraps) {
    const Layout &shown = CurrentLayout(topic);
    WindowRow first = shown.first, last = shown.last;
    int rows = shown.rows;
    if (rows == 0 || !PreviousWindowRow(topic, &first)) return;
    // A full window loses its last row; one that ends with the topic keeps it.
    if (rows == WindowHeight()) PreviousWindowRow(topic, &last);
    else ++rows;
    SetTop(topic, first);
    ShiftRegionDown(WINDOW_TOP_ROW, 0, static_cast<int16_t>(WindowHeight() - 1), ScreenColumns(), 1);
    DrawRow(WINDOW_TOP_ROW, first);
    topic->last_shown = last.link;
    KeepLayout(topic, first, last, rows);
    return;
  }
  if (topic->top_line == 0) return;
  PositionWindow(topic, topic->top_line - 1);
  ShiftRegionDown(WINDOW_TOP_ROW, 0, static_cast<int16_t>(WindowHeight() - 1), ScreenColumns(), 1);
  DrawLineText(WINDOW_TOP_ROW, DisplayText(topic, topic->first_shown->link), topic->left_column);
}

void LineDown(Topic *topic) {
  if (wraps) {
    // The row that comes in below the window's last.
    const Layout &shown = CurrentLayout(topic);
    if (shown.rows < WindowHeight()) return;  // the topic ends in the window
    WindowRow first = shown.first, last = shown.last;
    if (!NextWindowRow(topic, &last)) return;
    NextWindowRow(topic, &first);
    SetTop(topic, first);
    ShiftRegionUp(WINDOW_TOP_ROW, 0, static_cast<int16_t>(WindowHeight() - 1), ScreenColumns(), 1);
    DrawRow(WindowBottomRow(), last);
    topic->last_shown = last.link;
    KeepLayout(topic, first, last, shown.rows);
    return;
  }
  if (topic->last_shown->link == END_MARK) return;
  ++topic->top_line;
  topic->last_shown = topic->last_shown->link;
  topic->first_shown = topic->first_shown->link;
  ShiftRegionUp(WINDOW_TOP_ROW, 0, static_cast<int16_t>(WindowHeight() - 1), ScreenColumns(), 1);
  DrawLineText(WindowBottomRow(), DisplayText(topic, topic->last_shown), topic->left_column);
}

void PageUp(Topic *topic) {
  if (wraps) {
    WindowRow row;
    if (FirstWindowRow(topic, &row) && RowsBack(topic, WindowHeight(), &row)) SetTop(topic, row);
    DrawWindow(topic);
    return;
  }
  int n = topic->top_line - WindowHeight();
  if (n < 0) n = 0;
  PositionWindow(topic, n);
  DrawWindow(topic);
}

void PageDown(Topic *topic) {
  if (wraps) {
    // On by a window's height; from a start at or past the end, the last
    // three rows at the top.
    WindowRow row;
    if (FirstWindowRow(topic, &row)) {
      if (RowAfterFirst(topic, WindowHeight(), &row)) {
        SetTop(topic, row);
      } else if (PreviousWindowRow(topic, &row) && PreviousWindowRow(topic, &row)) {
        SetTop(topic, row);  // `row` stood at the topic's last row
      }
    }
    DrawWindow(topic);
    return;
  }
  int count = TopicLineCount(topic);
  int n = topic->top_line + WindowHeight();
  if (n >= count) n = count - 3;
  PositionWindow(topic, n);
  DrawWindow(topic);
}

void PageTop(Topic *topic) {
  PositionWindow(topic, 0);
  DrawWindow(topic);
}

void PageEnd(Topic *topic) {
  if (wraps) {
    // The last row on the window's last row, or the topic from its start.
    WindowRow row;
    LineIndex count = TopicLineCount(topic);
    if (count > 0 && LineRow(topic, count - 1, INT32_MAX, &row)) {
      RowsBack(topic, WindowHeight() - 1, &row);
      SetTop(topic, row);
    }
    DrawWindow(topic);
    return;
  }
  int n = TopicLineCount(topic) - WindowHeight();
  if (n < 0) n = 0;
  PositionWindow(topic, n);
  DrawWindow(topic);
}

static int16_t SideStep() {
  int16_t half = static_cast<int16_t>(ScreenColumns() / 2);
  return half_window_step && half > 0 ? half : 1;
}

void ScrollLeft(Topic *topic) {
  if (wraps || topic->left_column == 0) return;
  int16_t step = SideStep();
  topic->left_column = static_cast<int16_t>(topic->left_column > step ? topic->left_column - step : 0);
  DrawWindow(topic);
}

void ScrollRight(Topic *topic) {
  if (wraps) return;
  int16_t step = SideStep();
  topic->left_column = static_cast<int16_t>(topic->left_column < INT16_MAX - step ? topic->left_column + step : INT16_MAX);
  DrawWindow(topic);
}

// With wrapping, the window's rows are walked from its first: at most a
// window height of them.
bool WindowCellOf(Topic *topic, LineIndex line_index, long column, int16_t *row, int16_t *screen_column) {
  if (wraps) {
    WindowRow shown;
    bool more = FirstWindowRow(topic, &shown);
    for (int16_t at = WINDOW_TOP_ROW; more && at <= WindowBottomRow(); ++at, more = NextWindowRow(topic, &shown)) {
      if (shown.line > line_index) return false;
      if (shown.line < line_index || column < static_cast<long>(shown.start) || column >= static_cast<long>(shown.end))
        continue;
      *row = at;
      *screen_column = RowColumn(shown, static_cast<size_t>(column));
      return true;
    }
    return false;
  }
  long at_row = static_cast<long>(line_index) - topic->top_line + WINDOW_TOP_ROW;
  long at_column = column - topic->left_column;
  if (at_row < WINDOW_TOP_ROW || at_row > WindowBottomRow() || at_column < 0 || at_column >= ScreenColumns())
    return false;
  *row = static_cast<int16_t>(at_row);
  *screen_column = static_cast<int16_t>(at_column);
  return true;
}

bool WindowPlaceAt(Topic *topic, int16_t row, int16_t screen_column, LineIndex *line_index, long *column) {
  if (row < WINDOW_TOP_ROW || row > WindowBottomRow() || screen_column < 0 || screen_column >= ScreenColumns())
    return false;
  if (wraps) {
    WindowRow shown;
    bool more = FirstWindowRow(topic, &shown);
    for (int16_t at = WINDOW_TOP_ROW; more && at < row; ++at) more = NextWindowRow(topic, &shown);
    if (!more) return false;
    *line_index = shown.line;
    *column = static_cast<long>(shown.start + TextBytesInColumns(shown.text + shown.start, static_cast<size_t>(screen_column)));
    return true;
  }
  LineIndex line = topic->top_line + (row - WINDOW_TOP_ROW);
  if (line >= TopicLineCount(topic)) return false;
  *line_index = line;
  *column = static_cast<long>(topic->left_column) + screen_column;
  return true;
}

const char *WindowLineText(Topic *topic, LineIndex line_index) {
  if (LineTable(topic)) return DisplayText(topic, LinkBefore(topic, line_index + 1));
  Chain *at = topic->lines.link;
  for (LineIndex i = 0; i < line_index && at->link != END_MARK; ++i) at = at->link;
  return DisplayText(topic, at);
}
