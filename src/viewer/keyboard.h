// Keys and key bindings: one key at a time from the console as a key code
// (0x100 + the PC scan code for keys without a character), mapped to a
// Command through a chain of bindings built from defaults and settings.
#pragma once

#include <cstdint>

#include "platform/key_decoder.h"

// The viewer's commands. A new command is added here, with its row in the
// settings table and its default keys in keyboard.cpp, and handled by the
// view loop; nothing else counts them.
enum Command : int16_t {
  EXIT = 0, MAIN_TOPIC, PREVIOS_TOPIC, NEXT_TOPIC, ENTER_HOTSPOT, SYSTEM, RETURN_TOPIC,
  LEFT_SCROLL, RIGHT_SCROLL, PREVIOS_HOTSPOT, NEXT_HOTSPOT, PAGE_UP, PAGE_DOWN,
  PAGE_TOP, PAGE_END, WIN_TOP_HOTSPOT, WIN_END_HOTSPOT, WRITE_FILE_TOPIC, EDIT_TOPIC,
  REDRAW,         // draws the whole screen anew (Ctrl+L)
  SEARCH, SEARCH_BACK, SEARCH_NEXT, SEARCH_PREVIOUS, GOTO_TOPIC, TOPIC_LIST, HELP,
  FORWARD,        // steps forward again through the history of visits
  VISITED,        // the list of visits
  MARK,           // sets the mark named by the next key
  GO_MARK,        // goes to the mark named by the next key
  WRAP,           // long lines wrapped over the rows below, or cut at the edge
  COLUMN0,        // the window back to column 0
  HINT,           // labels the links in view, to follow one by its label
  RELOAD,         // reads the document again from its file
  MOUSE,          // the mouse on or off
  HITS,           // the list of every hit of a search text
  COMMAND_COUNT,  // not a command: how many there are
  // What ReadCommand gives besides commands; no key can be bound to these.
  NO_COMMAND,     // a key that is bound to nothing
  REDRAW_SCREEN,  // stopped and continued: the screen is lost
  RESIZE_SCREEN,  // the window changed size: lay out and draw anew
  MOUSE_REPORT,   // a click or a wheel step: LastMouseReport says which
  // What RunViewer gives besides the commands that end a view.
  JUMP_BACK,      // '' after the mark key: back to where the last jump came from
  LINES_UNMADE,   // a Line on view found no memory for its parse: the run cannot go on
  CLICK_HOTSPOT,  // the current hotspot followed by the mouse: a command asks first
  FILE_CHANGED,   // the document changed on disk and has been still since: read it again
};

// What the console gives besides keys. ReadRawKey and ReadKey pass them on;
// ReadCommand turns the end of input into EXIT, a continue into
// REDRAW_SCREEN and a new size into RESIZE_SCREEN, so the view loop ends or
// draws the whole screen anew.
constexpr int16_t KEY_INPUT_END = -1;  // standard input ended
constexpr int16_t KEY_REDRAW = -3;     // stopped and continued: the screen is lost
constexpr int16_t KEY_RESIZE = -4;     // the window changed size
constexpr int16_t KEY_MOUSE = -5;      // a mouse report (only ReadCommandKey gives it)

struct KeySetting {
  Command command;
  const char *name;  // the setting that adds a key to it
};
struct DefaultKey {
  int16_t key;  // key code
  Command command;
};
// One row per command, in the order of the enumeration.
extern const KeySetting KeySettingTable[COMMAND_COUNT];
int DefaultKeyCount();
const DefaultKey &DefaultKeyAt(int index);

// One console byte (0 to 255), or KEY_INPUT_END, KEY_REDRAW, KEY_RESIZE or
// KEY_MOUSE.
int ReadRawKey();
// A key code, or KEY_INPUT_END, KEY_REDRAW or KEY_RESIZE. An Esc with a
// printable key at once after it is Alt and that key: one key of its own
// (0x100), so that Alt+q neither leaves nor types a q. Mouse reports are
// passed over: a wheel turned by chance answers no question.
int16_t ReadKey();
// ReadKey for the input line and the lists, where Esc only backs out: an Esc
// with a printable key at once after it is Esc, and that key is the next
// one read, by whatever reads next.
int16_t ReadLineKey();
// True when a key (or what the console gives besides keys) waits to be
// read, so that ReadKey would not wait for one: for work that goes on while
// the reader looks and gives way to the next key.
bool KeyWaiting();
void AddBinding(int16_t key, Command command);
// The defaults, then one binding for each key setting that is present; and
// the wait after Esc for the rest of a sequence from "EscDelay"
// (milliseconds, 50 unless set, at least 5).
void BuildKeyBindings();
// The binding added last for the key wins; NO_COMMAND for an unbound key.
Command LookupKey(int16_t key);
// How far a list's selection moves for `key` (the cursor and page keys and
// the keys bound to their commands, with `rows` shown of `count` entries):
// false for a key that moves nothing.
bool ListStep(int16_t key, int rows, long count, long *step);
// A Command, NO_COMMAND for an unbound key, EXIT at the end of input,
// REDRAW_SCREEN after a continue, RESIZE_SCREEN after a change of size,
// MOUSE_REPORT for a mouse report.
Command ReadCommand();
// The report of the last MOUSE_REPORT.
MouseReport LastMouseReport();
// The same, with the key that gave it in `key` (0 for what no key gave).
Command ReadCommandKey(int16_t *key);
int KeyBindingCount();
// The keys that give the command now (a key bound again to another command
// later gives that one instead), in the order they were added (the
// defaults' order, then the settings'): their count, at most `room` of them
// stored.
int KeysOfCommand(Command command, int16_t *keys, int room);
// Leaves no binding: every key is unbound until the next build or add.
void FreeKeyBindings();
