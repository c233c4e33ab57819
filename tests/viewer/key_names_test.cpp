/*
 * Runs NameKey over a table of key codes and compares each result with the Shift_JIS form of the
 * UTF-8 name beside it. A code with no name of its own comes out as four hex digits: 0x7F gives
 * "0x007F".
 */
#include "viewer/key_names.h"

#include <gtest/gtest.h>

#include "support/shift_jis.h"

namespace {

TEST(KeyNames, AsPeopleKnowThem) {
  const struct {
    int16_t key;
    const char *name;  // UTF-8
  } cases[] = {
      {0x148, "↑"}, {0x150, "↓"}, {0x14B, "←"}, {0x14D, "→"}, {0x151, "PgDn"}, {0x149, "PgUp"},
      {0x13B, "F1"}, {0x144, "F10"}, {0x186, "F12"}, {0x05, "Ctrl+E"}, {0x08, "Backspace"}, {0x0D, "Enter"},
      {0x1B, "Esc"}, {0x20, "Space"}, {0x09, "Tab"}, {'q', "q"}, {'/', "/"}, {0x176, "Ctrl+PgDn"},
      {0x1C, "Ctrl+\\"}, {0x1FF, "0x01FF"}, {0x7F, "0x007F"}, {0xE0, "0x00E0"},
  };
  for (const auto &c : cases) {
    char name[KEY_NAME_SIZE];
    NameKey(c.key, name);
    EXPECT_EQ(std::string(name), Sjis(c.name)) << c.key;
  }
}

}  // namespace
