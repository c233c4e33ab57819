#include "viewer/input_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/output.h"
#include "support/shift_jis.h"

namespace {

const int16_t CTRL_P = 0x10, CTRL_N = 0x0E;
// The codes from 0x100 up are 0x100 plus the byte that the key decoder gives after a 0: Left is 0,
// 0x4B there and 0x14B here.
const int16_t BACKSPACE = 8, LEFT = 0x14B, RIGHT = 0x14D, UP = 0x148, DOWN = 0x150, HOME = 0x147, END = 0x14F;
const int16_t CTRL_U = 0x15, DEL = 0x153;

// The keys a string types: each byte a key, as the key decoder gives them.
std::vector<int16_t> Typed(const std::string &bytes) {
  std::vector<int16_t> keys;
  // Going through unsigned char keeps bytes from 0x80 up positive: 0xE6 stays 0xE6 and does not
  // become a negative key.
  for (unsigned char b : bytes) keys.push_back(b);
  return keys;
}

std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct InputLineTest : ::testing::Test {
  void SetUp() override { OutUseCodeset("UTF-8"); }
};

TEST_F(InputLineTest, EditingKeys) {
  struct Case {
    const char *id;
    std::vector<int16_t> keys;
    std::string text;  // UTF-8
    // For "a日b" the cursor starts at 4; two LEFTs take it to 3 and then over both bytes of 日 to 1,
    // and the inserted x leaves it at 2.
    size_t cursor;     // in Shift-JIS bytes
  } cases[] = {
      {"typed", Typed("abc"), "abc", 3},
      {"utf8-to-shift-jis", Typed("日本"), "日本", 4},
      {"backspace-whole-character", Typed("a日本") + std::vector<int16_t>{BACKSPACE}, "a日", 3},
      {"backspace-at-start", std::vector<int16_t>{BACKSPACE} + Typed("x"), "x", 1},
      {"left-over-double-byte", Typed("a日b") + std::vector<int16_t>{LEFT, LEFT, 'x'}, "ax日b", 2},
      {"right-at-end", Typed("ab") + std::vector<int16_t>{RIGHT, 'c'}, "abc", 3},
      {"home-end", Typed("bc") + std::vector<int16_t>{HOME, 'a', END, 'd'}, "abcd", 4},
      {"delete-under-cursor", Typed("日本") + std::vector<int16_t>{HOME, DEL}, "本", 0},
      {"ctrl-u-clears", Typed("日本語") + std::vector<int16_t>{CTRL_U} + Typed("x"), "x", 1},
      {"half-typed-ended-by-a-key", std::vector<int16_t>{0xE6, LEFT} + Typed("z"), "z", 1},
  };
  for (const Case &c : cases) {
    InputLine line;
    StartInput(&line);
    for (int16_t key : c.keys) EXPECT_EQ(InputKey(&line, nullptr, key), INPUT_GOING) << c.id;
    EXPECT_EQ(std::string(line.text), Sjis(c.text)) << c.id;
    EXPECT_EQ(line.length, Sjis(c.text).size()) << c.id;
    EXPECT_EQ(line.cursor, c.cursor) << c.id;
  }
}

TEST_F(InputLineTest, EndsAndRefusals) {
  InputLine line;
  StartInput(&line);
  EXPECT_EQ(InputKey(&line, nullptr, 13), INPUT_ACCEPTED);
  EXPECT_EQ(InputKey(&line, nullptr, 0x1B), INPUT_CANCELLED);
  EXPECT_EQ(InputKey(&line, nullptr, 9), INPUT_TAB);
  // 😀 has no Shift-JIS form: refused after its fourth byte, nothing added.
  for (unsigned char b : std::string("\xF0\x9F\x98")) EXPECT_EQ(InputKey(&line, nullptr, b), INPUT_GOING);
  EXPECT_EQ(InputKey(&line, nullptr, 0x80), INPUT_REFUSED);
  EXPECT_EQ(line.length, 0u);
  // A stray continuation byte is no character.
  EXPECT_EQ(InputKey(&line, nullptr, 0x85), INPUT_REFUSED);
  // Full: the character that does not fit is dropped whole.
  for (size_t i = 0; i < INPUT_SIZE - 2; ++i) InputKey(&line, nullptr, 'a');
  // Two more bytes would fill all INPUT_SIZE bytes and leave no room for the terminator; storing
  // only one would leave half a character.
  for (unsigned char b : std::string("日")) InputKey(&line, nullptr, b);
  EXPECT_EQ(line.length, INPUT_SIZE - 2);
}

TEST_F(InputLineTest, HistoryWalksBackAndForthAndKeepsTheDraft) {
  InputHistory history{};
  AddToHistory(&history, "one");
  AddToHistory(&history, "two");
  AddToHistory(&history, "two");  // the same twice is kept once
  AddToHistory(&history, "");
  ASSERT_EQ(history.count, 2);
  InputLine line;
  StartInput(&line);
  for (int16_t key : Typed("dr")) InputKey(&line, &history, key);
  const struct {
    int16_t key;
    const char *text;
  } steps[] = {{UP, "two"}, {UP, "one"}, {UP, "one"}, {DOWN, "two"}, {DOWN, "dr"}, {DOWN, "dr"},
               // Ctrl+P and Ctrl+N walk it the same way.
               {CTRL_P, "two"}, {CTRL_P, "one"}, {CTRL_N, "two"}, {CTRL_N, "dr"}};
  for (const auto &step : steps) {
    InputKey(&line, &history, step.key);
    EXPECT_STREQ(line.text, step.text);
    EXPECT_EQ(line.cursor, line.length);
  }
  // The oldest goes when the history is full.
  for (int i = 0; i < HISTORY_LIMIT; ++i) AddToHistory(&history, std::to_string(i).c_str());
  EXPECT_EQ(history.count, HISTORY_LIMIT);
  EXPECT_STREQ(history.texts[0], "0");
}

}  // namespace
