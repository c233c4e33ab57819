// Key codes named as a person knows the keys: "↑", "PgDn", "F1", "Ctrl+E",
// "Enter", the character itself for a printable key, and the key code in
// hexadecimal for a key without a name. The names are Shift-JIS.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t KEY_NAME_SIZE = 16;  // the longest name and its zero

// The key's name in `name` (KEY_NAME_SIZE bytes, zero-terminated).
void NameKey(int16_t key, char name[KEY_NAME_SIZE]);
