// The view loop. Moves between hotspots redraw only the two hotspots' texts;
// the window fields and the current hotspot live in the Topic and outlast the
// loop, so a topic shown again keeps its place and its selection.
#include "viewer/view_loop.h"

#include "platform/terminal.h"
#include "viewer/keyboard.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/status_lines.h"
#include "viewer/window.h"

static Hotspot *HotspotOf(Chain *link) { return RecordOf<Hotspot>(link); }

void DrawHotspot(Topic *topic, uint8_t attribute) {
  Hotspot *hotspot = topic->current_hotspot;
  if (hotspot == nullptr) return;
  int row = hotspot->line - topic->top_line + WINDOW_TOP_ROW;
  if (row < WINDOW_TOP_ROW || row > WindowBottomRow()) return;
  int column = hotspot->column - topic->left_column;
  if (column < 0 || column > ScreenColumns()) return;
  WriteClipped(static_cast<int16_t>(row), static_cast<int16_t>(column), hotspot->text, attribute);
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

Hotspot *SelectFirstHotspot(Topic *topic) {
  Hotspot *found = FindHotspotForward(&topic->hotspots, topic->top_line, WindowEnd(topic), 0);
  if (found != nullptr) topic->current_hotspot = found;
  return found;
}

static void MakeCurrent(Topic *topic, Hotspot *hotspot) {
  UnhighlightHotspot(topic);
  topic->current_hotspot = hotspot;
  HighlightHotspot(topic);
}

void NextHotspot(Topic *topic) {
  Hotspot *found = FindHotspotForward(CurrentLink(topic), topic->top_line, WindowEnd(topic), 0);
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
    found = FindHotspotBackward(&topic->hotspots, topic->top_line, current->line, current->column);
  if (found != nullptr) {
    MakeCurrent(topic, found);
    return;
  }
  LineUp(topic);
  HighlightHotspot(topic);
}

void WindowTopHotspot(Topic *topic) {
  PositionWindow(topic, topic->top_line);
  DrawWindow(topic);
  SelectFirstHotspot(topic);
  HighlightHotspot(topic);
}

void WindowEndHotspot(Topic *topic) {
  Hotspot *found = FindLastHotspotInRange(CurrentLink(topic), topic->top_line, WindowEnd(topic), 0);
  if (found != nullptr) MakeCurrent(topic, found);
}

// The whole screen: every row is written, so nothing needs erasing first.
static void DrawScreen(Topic *topic) {
  DrawSystemLine(nullptr);
  DrawTitleLine(nullptr, topic->name);
  DrawWindow(topic);
}

ViewExit RunViewer(Topic *topic) {
  TermRaw();
  DrawScreen(topic);
  if (topic->current_hotspot == nullptr) SelectFirstHotspot(topic);
  HighlightHotspot(topic);
  for (;;) {
    Command command = ReadCommand();
    if (ReleaseSystemMessage()) DrawSystemLine(nullptr);
    // No default: a command added to the enumeration and not handled here
    // is a compiler warning.
    switch (command) {
      case REDRAW_SCREEN:  // the terminal was taken away and given back
        DrawScreen(topic);
        HighlightHotspot(topic);
        break;
      case EXIT: return VIEW_EXIT;
      case MAIN_TOPIC: return VIEW_MAIN_TOPIC;
      case PREVIOS_TOPIC: return VIEW_PREVIOS_TOPIC;
      case NEXT_TOPIC: return VIEW_NEXT_TOPIC;
      case ENTER_HOTSPOT: return VIEW_ENTER_HOTSPOT;
      case SYSTEM: return VIEW_SYSTEM;
      case RETURN_TOPIC: return VIEW_RETURN_TOPIC;
      case LEFT_SCROLL: ScrollLeft(topic); break;
      case RIGHT_SCROLL: ScrollRight(topic); break;
      case PREVIOS_HOTSPOT: PreviousHotspot(topic); break;
      case NEXT_HOTSPOT: NextHotspot(topic); break;
      case PAGE_UP:
        PageUp(topic);
        SelectFirstHotspot(topic);
        HighlightHotspot(topic);
        break;
      case PAGE_DOWN:
        PageDown(topic);
        SelectFirstHotspot(topic);
        HighlightHotspot(topic);
        break;
      case PAGE_TOP:
        if (topic->top_line != 0) {
          PageTop(topic);
          SelectFirstHotspot(topic);
          HighlightHotspot(topic);
        }
        break;
      case PAGE_END:
        PageEnd(topic);
        SelectFirstHotspot(topic);
        HighlightHotspot(topic);
        break;
      case WIN_TOP_HOTSPOT: WindowTopHotspot(topic); break;
      case WIN_END_HOTSPOT: WindowEndHotspot(topic); break;
      case WRITE_FILE_TOPIC: ExportTopic(topic); break;
      case EDIT_TOPIC: return VIEW_EDIT_TOPIC;
      case NO_COMMAND: break;  // an unbound key
      case COMMAND_COUNT: break;  // not a command
    }
  }
}
