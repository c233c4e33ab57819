// The view loop. The window fields and the current hotspot live in the Topic
// and outlast the loop, so a topic shown again keeps its place and its
// selection.
#include "viewer/view_loop.h"

#include <cstdint>
#include <cstdio>

#include "base/messages.h"
#include "document/topic_loading.h"
#include "platform/output.h"
#include "platform/terminal.h"
#include "viewer/held_messages.h"
#include "viewer/hotspot_selection.h"
#include "viewer/keyboard.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/search_marks.h"
#include "viewer/status_lines.h"
#include "viewer/window.h"

// The whole screen: every row is written, so nothing needs erasing first.
static void DrawScreen(Topic *topic) {
  DrawSystemLine(nullptr);
  DrawTitleLine(nullptr, topic->name);
  DrawWindow(topic);
}

// Below the smallest usable size: one row that says so, and nothing else.
static void DrawTooSmall() {
  ClearScreen();
  char text[64];
  std::snprintf(text, sizeof text, MSG_SCREEN_TOO_SMALL, MIN_SCREEN_COLUMNS, MIN_SCREEN_ROWS);
  DrawTextRow(TITLE_LINE_ROW, text, TextColor());
}

// Only the window's last line follows a new height.
void DrawTopicAnew(Topic *topic) {
  if (ScreenTooSmall()) {
    DrawTooSmall();
    return;
  }
  ClearScreen();
  DrawScreen(topic);
  HighlightHotspot(topic);
  DrawSearchMarks(topic);
}

Command RunViewer(Topic *topic) {
  TermRaw();
  WaitForHeldMessages();
  TermTakeResize();  // a change of size while away is taken here
  OpenScreen();
  // A notice of the layers below (an index replaced by a scan, settings
  // passed over) is held like any other message of the system line.
  const char *notice = TakeSystemNotice();
  if (notice != nullptr) HoldSystemMessage(notice);
  // A long topic that came paused after its first Lines is drawn from them
  // when they fill the window, and read whole before the first key.
  if (TopicLoadPaused(topic) && (ScreenTooSmall() || topic->line_count <= WindowHeight()) && !FinishTopicLoad(topic))
    return TOPIC_CUT;
  if (ScreenTooSmall()) {
    DrawTooSmall();
  } else {
    DrawScreen(topic);
    if (topic->current_hotspot == nullptr) SelectFirstHotspot(topic);
    HighlightHotspot(topic);
    DrawSearchMarks(topic);
  }
  if (TopicLoadPaused(topic)) {
    OutFlush();  // the first window is on the screen while the rest is read
    if (!FinishTopicLoad(topic)) return TOPIC_CUT;
    PositionWindow(topic, topic->top_line);  // the Lines may have moved
  }
  for (;;) {
    Command command = ReadCommand();
    if (command == RESIZE_SCREEN) {
      TermTakeWindowSize();
      DrawTopicAnew(topic);
      continue;
    }
    if (ScreenTooSmall()) {
      // Only a larger window or the exit key leads on from here.
      if (command == EXIT) return EXIT;
      if (command == REDRAW || command == REDRAW_SCREEN) DrawTooSmall();
      continue;
    }
    // A message on the system line stays until the next key.
    if (command != REDRAW_SCREEN && ReleaseSystemMessage()) DrawSystemLine(nullptr);
    // The search commands keep the marks: the next search starts from the
    // match they mark.
    if (command != REDRAW_SCREEN && command != REDRAW && command != SEARCH && command != SEARCH_BACK &&
        command != SEARCH_NEXT && command != SEARCH_PREVIOUS)
      EndSearchMarks(topic);
    // No default: a command added to the enumeration and not handled here
    // is a compiler warning.
    switch (command) {
      case REDRAW_SCREEN:  // the terminal was taken away and given back
      case REDRAW:
        DrawTopicAnew(topic);
        break;
      case RESIZE_SCREEN: break;  // taken above
      case EXIT: return EXIT;
      case MAIN_TOPIC: return MAIN_TOPIC;
      case PREVIOS_TOPIC: return PREVIOS_TOPIC;
      case NEXT_TOPIC: return NEXT_TOPIC;
      case ENTER_HOTSPOT: return ENTER_HOTSPOT;
      case SYSTEM: return SYSTEM;
      case RETURN_TOPIC: return RETURN_TOPIC;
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
      case EDIT_TOPIC: return EDIT_TOPIC;
      case SEARCH: return SEARCH;
      case SEARCH_BACK: return SEARCH_BACK;
      case SEARCH_NEXT: return SEARCH_NEXT;
      case SEARCH_PREVIOUS: return SEARCH_PREVIOUS;
      case GOTO_TOPIC: return GOTO_TOPIC;
      case TOPIC_LIST: return TOPIC_LIST;
      case HELP: return HELP;
      case NO_COMMAND: break;  // an unbound key
      case COMMAND_COUNT: break;  // not a command
      case TOPIC_CUT: break;      // never read, only handed back
    }
  }
}
