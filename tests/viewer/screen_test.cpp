#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/terminal.h"
#include "text/sjis.h"
#include "viewer/screen.h"
#include "viewer/status_lines.h"
#include "viewer/look.h"
#include "viewer/window.h"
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

// The layout is derived from the terminal layer's size alone: at another
// size the window, its scrolling and the system line follow it.
TEST(Screen, LayoutFollowsTheTerminalSize) {
  EXPECT_EQ(SystemLineRow(), 23);
  EXPECT_EQ(WindowHeight(), 22);
  EXPECT_EQ(WindowBottomRow(), 22);
  EXPECT_EQ(LastColumn(), 79);

  TermSetSize(10, 40);
  {
    EXPECT_EQ(ScreenRows(), 10);
    EXPECT_EQ(ScreenColumns(), 40);
    EXPECT_EQ(SystemLineRow(), 9);
    EXPECT_EQ(WindowHeight(), 8);
    EXPECT_EQ(WindowBottomRow(), 8);
    EXPECT_EQ(LastColumn(), 39);

    Capture capture;
    ScreenModel screen;
    Topic *topic = MakeTopic("t", NumberedLines(20));
    DrawWindow(topic);
    DrawSystemLine(nullptr);
    screen.Play(capture.Take());
    EXPECT_EQ(screen.Row(1), "line 0");
    EXPECT_EQ(screen.Row(8), "line 7");
    // The guide's byte 39 is a lead byte: the last column is cleared, as at 80.
    ASSERT_TRUE(IsLeadByte(static_cast<unsigned char>(SystemLineText()[39])));
    EXPECT_EQ(screen.Row(9), std::string(SystemLineText(), 39));

    LineDown(topic);
    std::string scrolled = capture.Take();
    EXPECT_EQ(scrolled.find("\x1b[2;1H\x1b[M\x1b[9;1H\x1b[L"), 0u) << scrolled;
    screen.Play(scrolled);
    EXPECT_EQ(screen.Row(1), "line 1");
    EXPECT_EQ(screen.Row(8), "line 8");

    DrawTextRow(3, std::string(50, 'x').c_str(), 0x17);
    screen.Play(capture.Take());
    EXPECT_EQ(screen.Row(3), std::string(40, 'x'));
    FreeTopic(topic);
  }
  TermSetSize(24, 80);
  EXPECT_EQ(WindowHeight(), 22);
}

void InColor(void (*draw)()) {
  SetColorMode(true);
  draw();
  SetColorMode(false);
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
      // a row in reverse video is written to its last column, since terminals
      // erase with the background colour only; the normal look still erases
      {"erase-normal", [] { EraseToEnd(4, 7, 0x17); }, "\x1b[5;8H\x1b[0m\x1b[K"},
      {"erase-reverse", [] { EraseToEnd(4, 7, 0x70); }, "\x1b[5;8H\x1b[7m" + std::string(73, ' ')},
      {"erase-reverse-last", [] { EraseToEnd(0, 79, 0x30); }, "\x1b[1;80H\x1b[7m "},
      {"erase-beyond", [] { EraseToEnd(4, 85, 0x17); }, "\x1b[5;86H\x1b[0m\x1b[K"},
      {"erase-reverse-beyond", [] { EraseToEnd(4, 85, 0x70); }, "\x1b[5;86H\x1b[7m\x1b[K"},
      {"shift-down", [] { ShiftRegionDown(1, 0, 21, 80, 1); }, "\x1b[23;1H\x1b[M\x1b[2;1H\x1b[L"},
      {"shift-up", [] { ShiftRegionUp(1, 0, 21, 80, 1); }, "\x1b[2;1H\x1b[M\x1b[23;1H\x1b[L"},
      {"reset", [] { ResetScreen(); }, "\x1b[0m\x1b[2J\x1b[H"},  // the erase brings the cursor home
      {"clear", [] { ClearScreen(); }, "\x1b[0m\x1b[2J\x1b[H"},
      // colour mode: the PC colours in ANSI order, bright halves as bright
      // colours; nothing shows as reverse, so erases stay erases
      {"color-text", [] { InColor([] { SetAttribute(0x17); }); }, "\x1b[37;44m"},
      {"color-bright", [] { InColor([] { SetAttribute(0x4E); }); }, "\x1b[93;41m"},
      {"color-bright-background", [] { InColor([] { SetAttribute(0x8F); }); }, "\x1b[97;100m"},
      {"color-black-on-white", [] { InColor([] { SetAttribute(0x70); }); }, "\x1b[30;47m"},
      {"color-erase", [] { InColor([] { EraseToEnd(4, 7, 0x70); }); }, "\x1b[5;8H\x1b[30;47m\x1b[K"},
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
