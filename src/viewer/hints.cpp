// The labels are drawn through the window's mapping from a Line's bytes to
// the screen's cells, so they stand wherever the window shows the hotspot.
// A label replaces whole characters: a double-byte character under a
// one-column label goes with a blank after the label, and no character is
// ever left half covered or hidden without being replaced.
#include "viewer/hints.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "platform/terminal.h"
#include "text/sjis.h"
#include "viewer/hotspot_selection.h"
#include "viewer/keyboard.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/search_marks.h"
#include "viewer/status_lines.h"
#include "viewer/window.h"

static const char HINT_LETTERS[] = "asdfghjkl";
static constexpr int LETTER_COUNT = sizeof HINT_LETTERS - 1;
static_assert(LETTER_COUNT * LETTER_COUNT == HINT_LIMIT, "two letters give every label");

void HintLabel(int index, int count, char label[HINT_LABEL_SIZE]) {
  if (count <= 9) {
    label[0] = static_cast<char>('1' + index);
    label[1] = '\0';
    return;
  }
  label[0] = HINT_LETTERS[index / LETTER_COUNT];
  label[1] = HINT_LETTERS[index % LETTER_COUNT];
  label[2] = '\0';
}

// The label over the hotspot's first cell on view. It covers as many whole
// characters as its width needs, blanks filling what a wide character left
// over; at the right edge it moves left until it fits, onto whole
// characters again.
static void DrawLabel(Topic *topic, const Hotspot *hotspot, const char *label, const char *prefix) {
  // Its first byte on view: a hotspot may begin left of the window, or on
  // a wrapped row above it.
  long start = hotspot->column;
  TextPlace first, end;
  WindowSpan(topic, &first, &end);
  if (WindowWraps() && hotspot->line == first.line && start < first.column) start = first.column;
  if (!WindowWraps() && start < topic->left_column) start = topic->left_column;
  long width = static_cast<long>(std::strlen(label));
  const char *text = WindowLineText(topic, hotspot->line);
  int16_t row, column;
  if (!WindowCellOf(topic, hotspot->line, start, &row, &column)) return;
  long over = column + width - ScreenColumns();
  if (over > 0) {
    start -= over;
    if (ByteClassAt(text, start) == BYTE_TRAIL) --start;
    if (!WindowCellOf(topic, hotspot->line, start, &row, &column)) return;
  }
  long length = static_cast<long>(std::strlen(text));
  long covered = 0;
  while (covered < width && start + covered < length)
    covered += ByteClassAt(text, start + covered) == BYTE_LEAD ? 2 : 1;
  if (covered < width) covered = width;
  char cells[8];
  std::memset(cells, ' ', sizeof cells);
  std::memcpy(cells, label, static_cast<size_t>(width));
  // A label whose first letter was typed shows only what is left to type.
  size_t typed = std::strlen(prefix);
  if (typed > 0) {
    if (std::strncmp(label, prefix, typed) != 0) return;
    for (size_t i = 0; i < typed; ++i) cells[i] = ' ';
  }
  WriteEmphasizedRun(row, column, cells, static_cast<size_t>(covered), HighLightColor());
}

static void DrawLabels(Topic *topic, Hotspot **hotspots, int count, const char *prefix) {
  int labelled = count < HINT_LIMIT ? count : HINT_LIMIT;
  for (int i = 0; i < labelled; ++i) {
    char label[HINT_LABEL_SIZE];
    HintLabel(i, count, label);
    DrawLabel(topic, hotspots[i], label, prefix);
  }
  char line[STATUS_TEXT_SIZE];
  if (prefix[0] == '\0') std::snprintf(line, sizeof line, "%s", MSG_HINT_KEYS);
  else std::snprintf(line, sizeof line, MSG_HINT_TYPED, prefix);
  DrawTextRow(SystemLineRow(), line, SystemLineColor());
}

// The window and its lines as they were before the labels.
static void DrawPlain(Topic *topic) {
  DrawWindow(topic);
  HighlightHotspot(topic);
  DrawSearchMarks(topic);
  DrawSystemLine(nullptr);
}

HintResult RunHints(Topic *topic) {
  Hotspot *hotspots[HINT_LIMIT];
  int count = HotspotsInView(topic, hotspots, HINT_LIMIT);
  if (count == 0) return HINT_CANCELLED;
  int labelled = count < HINT_LIMIT ? count : HINT_LIMIT;
  char prefix[HINT_LABEL_SIZE] = "";
  DrawLabels(topic, hotspots, count, prefix);
  for (;;) {
    int16_t key = ReadLineKey();
    if (key == KEY_REDRAW || key == KEY_RESIZE) {
      if (key == KEY_RESIZE) TermTakeWindowSize();
      return HINT_LOST;
    }
    if (key == KEY_INPUT_END || key == 0x1B) break;
    if (key == 8) {
      if (prefix[0] == '\0') continue;
      prefix[0] = '\0';
      DrawWindow(topic);
      HighlightHotspot(topic);
      DrawLabels(topic, hotspots, count, prefix);
      continue;
    }
    if (key < 0x20 || key > 0x7E) continue;
    size_t typed = std::strlen(prefix);
    prefix[typed] = static_cast<char>(key);
    prefix[typed + 1] = '\0';
    bool begins = false;
    for (int i = 0; i < labelled; ++i) {
      char label[HINT_LABEL_SIZE];
      HintLabel(i, count, label);
      if (std::strcmp(label, prefix) == 0) {
        topic->current_hotspot = hotspots[i];
        DrawPlain(topic);
        return HINT_CHOSEN;
      }
      begins = begins || std::strncmp(label, prefix, typed + 1) == 0;
    }
    if (!begins) {
      prefix[typed] = '\0';  // no label goes on so: the key is passed over
      continue;
    }
    // The labels that go on with the key are left, with what remains of them.
    DrawWindow(topic);
    HighlightHotspot(topic);
    DrawLabels(topic, hotspots, count, prefix);
  }
  DrawPlain(topic);
  return HINT_CANCELLED;
}
