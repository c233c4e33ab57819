// Keys and key bindings: one key at a time from the console as a key code
// (0x100 + the PC scan code for keys without a character), mapped to a
// Command through a chain of bindings built from defaults and settings.
#pragma once

#include <cstdint>

#include "base/chain.h"

enum Command : int16_t {
  EXIT = 0, MAIN_TOPIC, PREVIOS_TOPIC, NEXT_TOPIC, ENTER_HOTSPOT, SYSTEM, RETURN_TOPIC,
  LEFT_SCROLL, RIGHT_SCROLL, PREVIOS_HOTSPOT, NEXT_HOTSPOT, PAGE_UP, PAGE_DOWN,
  PAGE_TOP, PAGE_END, WIN_TOP_HOTSPOT, WIN_END_HOTSPOT, WRITE_FILE_TOPIC, EDIT_TOPIC,
};

struct KeyBinding {
  Chain link;       // next binding
  int16_t key;      // key code
  int16_t command;  // Command
};

extern Chain key_bindings;

// What the console gives besides keys. ReadRawKey and ReadKey pass them on;
// ReadCommand turns the end of input into EXIT and a continue into
// REDRAW_SCREEN, so the view loop ends or draws the whole screen anew.
constexpr int16_t KEY_INPUT_END = -1;  // standard input ended
constexpr int16_t KEY_REDRAW = -3;     // stopped and continued: the screen is lost
constexpr int16_t REDRAW_SCREEN = -3;  // ReadCommand's answer to KEY_REDRAW

struct KeySetting {
  int16_t command;   // Command
  const char *name;  // the setting that adds a key to it
};
struct DefaultKey {
  int16_t key;      // key code; -1 ends the table
  int16_t command;  // Command; -1 ends the table
};
extern const KeySetting KeySettingTable[19];
extern const DefaultKey DefaultKeyTable[36];  // 35 pairs and the end pair

// One console byte (0 to 255), or KEY_INPUT_END or KEY_REDRAW.
int ReadRawKey();
// A key code, or KEY_INPUT_END or KEY_REDRAW.
int16_t ReadKey();
void AddBinding(int16_t key, int16_t command);
void BuildKeyBindings();
int16_t LookupKey(int16_t key);
// A Command, -1 for an unbound key, EXIT at the end of input, REDRAW_SCREEN.
int16_t ReadCommand();
void FreeKeyBindings();
