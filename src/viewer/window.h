// The topic window: the Lines of one Topic on the rows between the title
// line and the system line (1 to 22 on a 24-row screen), scrolled by
// line, page and column, with Shift-JIS-safe edges, in the attributes of
// viewer/look.h.
#pragma once

#include <cstdint>

#include "document/topic_records.h"

void DrawTextRow(int16_t row, const char *text, uint8_t attribute);
void DrawLineText(int16_t row, const char *text, int16_t left);
void PositionWindow(Topic *topic, LineIndex line_index);
// How many Lines the topic has; after the first call without a walk.
LineIndex TopicLineCount(Topic *topic);
void DrawWindow(Topic *topic);
void LineUp(Topic *topic);
void LineDown(Topic *topic);
void PageUp(Topic *topic);
void PageDown(Topic *topic);
void PageTop(Topic *topic);
void PageEnd(Topic *topic);
// By one column, or by half the window's width when the setting asks for
// it; with wrapping, nothing lies to the side and they do nothing.
void ScrollLeft(Topic *topic);
void ScrollRight(Topic *topic);
void SetHalfWindowStep(bool on);
bool HalfWindowStep();

// Wrapping: a Line longer than the window's width goes on over the rows
// below it (text/line_breaking.h says where it breaks), and the window
// scrolls by rows. `top_line` and `top_row` then name the first row shown;
// `left_column` is kept for the view without wrapping and not used.
bool WindowWraps();
void SetWindowWraps(bool on);
// The window's first Line and, with wrapping, its row of that Line (brought
// to the Line's last row when it has fewer); draws nothing.
void PositionWindowRow(Topic *topic, LineIndex line_index, int32_t row);

// With wrapping, one row of the window: which Line, and which bytes of its
// display text the row shows.
struct WindowRow {
  Chain *link;        // the Line's link
  LineIndex line;     // its index
  const char *text;   // its display text
  size_t length;      // the text's bytes
  size_t start, end;  // the row's bytes: start up to end
  int32_t part;       // the row's place among the Line's rows, from 0
};
// The window's first row, and the row after one (false at the topic's end).
bool FirstWindowRow(Topic *topic, WindowRow *row);
bool NextWindowRow(Topic *topic, WindowRow *row);
// Which row of Line `line_index` holds byte `column` of its display text.
int32_t RowOfColumn(Topic *topic, LineIndex line_index, long column);
// The screen column of byte `at` of the row's text.
int16_t RowColumn(const WindowRow &row, size_t at);

// A place in a topic's display text, and the stretch the window shows: from
// `first` up to `end` (not included). Without wrapping, whole Lines: from
// `top_line` to the Line after the window's last.
struct TextPlace {
  LineIndex line;
  long column;
};
void WindowSpan(Topic *topic, TextPlace *first, TextPlace *end);
// Bytes `column` to `column` + `length` of Line `line_index` drawn in the
// attribute wherever the wrapped window shows them, over as many rows as
// they take.
void DrawWindowText(Topic *topic, LineIndex line_index, long column, long length, uint8_t attribute);

// The one mapping between the topic's text and the window's cells, for
// whatever draws over the text or reads a place off the screen (the link
// labels, the mouse): where byte `column` of Line `line_index` shows (false
// when the window does not show it), and which Line and byte the cell at
// `row`, `screen_column` shows (false for a cell outside the window's text
// rows or below the topic's last Line).
bool WindowCellOf(Topic *topic, LineIndex line_index, long column, int16_t *row, int16_t *screen_column);
bool WindowPlaceAt(Topic *topic, int16_t row, int16_t screen_column, LineIndex *line_index, long *column);
// The display text of Line `line_index` (below the topic's count of Lines).
const char *WindowLineText(Topic *topic, LineIndex line_index);
// The same in either mode, with a style on top of the attribute; without
// wrapping, cut to whole characters where the window's edges cut the Line.
void DrawWindowStyled(Topic *topic, LineIndex line_index, long column, long length, uint8_t attribute,
                      uint8_t style);
