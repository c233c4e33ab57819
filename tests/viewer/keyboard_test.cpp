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
  // Some tests have already freed the bindings or the settings when this runs, so both calls must
  // also work when there is nothing left to free.
  void TearDown() override {
    FreeKeyBindings();
    FreeSettings();
  }
};

TEST_F(Bindings, DefaultsAloneGiveTheTable) {
  BuildKeyBindings();
  EXPECT_EQ(KeyBindingCount(), DefaultKeyCount());
  for (int i = 0; i < DefaultKeyCount(); ++i)
    EXPECT_EQ(LookupKey(DefaultKeyAt(i).key), DefaultKeyAt(i).command) << std::hex << DefaultKeyAt(i).key;
  struct {
    int16_t key;
    Command command;
  } spot_checks[] = {
      {'q', EXIT}, {'Q', NO_COMMAND}, {'F', WRITE_FILE_TOPIC}, {'f', NO_COMMAND}, {'e', EDIT_TOPIC},
      {'E', EDIT_TOPIC}, {3, PAGE_DOWN}, {0x151, PAGE_DOWN}, {'x', NO_COMMAND}, {0x184, PREVIOS_TOPIC},
      {0x0C, REDRAW}, {0x100, NO_COMMAND},  // Ctrl+L; an Alt key
      {0x174, FORWARD}, {0x1D, FORWARD}, {'V', VISITED}, {'v', NO_COMMAND}, {'m', MARK}, {'\'', GO_MARK},
      {'M', MOUSE}, {';', HINT}, {'R', RELOAD}, {'r', NO_COMMAND},
  };
  for (auto &check : spot_checks) EXPECT_EQ(LookupKey(check.key), check.command) << check.key;
}

// Each setting, read from a settings file, binds the key it names to its
// command: pressed at the console, the key gives that command.
TEST_F(Bindings, EverySettingBindsItsCommand) {
  struct {
    const char *name;
    Command command;
  } settings[] = {
      {"EXIT_KEY", EXIT}, {"MAIN_TOPIC_KEY", MAIN_TOPIC}, {"PREVIOS_TOPIC_KEY", PREVIOS_TOPIC},
      {"NEXT_TOPIC_KEY", NEXT_TOPIC}, {"ENTER_HOTSPOT_KEY", ENTER_HOTSPOT}, {"SYSTEM_KEY", SYSTEM},
      {"RETURN_TOPIC_KEY", RETURN_TOPIC}, {"LEFT_SCROLL_KEY", LEFT_SCROLL},
      {"RIGHT_SCROLL_KEY", RIGHT_SCROLL}, {"PREVIOS_HOTSPOT_KEY", PREVIOS_HOTSPOT},
      {"NEXT_HOTSPOT_KEY", NEXT_HOTSPOT}, {"PAGE_UP_KEY", PAGE_UP}, {"PAGE_DOWN_KEY", PAGE_DOWN},
      {"PAGE_TOP_KEY", PAGE_TOP}, {"PAGE_END_KEY", PAGE_END}, {"WIN_TOP_HOTSPOT_KEY", WIN_TOP_HOTSPOT},
      {"WIN_END_HOTSPOT_KEY", WIN_END_HOTSPOT}, {"WRITE_FILE_TOPIC_KEY", WRITE_FILE_TOPIC},
      {"EDIT_TOPIC_KEY", EDIT_TOPIC}, {"REDRAW_KEY", REDRAW},
      {"SEARCH_KEY", SEARCH}, {"SEARCH_BACK_KEY", SEARCH_BACK},
      {"SEARCH_NEXT_KEY", SEARCH_NEXT}, {"SEARCH_PREVIOUS_KEY", SEARCH_PREVIOUS}, {"GOTO_TOPIC_KEY", GOTO_TOPIC},
      {"TOPIC_LIST_KEY", TOPIC_LIST}, {"HELP_KEY", HELP}, {"FORWARD_KEY", FORWARD},
      {"VISITED_KEY", VISITED}, {"MARK_KEY", MARK}, {"GO_MARK_KEY", GO_MARK},
      {"WRAP_KEY", WRAP}, {"COLUMN0_KEY", COLUMN0}, {"HINT_KEY", HINT}, {"RELOAD_KEY", RELOAD},
      {"MOUSE_KEY", MOUSE}, {"HITS_KEY", HITS},
  };
  // Keys no default uses, one per setting.
  std::string keys;
  for (size_t i = 0; i < sizeof settings / sizeof settings[0]; ++i) {
    char key = static_cast<char>('0' + i);
    AddSetting(settings[i].name, std::to_string(key).c_str());
    keys += key;
  }
  BuildKeyBindings();
  EXPECT_EQ(KeyBindingCount(), DefaultKeyCount() + static_cast<int>(keys.size()));
  KeyInput input(keys);
  for (auto &setting : settings) EXPECT_EQ(ReadCommand(), setting.command) << setting.name;
  // every command can be given a key of its own
  EXPECT_EQ(sizeof settings / sizeof settings[0], static_cast<size_t>(COMMAND_COUNT));
}

struct SettingCase {
  const char *id;
  std::vector<std::pair<const char *, const char *>> settings;
  std::vector<std::pair<int16_t, Command>> expected;  // key, command
};

TEST_F(Bindings, SettingsAddKeys) {
  // Numbers follow the C prefixes: 0510 is 5*64 + 8 = 328, or 0x148, and 0604, 388 and 0x184 all
  // name one key. A new key leaves the default keys of its command working, and when two settings
  // name key 32 the second one gets it. Text that is no number, or is empty, leaves the defaults
  // as they were.
  const SettingCase cases[] = {
      {"next-on-space", {{"NEXT_TOPIC_KEY", "0x20"}},
       {{' ', NEXT_TOPIC}, {13, ENTER_HOTSPOT}, {0x176, NEXT_TOPIC}, {14, NEXT_TOPIC}}},
      {"later-setting-wins", {{"EXIT_KEY", "32"}, {"PAGE_DOWN_KEY", "32"}}, {{' ', PAGE_DOWN}}},
      {"not-a-number", {{"EXIT_KEY", "abc"}}, {{'q', EXIT}, {'a', NO_COMMAND}, {27, EXIT}}},
      {"empty", {{"EXIT_KEY", ""}}, {{'q', EXIT}, {' ', ENTER_HOTSPOT}}},
      {"octal", {{"PREVIOS_HOTSPOT_KEY", "0510"}}, {{0x148, PREVIOS_HOTSPOT}}},
      {"low-16-bits", {{"EXIT_KEY", "0x30071"}}, {{'q', EXIT}}},
      {"decimal-ctrl-pgup", {{"MAIN_TOPIC_KEY", "388"}}, {{0x184, MAIN_TOPIC}, {9, MAIN_TOPIC}}},
      {"hex-ctrl-pgup", {{"MAIN_TOPIC_KEY", "0x184"}}, {{0x184, MAIN_TOPIC}}},
      {"octal-ctrl-pgup", {{"MAIN_TOPIC_KEY", "0604"}}, {{0x184, MAIN_TOPIC}}},
      {"new-key", {{"EXIT_KEY", "0x51"}}, {{'Q', EXIT}, {'q', EXIT}}},
  };
  for (const SettingCase &c : cases) {
    // SetUp and TearDown run once around the whole loop, so each case clears the settings and
    // bindings itself; otherwise the keys of one case could answer for the next.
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
  // Each binding takes exactly one heap block, and with no settings stored only the defaults are
  // counted.
  EXPECT_EQ(HeapLiveBlocks(), before + DefaultKeyCount());
  FreeKeyBindings();
  EXPECT_EQ(KeyBindingCount(), 0);
  EXPECT_EQ(HeapLiveBlocks(), before);
}

TEST_F(Bindings, OutOfMemoryLeavesKeyUnbound) {
  // The first allocation from here on fails. AddBinding reports nothing to its caller, so the
  // failure shows only as a key that stays unbound.
  HeapFailAt(1);
  AddBinding('z', EXIT);
  HeapFailNever();
  EXPECT_EQ(LookupKey('z'), NO_COMMAND);
  // The same key can be bound once memory is back, so the failed attempt left nothing behind that
  // hides it.
  AddBinding('z', PAGE_UP);
  EXPECT_EQ(LookupKey('z'), PAGE_UP);
}

// The length of 11 is passed because the input contains a NUL byte, which would otherwise end the
// string before Ctrl+@ and all that follows.
TEST(ReadKeys, ConsoleBytesBecomeKeyCodes) {
  // Page Down, Ctrl+C, Backspace (0x7F), Ctrl+@, Up, a lone Esc, then the end.
  KeyInput input(std::string("\x1b[6~\x03\x7f\0\x1bOA\x1b", 11));
  EXPECT_EQ(ReadKey(), 0x151);
  EXPECT_EQ(ReadKey(), 3);
  EXPECT_EQ(ReadKey(), 8);
  // The NUL byte gets a code above the byte range instead of 0.
  EXPECT_EQ(ReadKey(), 0x103);
  EXPECT_EQ(ReadKey(), 0x148);
  // Esc also begins the sequences for Page Down and Up, so it counts as a key of its own only when
  // nothing follows it.
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(ReadKey(), KEY_INPUT_END);
  // The end is not used up by reading it: every further read must report it again.
  EXPECT_EQ(ReadKey(), KEY_INPUT_END);
}

TEST(ReadKeys, CommandsAndTheEndOfInput) {
  // This test has no fixture, so it builds and frees the bindings itself.
  BuildKeyBindings();
  KeyInput input("x\x1b[6~q");
  EXPECT_EQ(ReadCommand(), NO_COMMAND);
  EXPECT_EQ(ReadCommand(), PAGE_DOWN);
  EXPECT_EQ(ReadCommand(), EXIT);
  EXPECT_EQ(ReadCommand(), EXIT);  // the end of input ends the view
  FreeKeyBindings();
}

}  // namespace

// What the key list names for a command: its keys in force, a settings key
// after the defaults, and not a key that a setting took for another command.
TEST_F(Bindings, KeysOfACommandAreTheKeysThatGiveItNow) {
  AddSetting("SEARCH_KEY", "0x73");       // s
  AddSetting("HELP_KEY", "0x6E");         // n, which searched again before
  BuildKeyBindings();
  int16_t keys[8];
  // The count is asserted, not just expected, because the lines below read that many entries of
  // the array.
  ASSERT_EQ(KeysOfCommand(SEARCH, keys, 8), 2);
  EXPECT_EQ(keys[0], '/');
  EXPECT_EQ(keys[1], 's');
  // The setting for HELP took 'n', the only default key of SEARCH_NEXT, which leaves that command
  // with no key at all.
  EXPECT_EQ(KeysOfCommand(SEARCH_NEXT, keys, 8), 0);
  ASSERT_EQ(KeysOfCommand(HELP, keys, 8), 3);
  EXPECT_EQ(keys[0], 'h');
  EXPECT_EQ(keys[1], 0x13B);
  EXPECT_EQ(keys[2], 'n');
}
