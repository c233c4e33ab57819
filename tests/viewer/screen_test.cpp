#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "viewer/screen.h"
#include "viewer_fixture.h"

namespace {

struct ScreenCase {
  const char *id;
  std::function<void()> call;
  std::string expected;
};

TEST(Screen, SizeQueries) {
  Capture capture;
  EXPECT_EQ(ScreenRows(), 24);
  EXPECT_EQ(ScreenColumns(), 80);
  EXPECT_EQ(capture.bytes, "");
}

TEST(Screen, BytesOfEachOperation) {
  const std::string hundred(100, 'x');
  const ScreenCase cases[] = {
      {"cursor-origin", [] { MoveCursor(0, 0); }, "\x1b[1;1H"},
      {"cursor-corner", [] { MoveCursor(23, 79); }, "\x1b[24;80H"},
      {"cursor-unclamped", [] { MoveCursor(30, 100); }, "\x1b[31;101H"},
      {"attr-text-color", [] { SetAttribute(0x17); }, "\x1b[0m"},
      {"attr-70", [] { SetAttribute(0x70); }, "\x1b[7m"},
      {"attr-30", [] { SetAttribute(0x30); }, "\x1b[7m"},
      {"attr-00", [] { SetAttribute(0x00); }, "\x1b[7m"},
      {"attr-07", [] { SetAttribute(0x07); }, "\x1b[0m"},
      {"attr-1F", [] { SetAttribute(0x1F); }, "\x1b[0m"},
      {"clip-at-80", [] { WriteClipped(3, 80, "abc", 0x17); }, ""},
      {"clip-beyond", [] { WriteClipped(3, 200, "abc", 0x17); }, ""},
      {"clip-at-79", [] { WriteClipped(3, 79, "\x82\xa0z", 0x70); }, "\x1b[4;80H\x1b[7m\x82"},
      {"clip-empty", [] { WriteClipped(5, 2, "", 0x17); }, "\x1b[6;3H\x1b[0m"},
      {"clip-100", [hundred] { WriteClipped(1, 0, hundred.c_str(), 0x17); },
       "\x1b[2;1H\x1b[0m" + std::string(80, 'x')},
      {"clip-short", [] { WriteClipped(2, 10, "hello", 0x17); }, "\x1b[3;11H\x1b[0mhello"},
      {"erase", [] { EraseToEnd(4, 7, 0x70); }, "\x1b[5;8H\x1b[7m\x1b[K"},
      {"erase-beyond", [] { EraseToEnd(4, 85, 0x17); }, "\x1b[5;86H\x1b[0m\x1b[K"},
      {"shift-down", [] { ShiftRegionDown(1, 0, 21, 80, 1); }, "\x1b[23;1H\x1b[M\x1b[2;1H\x1b[L"},
      {"shift-up", [] { ShiftRegionUp(1, 0, 21, 80, 1); }, "\x1b[2;1H\x1b[M\x1b[23;1H\x1b[L"},
      {"reset", [] { ResetScreen(); }, "\x1b[0m\x1b[2J"},
  };
  for (const ScreenCase &c : cases) {
    Capture capture;
    c.call();
    EXPECT_EQ(capture.bytes, c.expected) << c.id;
  }
}

// The text of WriteClipped goes out as outside text, in one piece, so that
// a double-byte pair is never split between two writes and control bytes in
// it are shown, not obeyed.
TEST(Screen, ClippedTextIsOneOutsideWrite) {
  std::string text = "\x82\xa0\x82\xa2";
  Capture capture;
  WriteClipped(0, 0, text.c_str(), 0x17);
  EXPECT_EQ(capture.bytes.substr(capture.bytes.size() - 4), text);
}

TEST(Screen, ShiftsKeepTitleAndSystemLine) {
  for (bool down : {true, false}) {
    ScreenModel screen;
    for (int r = 0; r < 24; ++r) screen.cell[r][0] = static_cast<char>('A' + r);
    Capture capture;
    if (down) ShiftRegionDown(1, 0, 21, 80, 1);
    else ShiftRegionUp(1, 0, 21, 80, 1);
    screen.Play(capture.bytes);
    EXPECT_EQ(screen.cell[0][0], 'A') << down;
    EXPECT_EQ(screen.cell[23][0], 'X') << down;
    if (down) {
      EXPECT_EQ(screen.cell[1][0], ' ');
      EXPECT_EQ(screen.cell[2][0], 'B');
      EXPECT_EQ(screen.cell[22][0], 'V');
    } else {
      EXPECT_EQ(screen.cell[1][0], 'C');
      EXPECT_EQ(screen.cell[21][0], 'W');
      EXPECT_EQ(screen.cell[22][0], ' ');
    }
  }
}

}  // namespace
