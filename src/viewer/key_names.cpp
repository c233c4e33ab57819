// Names for the keys the key decoder gives: the PC console's codes, 0x100
// and the scan code for keys without a character.
#include "viewer/key_names.h"

#include <cstdio>
#include <cstring>

struct NamedKey {
  int16_t key;
  const char *name;
};

// F11 and F12 need rows because their codes lie outside the consecutive F1 to F10 run, which
// NameKey computes.
static const NamedKey NAMED_KEYS[] = {
    {0x0008, "Backspace"}, {0x0009, "Tab"}, {0x000D, "Enter"}, {0x001B, "Esc"}, {0x0020, "Space"},
    {0x0148, "\x81\xAA"},  // ↑
    {0x0150, "\x81\xAB"},  // ↓
    {0x014B, "\x81\xA9"},  // ←
    {0x014D, "\x81\xA8"},  // →
    {0x0149, "PgUp"}, {0x0151, "PgDn"}, {0x0147, "Home"}, {0x014F, "End"}, {0x0152, "Insert"},
    {0x0153, "Delete"},
    {0x018D, "Ctrl+\x81\xAA"}, {0x0191, "Ctrl+\x81\xAB"}, {0x0173, "Ctrl+\x81\xA9"}, {0x0174, "Ctrl+\x81\xA8"},
    {0x0184, "Ctrl+PgUp"}, {0x0176, "Ctrl+PgDn"}, {0x0177, "Ctrl+Home"}, {0x0175, "Ctrl+End"},
    {0x0192, "Ctrl+Insert"}, {0x0193, "Ctrl+Delete"}, {0x0185, "F11"}, {0x0186, "F12"},
};

void NameKey(int16_t key, char name[KEY_NAME_SIZE]) {
  // The table goes first because its control codes overlap the Ctrl+letter range below: 0x0009
  // must give "Tab", not "Ctrl+I".
  for (const NamedKey &row : NAMED_KEYS) {
    if (row.key == key) {
      std::snprintf(name, KEY_NAME_SIZE, "%s", row.name);
      return;
    }
  }
  // Ten consecutive codes: 0x13B gives F1 and 0x144 gives F10.
  if (key >= 0x13B && key <= 0x144) {
    std::snprintf(name, KEY_NAME_SIZE, "F%d", key - 0x13B + 1);
  } else if (key >= 1 && key <= 26) {
    // Code 5 gives 'A' + 4, so "Ctrl+E".
    std::snprintf(name, KEY_NAME_SIZE, "Ctrl+%c", 'A' + key - 1);
  } else if (key >= 28 && key <= 31) {
    // Code 27 is missing from both ranges because the table names it Esc; 28 picks the backslash.
    std::snprintf(name, KEY_NAME_SIZE, "Ctrl+%c", "\\]^_"[key - 28]);
  } else if (key > 0x20 && key < 0x7F) {
    name[0] = static_cast<char>(key);
    name[1] = '\0';
  } else {
    // The cast through uint16_t stops sign extension, so -1 prints as 0xFFFF, four digits.
    std::snprintf(name, KEY_NAME_SIZE, "0x%04X", static_cast<unsigned>(static_cast<uint16_t>(key)));
  }
}
