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

int ReadRawKey();
int16_t ReadKey();
void AddBinding(int16_t key, int16_t command);
void BuildKeyBindings();
int16_t LookupKey(int16_t key);
int16_t ReadCommand();
void FreeKeyBindings();
