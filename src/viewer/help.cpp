// The list is made anew each time from the key bindings in force, so what it
// shows is what the keys do.
#include "viewer/help.h"

#include <cstring>

#include "base/messages.h"
#include "platform/terminal.h"
#include "viewer/key_names.h"
#include "viewer/keyboard.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/status_lines.h"
#include "viewer/window.h"

// What each command does, in the enumeration's order.
static const char *const DESCRIPTIONS[COMMAND_COUNT] = {
    MSG_HELP_EXIT, MSG_HELP_MAIN_TOPIC, MSG_HELP_PREVIOS_TOPIC, MSG_HELP_NEXT_TOPIC, MSG_HELP_ENTER_HOTSPOT,
    MSG_HELP_SYSTEM, MSG_HELP_RETURN_TOPIC, MSG_HELP_LEFT_SCROLL, MSG_HELP_RIGHT_SCROLL,
    MSG_HELP_PREVIOS_HOTSPOT, MSG_HELP_NEXT_HOTSPOT, MSG_HELP_PAGE_UP, MSG_HELP_PAGE_DOWN, MSG_HELP_PAGE_TOP,
    MSG_HELP_PAGE_END, MSG_HELP_WIN_TOP_HOTSPOT, MSG_HELP_WIN_END_HOTSPOT, MSG_HELP_WRITE_FILE_TOPIC,
    MSG_HELP_EDIT_TOPIC, MSG_HELP_REDRAW, MSG_HELP_SEARCH, MSG_HELP_SEARCH_BACK, MSG_HELP_SEARCH_NEXT, MSG_HELP_SEARCH_PREVIOUS,
    MSG_HELP_GOTO_TOPIC, MSG_HELP_TOPIC_LIST, MSG_HELP_HELP,
};

static const size_t KEYS_COLUMN = 38;  // where the keys begin on a row
static const int KEYS_LIMIT = 64;      // keys named for one command

Topic *MakeHelpTopic() {
  Topic *topic = NewTopic("help");
  if (topic == nullptr) return nullptr;
  for (int c = 0; c < COMMAND_COUNT; ++c) {
    char row[KEYS_COLUMN + KEYS_LIMIT * (KEY_NAME_SIZE + 2) + 4];
    size_t length = 0;
    row[length++] = ' ';
    row[length++] = ' ';
    for (const char *d = DESCRIPTIONS[c]; *d != '\0' && length < KEYS_COLUMN - 1; ++d) row[length++] = *d;
    while (length < KEYS_COLUMN) row[length++] = ' ';
    int16_t keys[KEYS_LIMIT];
    int count = KeysOfCommand(static_cast<Command>(c), keys, KEYS_LIMIT);
    for (int k = 0; k < count && k < KEYS_LIMIT; ++k) {
      char name[KEY_NAME_SIZE];
      NameKey(keys[k], name);
      if (k > 0) {
        row[length++] = ',';
        row[length++] = ' ';
      }
      size_t name_length = std::strlen(name);
      std::memcpy(row + length, name, name_length);
      length += name_length;
    }
    row[length] = '\0';
    if (AddLine(&topic->lines, row) == nullptr) {
      FreeTopic(topic);
      return nullptr;
    }
  }
  PositionWindow(topic, 0);
  return topic;
}

static void DrawHelp(Topic *topic) {
  DrawTextRow(TITLE_LINE_ROW, MSG_HELP_TITLE, TitleLineColor());
  DrawWindow(topic);
  DrawSystemLine(nullptr);
}

void RunHelp() {
  Topic *topic = MakeHelpTopic();
  if (topic == nullptr) return;
  DrawHelp(topic);
  for (bool done = false; !done;) {
    int16_t key = ReadLineKey();
    if (key == KEY_INPUT_END || key == 0x1B || key == 'q' || key == 'h') break;
    if (key == KEY_REDRAW || key == KEY_RESIZE) {
      if (key == KEY_RESIZE) {
        TermTakeWindowSize();
        ClearScreen();
        PositionWindow(topic, topic->top_line);
      }
      DrawHelp(topic);
      continue;
    }
    // The topic's own keys for scrolling; the others do nothing here.
    switch (LookupKey(key)) {
      case PREVIOS_HOTSPOT: LineUp(topic); break;
      case NEXT_HOTSPOT: LineDown(topic); break;
      case PAGE_UP: PageUp(topic); break;
      case PAGE_DOWN: PageDown(topic); break;
      case PAGE_TOP: PageTop(topic); break;
      case PAGE_END: PageEnd(topic); break;
      case LEFT_SCROLL: ScrollLeft(topic); break;
      case RIGHT_SCROLL: ScrollRight(topic); break;
      case HELP: done = true; break;  // F1 again, or a key the settings gave the list
      default: break;
    }
  }
  FreeTopic(topic);
}
