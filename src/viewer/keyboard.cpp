// Keys come from the terminal layer as bytes; the key decoder turns the
// terminal's escape sequences into the PC console's zero byte and scan code,
// so everything from ReadKey on reads like the DOS console.
#include "viewer/keyboard.h"

#include "base/chain.h"

#include "text/sjis.h"
#include "platform/heap.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"
#include "settings/settings_store.h"

struct KeyBinding {
  Chain link;  // next binding
  int16_t key;
  Command command;
};

// The bindings' chain, made empty the first time it is asked for: by then
// END_MARK has its value, whatever order the modules were initialised in.
static Chain *KeyBindings() {
  static Chain bindings = {END_MARK};
  return &bindings;
}

constexpr KeySetting KeySettingTable[COMMAND_COUNT] = {
    {EXIT, "EXIT_KEY"},
    {MAIN_TOPIC, "MAIN_TOPIC_KEY"},
    {PREVIOS_TOPIC, "PREVIOS_TOPIC_KEY"},
    {NEXT_TOPIC, "NEXT_TOPIC_KEY"},
    {ENTER_HOTSPOT, "ENTER_HOTSPOT_KEY"},
    {SYSTEM, "SYSTEM_KEY"},
    {RETURN_TOPIC, "RETURN_TOPIC_KEY"},
    {LEFT_SCROLL, "LEFT_SCROLL_KEY"},
    {RIGHT_SCROLL, "RIGHT_SCROLL_KEY"},
    {PREVIOS_HOTSPOT, "PREVIOS_HOTSPOT_KEY"},
    {NEXT_HOTSPOT, "NEXT_HOTSPOT_KEY"},
    {PAGE_UP, "PAGE_UP_KEY"},
    {PAGE_DOWN, "PAGE_DOWN_KEY"},
    {PAGE_TOP, "PAGE_TOP_KEY"},
    {PAGE_END, "PAGE_END_KEY"},
    {WIN_TOP_HOTSPOT, "WIN_TOP_HOTSPOT_KEY"},
    {WIN_END_HOTSPOT, "WIN_END_HOTSPOT_KEY"},
    {WRITE_FILE_TOPIC, "WRITE_FILE_TOPIC_KEY"},
    {EDIT_TOPIC, "EDIT_TOPIC_KEY"},
    {REDRAW, "REDRAW_KEY"},
    {SEARCH, "SEARCH_KEY"},
    {SEARCH_BACK, "SEARCH_BACK_KEY"},
    {SEARCH_NEXT, "SEARCH_NEXT_KEY"},
    {SEARCH_PREVIOUS, "SEARCH_PREVIOUS_KEY"},
    {GOTO_TOPIC, "GOTO_TOPIC_KEY"},
    {TOPIC_LIST, "TOPIC_LIST_KEY"},
    {HELP, "HELP_KEY"},
    {FORWARD, "FORWARD_KEY"},
    {VISITED, "VISITED_KEY"},
    {MARK, "MARK_KEY"},
    {GO_MARK, "GO_MARK_KEY"},
    {WRAP, "WRAP_KEY"},
    {COLUMN0, "COLUMN0_KEY"},
    {HINT, "HINT_KEY"},
    {RELOAD, "RELOAD_KEY"},
    {MOUSE, "MOUSE_KEY"},
    {HITS, "HITS_KEY"},
};

static const DefaultKey DefaultKeyTable[] = {
    {0x0071, EXIT},              // q
    {0x001B, EXIT},              // Esc
    {0x0009, MAIN_TOPIC},        // Tab
    {0x0184, PREVIOS_TOPIC},     // Ctrl+Page Up
    {0x0176, NEXT_TOPIC},        // Ctrl+Page Down
    {0x0010, PREVIOS_TOPIC},     // Ctrl+P
    {0x000E, NEXT_TOPIC},        // Ctrl+N
    {0x0020, ENTER_HOTSPOT},     // Space
    {0x000D, ENTER_HOTSPOT},     // Enter
    {0x002B, SYSTEM},            // +
    {0x0008, RETURN_TOPIC},      // Backspace
    {0x014B, LEFT_SCROLL},       // Left arrow
    {0x014D, RIGHT_SCROLL},      // Right arrow
    {0x0001, LEFT_SCROLL},       // Ctrl+A
    {0x0006, RIGHT_SCROLL},      // Ctrl+F
    {0x000B, PREVIOS_HOTSPOT},   // Ctrl+K
    {0x0005, PREVIOS_HOTSPOT},   // Ctrl+E
    {0x0148, PREVIOS_HOTSPOT},   // Up arrow
    {0x000A, NEXT_HOTSPOT},      // Ctrl+J
    {0x0018, NEXT_HOTSPOT},      // Ctrl+X
    {0x0150, NEXT_HOTSPOT},      // Down arrow
    {0x0012, PAGE_UP},           // Ctrl+R
    {0x0149, PAGE_UP},           // Page Up
    {0x0003, PAGE_DOWN},         // Ctrl+C
    {0x0151, PAGE_DOWN},         // Page Down
    {0x0147, PAGE_TOP},          // Home
    {0x014F, PAGE_END},          // End
    {0x0177, WIN_TOP_HOTSPOT},   // Ctrl+Home
    {0x0175, WIN_END_HOTSPOT},   // Ctrl+End
    {0x0017, WIN_TOP_HOTSPOT},   // Ctrl+W
    {0x001A, WIN_END_HOTSPOT},   // Ctrl+Z
    {0x0152, WRITE_FILE_TOPIC},  // Insert
    {0x0046, WRITE_FILE_TOPIC},  // F (capital only)
    {0x0065, EDIT_TOPIC},        // e
    {0x0045, EDIT_TOPIC},        // E
    {0x000C, REDRAW},            // Ctrl+L, as other full-screen programs take it
    {0x002F, SEARCH},            // /
    {0x003F, SEARCH_BACK},       // ?
    {0x006E, SEARCH_NEXT},       // n
    {0x004E, SEARCH_PREVIOUS},   // N
    {0x0067, GOTO_TOPIC},        // g
    {0x006C, TOPIC_LIST},        // l
    {0x0068, HELP},              // h
    {0x013B, HELP},              // F1
    {0x0174, FORWARD},           // Ctrl+Right, the way back's other way
    {0x001D, FORWARD},           // Ctrl+], where Ctrl+Right does not reach the program
    {0x0056, VISITED},           // V
    {0x006D, MARK},              // m
    {0x0027, GO_MARK},           // '
    {0x0077, WRAP},              // w
    {0x0030, COLUMN0},           // 0
    {0x003B, HINT},              // ;
    {0x0052, RELOAD},            // R
    {0x004D, MOUSE},             // M
    {0x0026, HITS},              // &
};

// A row out of place would bind every later setting to the wrong command.
static constexpr bool SettingRowsInOrder() {
  for (int i = 0; i < COMMAND_COUNT; ++i)
    if (KeySettingTable[i].command != i || KeySettingTable[i].name == nullptr) return false;
  return true;
}
static_assert(SettingRowsInOrder(), "one settings row per command, in the enumeration's order");

int DefaultKeyCount() { return static_cast<int>(sizeof DefaultKeyTable / sizeof DefaultKeyTable[0]); }
const DefaultKey &DefaultKeyAt(int index) { return DefaultKeyTable[index]; }

static KeyDecoder decoder = {};  // all zero: no sequence open, nothing ready

int ReadRawKey() {
  for (;;) {
    int ready = KeyDecoderTake(&decoder);
    if (ready == KEY_DECODED_MOUSE) return KEY_MOUSE;
    if (ready >= 0) return ready;
    int got = TermReadByte(KeyDecoderWait(&decoder));
    if (got == TERM_REDRAW) return KEY_REDRAW;
    if (got == TERM_RESIZE) return KEY_RESIZE;
    if (got == TERM_END) {
      // A lone Esc just before the end is still the Esc key.
      KeyDecoderFeed(&decoder, KEY_FEED_TIMEOUT);
      ready = KeyDecoderTake(&decoder);
      return ready >= 0 ? ready : KEY_INPUT_END;
    }
    KeyDecoderFeed(&decoder, got == TERM_TIMEOUT ? KEY_FEED_TIMEOUT : got);
  }
}

// A key code or a mouse report.
static int16_t ReadKeyOrMouse() {
  int byte = ReadRawKey();
  if (byte != 0) return static_cast<int16_t>(byte);
  int scan = ReadRawKey();
  if (scan < 0) return static_cast<int16_t>(scan);
  return static_cast<int16_t>(0x100 + scan);
}

int16_t ReadKey() {
  int16_t key;
  do key = ReadKeyOrMouse();
  while (key == KEY_MOUSE);
  return key;
}

int16_t ReadLineKey() {
  decoder.esc_then_key = true;
  int16_t key = ReadKey();
  decoder.esc_then_key = false;
  return key;
}

MouseReport LastMouseReport() { return decoder.mouse; }
bool KeyWaiting() { return decoder.ready_next < decoder.ready_count || decoder.length > 0 || TermInputWaiting(); }

void AddBinding(int16_t key, Command command) {
  KeyBinding *binding = static_cast<KeyBinding *>(HeapAlloc(sizeof(KeyBinding)));
  if (binding == nullptr) return;
  binding->link.link = END_MARK;
  binding->key = key;
  binding->command = command;
  PushFront(KeyBindings(), LinkOf(binding));
}

void BuildKeyBindings() {
  char delay[80];
  KeyDecoderSetEscapeWait(&decoder, GetSetting("EscDelay", delay, sizeof delay) != nullptr
                                        ? ParseNumber(delay, 10)
                                        : KEY_ESCAPE_WAIT_DEFAULT);
  InitChain(KeyBindings());
  for (const DefaultKey &row : DefaultKeyTable) AddBinding(row.key, row.command);
  for (const KeySetting &row : KeySettingTable) {
    char value[80];
    if (GetSetting(row.name, value, sizeof value) == nullptr) continue;
    int32_t number = ParseNumber(value, 0);
    AddBinding(static_cast<int16_t>(static_cast<uint16_t>(number & 0xFFFF)), row.command);
  }
}

Command LookupKey(int16_t key) {
  for (Chain *at = KeyBindings()->link; at != END_MARK; at = at->link) {
    KeyBinding *binding = RecordOf<KeyBinding>(at);
    if (binding->key == key) return binding->command;
  }
  return NO_COMMAND;
}

Command ReadCommand() {
  int16_t key;
  return ReadCommandKey(&key);
}

Command ReadCommandKey(int16_t *key) {
  *key = ReadKeyOrMouse();
  Command command = *key == KEY_INPUT_END ? EXIT
                    : *key == KEY_REDRAW  ? REDRAW_SCREEN
                    : *key == KEY_RESIZE  ? RESIZE_SCREEN
                    : *key == KEY_MOUSE   ? MOUSE_REPORT
                                          : NO_COMMAND;
  if (command != NO_COMMAND) {
    *key = 0;
    return command;
  }
  return LookupKey(*key);
}

int KeyBindingCount() { return Count(KeyBindings()); }

int KeysOfCommand(Command command, int16_t *keys, int room) {
  int count = 0;
  for (Chain *at = KeyBindings()->link; at != END_MARK; at = at->link) {
    KeyBinding *binding = RecordOf<KeyBinding>(at);
    if (binding->command != command || LookupKey(binding->key) != command) continue;
    bool seen = false;  // a key given twice for the command is named once
    for (int i = 0; i < count && i < room; ++i) seen = seen || keys[i] == binding->key;
    if (seen) continue;
    if (count < room) keys[count] = binding->key;
    ++count;
  }
  // The chain holds the last added first.
  int stored = count < room ? count : room;
  for (int i = 0; i < stored / 2; ++i) {
    int16_t swap = keys[i];
    keys[i] = keys[stored - 1 - i];
    keys[stored - 1 - i] = swap;
  }
  return count;
}

void FreeKeyBindings() {
  for (Chain *at = PopFront(KeyBindings()); at != END_MARK; at = PopFront(KeyBindings()))
    HeapFree(at);
}

bool ListStep(int16_t key, int rows, long count, long *step) {
  const int16_t KEY_UP = 0x148, KEY_DOWN = 0x150, KEY_PAGE_UP = 0x149, KEY_PAGE_DOWN = 0x151;
  const int16_t KEY_HOME = 0x147, KEY_END = 0x14F;
  Command command = LookupKey(key);
  long page = rows > 1 ? rows - 1 : 1;
  if (key == KEY_UP || command == PREVIOS_HOTSPOT) *step = -1;
  else if (key == KEY_DOWN || command == NEXT_HOTSPOT) *step = 1;
  else if (key == KEY_PAGE_UP || command == PAGE_UP) *step = -page;
  else if (key == KEY_PAGE_DOWN || command == PAGE_DOWN) *step = page;
  else if (key == KEY_HOME || command == PAGE_TOP) *step = -count;
  else if (key == KEY_END || command == PAGE_END) *step = count;
  else return false;
  return true;
}
