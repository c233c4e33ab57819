#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"
#include "settings/settings_store.h"
#include "viewer/keyboard.h"
#include "viewer_fixture.h"

namespace {

struct Bindings : ::testing::Test {
  void SetUp() override { ResetSettings(); }
  void TearDown() override {
    FreeKeyBindings();
    FreeSettings();
  }
};

TEST_F(Bindings, DefaultsAloneGiveTheTable) {
  BuildKeyBindings();
  EXPECT_EQ(Count(&key_bindings), 35);
  int rows = 0;
  for (const DefaultKey *row = DefaultKeyTable; row->key != -1; ++row, ++rows)
    EXPECT_EQ(LookupKey(row->key), row->command) << std::hex << row->key;
  EXPECT_EQ(rows, 35);
  struct {
    int16_t key;
    int16_t command;
  } spot_checks[] = {
      {'q', EXIT}, {'Q', -1}, {'F', WRITE_FILE_TOPIC}, {'f', -1}, {'e', EDIT_TOPIC},
      {'E', EDIT_TOPIC}, {3, PAGE_DOWN}, {0x151, PAGE_DOWN}, {'x', -1}, {0x184, PREVIOS_TOPIC},
  };
  for (auto &check : spot_checks) EXPECT_EQ(LookupKey(check.key), check.command) << check.key;
}

TEST_F(Bindings, SettingTableNamesEveryCommandInOrder) {
  const char *names[] = {"EXIT_KEY", "MAIN_TOPIC_KEY", "PREVIOS_TOPIC_KEY", "NEXT_TOPIC_KEY",
                         "ENTER_HOTSPOT_KEY", "SYSTEM_KEY", "RETURN_TOPIC_KEY", "LEFT_SCROLL_KEY",
                         "RIGHT_SCROLL_KEY", "PREVIOS_HOTSPOT_KEY", "NEXT_HOTSPOT_KEY", "PAGE_UP_KEY",
                         "PAGE_DOWN_KEY", "PAGE_TOP_KEY", "PAGE_END_KEY", "WIN_TOP_HOTSPOT_KEY",
                         "WIN_END_HOTSPOT_KEY", "WRITE_FILE_TOPIC_KEY", "EDIT_TOPIC_KEY"};
  for (int i = 0; i < 19; ++i) {
    EXPECT_EQ(KeySettingTable[i].command, i);
    EXPECT_STREQ(KeySettingTable[i].name, names[i]);
  }
}

struct SettingCase {
  const char *id;
  std::vector<std::pair<const char *, const char *>> settings;
  std::vector<std::pair<int16_t, int16_t>> expected;  // key, command
};

TEST_F(Bindings, SettingsAddKeys) {
  const SettingCase cases[] = {
      {"next-on-space", {{"NEXT_TOPIC_KEY", "0x20"}},
       {{' ', NEXT_TOPIC}, {13, ENTER_HOTSPOT}, {0x176, NEXT_TOPIC}, {14, NEXT_TOPIC}}},
      {"later-setting-wins", {{"EXIT_KEY", "32"}, {"PAGE_DOWN_KEY", "32"}}, {{' ', PAGE_DOWN}}},
      {"not-a-number", {{"EXIT_KEY", "abc"}}, {{'q', EXIT}, {'a', -1}, {27, EXIT}}},
      {"empty", {{"EXIT_KEY", ""}}, {{'q', EXIT}, {' ', ENTER_HOTSPOT}}},
      {"octal", {{"PREVIOS_HOTSPOT_KEY", "0510"}}, {{0x148, PREVIOS_HOTSPOT}}},
      {"low-16-bits", {{"EXIT_KEY", "0x30071"}}, {{'q', EXIT}}},
      {"decimal-ctrl-pgup", {{"MAIN_TOPIC_KEY", "388"}}, {{0x184, MAIN_TOPIC}, {9, MAIN_TOPIC}}},
      {"hex-ctrl-pgup", {{"MAIN_TOPIC_KEY", "0x184"}}, {{0x184, MAIN_TOPIC}}},
      {"octal-ctrl-pgup", {{"MAIN_TOPIC_KEY", "0604"}}, {{0x184, MAIN_TOPIC}}},
      {"new-key", {{"EXIT_KEY", "0x51"}}, {{'Q', EXIT}, {'q', EXIT}}},
  };
  for (const SettingCase &c : cases) {
    ResetSettings();
    for (auto &setting : c.settings) AddSetting(setting.first, setting.second);
    BuildKeyBindings();
    for (auto &pair : c.expected) EXPECT_EQ(LookupKey(pair.first), pair.second) << c.id << " " << pair.first;
    FreeKeyBindings();
    FreeSettings();
  }
}

TEST_F(Bindings, FreeLeavesChainEmptyAndReleasesRecords) {
  long before = HeapLiveBlocks();
  BuildKeyBindings();
  EXPECT_EQ(HeapLiveBlocks(), before + 35);
  FreeKeyBindings();
  EXPECT_EQ(key_bindings.link, END_MARK);
  EXPECT_EQ(HeapLiveBlocks(), before);
}

TEST_F(Bindings, OutOfMemoryLeavesKeyUnbound) {
  InitChain(&key_bindings);
  HeapFailAt(1);
  AddBinding('z', EXIT);
  HeapFailNever();
  EXPECT_EQ(LookupKey('z'), -1);
  AddBinding('z', PAGE_UP);
  EXPECT_EQ(LookupKey('z'), PAGE_UP);
}

TEST(ReadKeys, ConsoleBytesBecomeKeyCodes) {
  // Page Down, Ctrl+C, Backspace (0x7F), Ctrl+@, Up, a lone Esc, then the end.
  KeyInput input(std::string("\x1b[6~\x03\x7f\0\x1bOA\x1b", 11));
  EXPECT_EQ(ReadKey(), 0x151);
  EXPECT_EQ(ReadKey(), 3);
  EXPECT_EQ(ReadKey(), 8);
  EXPECT_EQ(ReadKey(), 0x103);
  EXPECT_EQ(ReadKey(), 0x148);
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(ReadKey(), KEY_INPUT_END);
  EXPECT_EQ(ReadKey(), KEY_INPUT_END);
}

TEST(ReadKeys, CommandsAndTheEndOfInput) {
  BuildKeyBindings();
  KeyInput input("x\x1b[6~q");
  EXPECT_EQ(ReadCommand(), -1);
  EXPECT_EQ(ReadCommand(), PAGE_DOWN);
  EXPECT_EQ(ReadCommand(), EXIT);
  EXPECT_EQ(ReadCommand(), EXIT);  // the end of input ends the view
  FreeKeyBindings();
}

}  // namespace
