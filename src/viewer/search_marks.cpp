// The marks are drawn over the window as it stands, each match cut to whole
// characters where the window cuts its line.
#include "viewer/search_marks.h"

#include <cstring>

#include "document/text_format.h"
#include "document/topic_lines.h"
#include "text/sjis.h"
#include "viewer/hotspot_selection.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/window.h"

static SearchMatch match;
static bool active = false;       // the match is current: marked, and the next search starts from it
static bool marks_shown = false;  // its marks are on the screen

void SetSearchMatch(const SearchMatch &found) {
  match = found;
  active = true;
  marks_shown = false;
}

const SearchMatch *SearchMatchIn(const Topic *topic) { return active && match.topic == topic ? &match : nullptr; }

// One match marked where it shows in the window: cut at both edges to whole
// characters, as the window cuts the line.
static void MarkMatch(int16_t row, const char *text, long start, long length, long left) {
  long columns = ScreenColumns();
  if (DocumentEncoding() != ENC_SJIS) {
    // Bytes and columns part: the match's characters that lie whole between
    // the window's edges, found by one walk over the match.
    long column = static_cast<long>(TextColumns(text, static_cast<size_t>(start)));
    long from = -1, to = -1, from_column = 0;
    size_t end = static_cast<size_t>(start + length);
    for (size_t at = static_cast<size_t>(start); at < end;) {
      CharacterCells cells = CharacterCellsAt(DocumentEncoding(), text, end, at, AmbiguousColumns());
      if (column >= left && column + cells.columns <= left + columns) {
        if (from < 0) from = static_cast<long>(at), from_column = column;
        to = static_cast<long>(at + cells.bytes);
      }
      column += cells.columns;
      at += cells.bytes;
    }
    if (from < 0 || from >= to) return;
    char shown[LINE_BUFFER_SIZE];
    std::memcpy(shown, text + from, static_cast<size_t>(to - from));
    shown[to - from] = '\0';
    WriteClipped(row, static_cast<int16_t>(from_column - left), shown, HighLightColor());
    return;
  }
  long from = start < left ? left : start;
  long to = start + length < left + columns ? start + length : left + columns;
  if (from > start && ByteClassAt(text, from) == 2) ++from;
  if (to < start + length && ByteClassAt(text, to - 1) == 1) --to;
  if (from >= to) return;
  char shown[LINE_BUFFER_SIZE];
  std::memcpy(shown, text + from, static_cast<size_t>(to - from));
  shown[to - from] = '\0';
  WriteClipped(row, static_cast<int16_t>(from - left), shown, HighLightColor());
}

// With wrapping each row marks the parts of the matches that stand on it.
static void MarkWrappedRows(Topic *topic) {
  WindowRow row;
  bool more = FirstWindowRow(topic, &row);
  for (int16_t screen_row = WINDOW_TOP_ROW; more && screen_row <= WindowBottomRow();
       ++screen_row, more = NextWindowRow(topic, &row)) {
    long length;
    for (long found = 0; (found = FindInDisplay(match.text, row.text, found, &length)) >= 0; found += length) {
      if (found >= static_cast<long>(row.end)) break;
      long from = found > static_cast<long>(row.start) ? found : static_cast<long>(row.start);
      long to = found + length < static_cast<long>(row.end) ? found + length : static_cast<long>(row.end);
      if (from < to)
        WriteClippedRun(screen_row, RowColumn(row, static_cast<size_t>(from)), row.text + from,
                        static_cast<size_t>(to - from), HighLightColor());
    }
  }
}

void DrawSearchMarks(Topic *topic) {
  if (!active || match.topic != topic) return;
  if (WindowWraps()) {
    MarkWrappedRows(topic);
    marks_shown = true;
    return;
  }
  Chain *at = topic->first_shown;
  for (int16_t row = WINDOW_TOP_ROW; row <= WindowBottomRow() && at->link != END_MARK; ++row) {
    at = at->link;
    const char *text = DisplayText(topic, at);
    long length;
    for (long found = 0; (found = FindInDisplay(match.text, text, found, &length)) >= 0; found += length)
      MarkMatch(row, text, found, length, topic->left_column);
  }
  marks_shown = true;
}

void EndSearchMarks(Topic *topic) {
  if (!active) return;
  active = false;
  if (!marks_shown || match.topic != topic) return;
  marks_shown = false;
  DrawWindow(topic);
  HighlightHotspot(topic);
}
