// The list is made anew each time from the key bindings in force, so what it
// shows is what the keys do.
#include "viewer/help.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "platform/terminal.h"
#include "settings/settings_store.h"
#include "text/sjis.h"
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
    MSG_HELP_GOTO_TOPIC, MSG_HELP_TOPIC_LIST, MSG_HELP_HELP, MSG_HELP_FORWARD, MSG_HELP_VISITED,
    MSG_HELP_MARK, MSG_HELP_GO_MARK, MSG_HELP_WRAP, MSG_HELP_COLUMN0, MSG_HELP_HINT, MSG_HELP_RELOAD,
    MSG_HELP_MOUSE, MSG_HELP_HITS,
};

// The rows in the order a reader looks for them: the ways through the
// document together, the way forward beside the way back, the help last.
static constexpr Command ROW_ORDER[COMMAND_COUNT] = {
    EXIT, MAIN_TOPIC, PREVIOS_TOPIC, NEXT_TOPIC, ENTER_HOTSPOT, HINT, RETURN_TOPIC, FORWARD, VISITED, MARK,
    GO_MARK, SYSTEM, LEFT_SCROLL, RIGHT_SCROLL, COLUMN0, WRAP, PREVIOS_HOTSPOT, NEXT_HOTSPOT, PAGE_UP, PAGE_DOWN,
    PAGE_TOP, PAGE_END, WIN_TOP_HOTSPOT, WIN_END_HOTSPOT, WRITE_FILE_TOPIC, EDIT_TOPIC, RELOAD, REDRAW, MOUSE,
    SEARCH, SEARCH_BACK, SEARCH_NEXT, SEARCH_PREVIOUS, HITS, GOTO_TOPIC, TOPIC_LIST, HELP,
};

// Every command once: a command added without its row would be missing
// from the list.
static constexpr bool EveryCommandOnce() {
  for (int c = 0; c < COMMAND_COUNT; ++c) {
    int seen = 0;
    for (Command row : ROW_ORDER) seen += row == c ? 1 : 0;
    if (seen != 1) return false;
  }
  return true;
}
static_assert(EveryCommandOnce(), "one help row per command");

// The sideways keys move as far as the setting says.
static const char *Description(int command) {
  if (HalfWindowStep() && command == LEFT_SCROLL) return MSG_HELP_LEFT_SCROLL_HALF;
  if (HalfWindowStep() && command == RIGHT_SCROLL) return MSG_HELP_RIGHT_SCROLL_HALF;
  return DESCRIPTIONS[command];
}

static const size_t KEYS_COLUMN = 38;  // where the keys begin on a row
static const int KEYS_LIMIT = 64;      // keys named for one command

Topic *MakeHelpTopic() {
  Topic *topic = NewTopic("help");
  if (topic == nullptr) return nullptr;
  for (Command c : ROW_ORDER) {
    char row[3 * KEYS_COLUMN + KEYS_LIMIT * (KEY_NAME_SIZE + 2) + 64];
    size_t length = 0;
    row[length++] = ' ';
    row[length++] = ' ';
    // The keys begin at one column whatever the description's bytes.
    const char *description = InDocumentEncoding(Description(c));
    size_t described = 2;
    for (const char *d = description; *d != '\0';) {
      size_t bytes = CharacterBytes(d), columns = TextColumns(d, bytes);
      if (described + columns > KEYS_COLUMN - 1 || length + bytes > 2 * KEYS_COLUMN) break;
      std::memcpy(row + length, d, bytes);
      length += bytes;
      described += columns;
      d += bytes;
    }
    for (; described < KEYS_COLUMN; ++described) row[length++] = ' ';
    int16_t keys[KEYS_LIMIT];
    int count = KeysOfCommand(c, keys, KEYS_LIMIT);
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
    // The settings key that gives the command a key of one's own.
    length += static_cast<size_t>(std::snprintf(row + length, sizeof row - length, "  (%s)", KeySettingTable[c].name));
    row[length] = '\0';
    if (AddLine(&topic->lines, row) == nullptr) {
      FreeTopic(topic);
      return nullptr;
    }
  }
  // With the mouse on, a plain drag belongs to the viewer.
  if (AddLine(&topic->lines, "") == nullptr || AddLine(&topic->lines, MSG_HELP_MOUSE_SELECT) == nullptr) {
    FreeTopic(topic);
    return nullptr;
  }
  PositionWindow(topic, 0);
  return topic;
}

static void DrawHelp(Topic *topic) {
  DrawTextRow(TITLE_LINE_ROW, InDocumentEncoding(MSG_HELP_TITLE), TitleLineColor());
  DrawWindow(topic);
  DrawTextRow(SystemLineRow(), InDocumentEncoding(MSG_HELP_KEYS), SystemLineColor());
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
      case PAGE_TOP:
        topic->left_column = 0;
        PageTop(topic);
        break;
      case PAGE_END: PageEnd(topic); break;
      case LEFT_SCROLL: ScrollLeft(topic); break;
      case RIGHT_SCROLL: ScrollRight(topic); break;
      case COLUMN0:
        topic->left_column = 0;
        DrawWindow(topic);
        break;
      case HELP: done = true; break;  // F1 again, or a key the settings gave the list
      default: break;
    }
  }
  FreeTopic(topic);
}

// The first screen says how to reach the help, in place of the key guide,
// when the settings give no key guide of their own: a word after any
// notice of that screen.
void PostHelpHint() {
  char value[4];
  if (GetSetting("SystemLine", value, sizeof value) != nullptr) return;
  int16_t keys[KEYS_LIMIT];
  if (KeysOfCommand(HELP, keys, KEYS_LIMIT) == 0) return;
  char name[KEY_NAME_SIZE];
  NameKey(keys[0], name);
  // In the program's own encoding, as every notice is posted: the notice is
  // put in the document's when it is shown.
  char hint[STATUS_TEXT_SIZE];
  std::snprintf(hint, sizeof hint, MSG_FIRST_HINT, name);
  PostSystemNotice(hint);
}
