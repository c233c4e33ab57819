// The window over a topic. Its position lives in the Topic itself, so a topic
// shown again from the cache reappears where it was left. Drawing minds the
// Shift-JIS boundaries at both edges of a row, so that no half character
// reaches the terminal.
#include "viewer/window.h"

#include <cstring>

#include "document/topic_lines.h"
#include "platform/heap.h"
#include "text/sjis.h"
#include "viewer/look.h"
#include "viewer/screen.h"


void DrawTextRow(int16_t row, const char *text, uint8_t attribute) {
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

void PositionWindow(Topic *topic, LineIndex line_index) {
  if (LineTable(topic)) {
    // A negative index, or one past the end, leaves the window as it is.
    if (line_index < 0 || line_index > topic->line_count) return;
    LineIndex bottom = line_index + WindowHeight();
    topic->top_line = line_index;
    topic->first_shown = LinkBefore(topic, line_index);
    topic->last_shown = LinkBefore(topic, bottom < topic->line_count ? bottom : topic->line_count);
    return;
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
  if (steps < 0) return;  // a negative index leaves the window as it is
  for (; steps > 0; --steps) {
    if (at->link == END_MARK) return;
    at = at->link;
  }
  topic->top_line = line_index;
  topic->first_shown = at;
  for (int16_t rows = WindowHeight(); rows > 0 && at->link != END_MARK; --rows) at = at->link;
  topic->last_shown = at;
}

void DrawWindow(Topic *topic) {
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
  if (topic->top_line == 0) return;
  PositionWindow(topic, topic->top_line - 1);
  ShiftRegionDown(WINDOW_TOP_ROW, 0, static_cast<int16_t>(WindowHeight() - 1), ScreenColumns(), 1);
  DrawLineText(WINDOW_TOP_ROW, DisplayText(topic, topic->first_shown->link), topic->left_column);
}

void LineDown(Topic *topic) {
  if (topic->last_shown->link == END_MARK) return;
  ++topic->top_line;
  topic->last_shown = topic->last_shown->link;
  topic->first_shown = topic->first_shown->link;
  ShiftRegionUp(WINDOW_TOP_ROW, 0, static_cast<int16_t>(WindowHeight() - 1), ScreenColumns(), 1);
  DrawLineText(WindowBottomRow(), DisplayText(topic, topic->last_shown), topic->left_column);
}

void PageUp(Topic *topic) {
  int n = topic->top_line - WindowHeight();
  if (n < 0) n = 0;
  PositionWindow(topic, n);
  DrawWindow(topic);
}

void PageDown(Topic *topic) {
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
  int n = TopicLineCount(topic) - WindowHeight();
  if (n < 0) n = 0;
  PositionWindow(topic, n);
  DrawWindow(topic);
}

void ScrollLeft(Topic *topic) {
  if (topic->left_column == 0) return;
  --topic->left_column;
  DrawWindow(topic);
}

void ScrollRight(Topic *topic) {
  ++topic->left_column;
  DrawWindow(topic);
}
