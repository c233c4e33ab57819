// Long lines in a real 24 x 80 terminal: wrapped over the rows below by the
// rules of Japanese line-breaking, scrolled by rows, and, without wrapping,
// the window shifted sideways and brought back to column 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/shift_jis.h"
#include "terminal_keys.h"

namespace {

using keys::DOWN;
using keys::END;
using keys::ENTER;
using keys::HOME;
using keys::LEFT;
using keys::PAGE_DOWN;
using keys::PAGE_UP;
using keys::RIGHT;
using keys::UP;

const char WRAP_ON_UTF8[] = "長い行を折り返して表示します";
const char WRAP_OFF_UTF8[] = "長い行を折り返さずに表示します";

std::string Repeat(const std::string &text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

struct Wrap : E2eTest {
  // The document from UTF-8 lines, a topic "main" and the topics after it
  // given as their own lines; the settings file beside it.
  void Open(const std::vector<std::string> &lines, const std::string &settings = "Wrap=1\r\n") {
    std::string text = "Title:Wrap\r\n";
    for (const std::string &line : lines) text += Sjis(line) + "\r\n";
    WriteFile("doc.txt", text);
    if (!settings.empty()) WriteFile("kovex.ini", settings);
    E2eTest::Start({"doc.txt"});
    WaitScreen(":[main]");
  }
  std::string Row(int row) const { return PtyRowText(&pty, row); }
  void ExpectReverse(int row, int from, int to, bool reverse) {
    for (int column = from; column < to; ++column)
      EXPECT_EQ(PtyCellReverse(&pty, row, column), reverse) << "row " << row << " column " << column << "\n"
                                                            << PtyDump(&pty);
  }
};

TEST_F(Wrap, LongJapaneseLinesBreakByTheRules) {
  const std::string a78(78, 'a');
  Open({
      "Topic:main",
      a78 + "あ。い",                    // no row begins with 。: あ comes down with it
      std::string(76, 'b') + "あい」う",  // nor with a closing bracket
      std::string(78, 'c') + "きっと",    // nor with a small kana
      std::string(78, 'd') + "コーヒー",  // nor with the prolonged-sound mark
      std::string(78, 'e') + "「かぎ」",  // no row ends with an opening bracket
      Repeat("。", 45),                   // a run longer than a row breaks where it is full
      "x" + Repeat("あ", 100),            // a double-byte character at every row end
  });
  std::vector<std::string> expected = {
      a78, "あ。い",
      std::string(76, 'b') + "あ", "い」う",
      std::string(78, 'c'), "きっと",
      std::string(78, 'd'), "コーヒー",
      std::string(78, 'e'), "「かぎ」",
      Repeat("。", 40), Repeat("。", 5),
      "x" + Repeat("あ", 39), Repeat("あ", 40), Repeat("あ", 21),
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Row(static_cast<int>(i) + 1), expected[i]) << PtyDump(&pty);
  // The character that does not fit is not cut: the row's last column stays
  // blank, and the next row begins with the whole character.
  EXPECT_EQ(PtyCellText(&pty, 13, 79), " ") << PtyDump(&pty);
  EXPECT_EQ(PtyCellWidth(&pty, 14, 0), 2);

  // Without wrapping, each Line on one row, cut at the edge as before.
  Press("w", WRAP_OFF_UTF8);
  EXPECT_EQ(Row(1), a78 + "あ");
  EXPECT_EQ(Row(2), std::string(76, 'b') + "あい");
  EXPECT_EQ(Row(7), "x" + Repeat("あ", 39));
  EXPECT_EQ(Row(8), "");
  Press("w", WRAP_ON_UTF8);
  EXPECT_EQ(Row(2), "あ。い");
}

TEST_F(Wrap, AHotspotOverTwoRowsIsOneLink) {
  Open({"Topic:main", "first line", std::string(71, 'a') + "<リンクの文字で長いもの:other> after", "Topic:other",
        "the other topic"});
  // Its text begins in column 72 and goes on at the start of the next row.
  EXPECT_EQ(Row(2), std::string(71, 'a') + "<リンクの");
  EXPECT_EQ(Row(3), "文字で長いもの> after");
  ExpectReverse(2, 0, 72, false);
  ExpectReverse(2, 72, 80, true);
  ExpectReverse(3, 0, 14, true);
  ExpectReverse(3, 14, 20, false);
  Press(ENTER, "the other topic");
  EXPECT_EQ(Row(0).find(":[other]") != std::string::npos, true) << PtyDump(&pty);
}

TEST_F(Wrap, HotspotKeysPickOnlyWhatTheRowsShow) {
  // One Line of three rows: hotspot A on its first row, B on its last.
  std::vector<std::string> lines = {"Topic:main",
                                    "<A:other>" + std::string(77, '-') + std::string(80, '=') + "<B:other> after"};
  for (int i = 0; i < 30; ++i) lines.push_back("short line " + std::to_string(i));
  lines.push_back("Topic:other");
  lines.push_back("other");
  Open(lines);
  ExpectReverse(1, 1, 2, true);  // A, selected at the start
  PressUntilRow(DOWN, 3, "<B> after");
  ExpectReverse(3, 1, 2, true);
  ExpectReverse(1, 1, 2, false);
  // No further hotspot in the window: one row on, and A's row is gone.
  PressUntilRow(DOWN, 1, std::string(80, '='));
  // The first hotspot the window shows is B, not A above it.
  PressUntilRow("\x17", 2, "<B> after");  // Ctrl+W
  ExpectReverse(2, 1, 2, true);
  // Back: A is not in the window, so the window moves a row, and then A.
  PressUntilRow(UP, 1, "<A>" + std::string(77, '-'));
  ExpectReverse(3, 1, 2, true);
  PressUntilRow(UP, 1, "<A>" + std::string(77, '-'));
  PtyWaitQuiet(&pty, 100);
  ExpectReverse(1, 1, 2, true);
  ExpectReverse(3, 1, 2, false);
  Press(ENTER, "other");
}

TEST_F(Wrap, SearchMarksFollowTheRows) {
  Open({"Topic:main", std::string(76, 'a') + "検索語句 and the rest"});
  Press("/", "/");
  Press(std::string("検索語句") + ENTER, "語句 and");
  for (int column = 0; column < 80; ++column) {
    EXPECT_EQ(PtyCellUnderline(&pty, 1, column), column >= 76) << column;
    EXPECT_EQ(PtyCellUnderline(&pty, 2, column), column < 4) << column;
  }
  ExpectReverse(1, 0, 80, false);
}

// A row of exactly 80 columns that names its Line and its row of that Line.
std::string RowMark(int line, int part) {
  char mark[16];
  std::snprintf(mark, sizeof mark, "L%02d/%d ", line, part);
  return mark + std::string(80 - 6, '-');
}

// Lines of three rows each.
std::vector<std::string> RowLines(int count) {
  std::vector<std::string> lines = {"Topic:main"};
  for (int i = 0; i < count; ++i) lines.push_back(RowMark(i, 0) + RowMark(i, 1) + RowMark(i, 2));
  return lines;
}

TEST_F(Wrap, LinesAndPagesScrollByRows) {
  Open(RowLines(30));  // 90 rows
  EXPECT_EQ(Row(1), RowMark(0, 0));
  EXPECT_EQ(Row(22), RowMark(7, 0));
  PressUntilRow(DOWN, 1, RowMark(0, 1));
  EXPECT_EQ(Row(22), RowMark(7, 1));
  PressUntilRow(DOWN, 1, RowMark(0, 2));
  PressUntilRow(DOWN, 1, RowMark(1, 0));
  EXPECT_EQ(Row(22), RowMark(8, 0));
  PressUntilRow(UP, 1, RowMark(0, 2));
  EXPECT_EQ(Row(2), RowMark(1, 0));
  // A page is 22 rows: from row 2 to row 24, Line 8's first.
  PressUntilRow(PAGE_DOWN, 1, RowMark(8, 0));
  EXPECT_EQ(Row(22), RowMark(15, 0));
  PressUntilRow(PAGE_UP, 1, RowMark(0, 2));
  // The end: the topic's last row on the window's last row.
  PressUntilRow(END, 22, RowMark(29, 2));
  EXPECT_EQ(Row(1), RowMark(22, 2));
  PressUntilRow(DOWN, 1, RowMark(22, 2));  // nothing further below
  // A page on from a start past the end leaves the last three rows at the top.
  PressUntilRow(PAGE_DOWN, 1, RowMark(29, 0));
  EXPECT_EQ(Row(3), RowMark(29, 2));
  EXPECT_EQ(Row(4), "");
  PressUntilRow(HOME, 1, RowMark(0, 0));
}

TEST_F(Wrap, TheToggleKeepsThePlace) {
  Open(RowLines(30));
  PressUntilRow(PAGE_DOWN, 1, RowMark(7, 1));
  // Unwrapped, the Line at the top stays at the top, from its start.
  Press("w", WRAP_OFF_UTF8);
  EXPECT_EQ(Row(1), RowMark(7, 0));
  EXPECT_EQ(Row(2), RowMark(8, 0));
  PressUntilRow(DOWN, 1, RowMark(8, 0));
  Press("w", WRAP_ON_UTF8);
  EXPECT_EQ(Row(1), RowMark(8, 0));
  EXPECT_EQ(Row(2), RowMark(8, 1));
}

// A topic whose second Line goes far to the right, with a word near its end.
std::vector<std::string> FarLine() {
  return {"Topic:main", "start of the topic", std::string(300, '-') + "TARGET" + std::string(40, '='),
          "near: word", "end"};
}

TEST_F(Wrap, HomeAndColumnZeroAfterAFarShift) {
  Open(FarLine(), "Wrap=0\r\n");
  // The search shifts only as far as the whole match shows: its last byte
  // in the last column.
  Press("/", "/");
  Press(std::string("TARGET") + ENTER, "TARGET");
  EXPECT_EQ(Row(2), std::string(74, '-') + "TARGET");
  Press("0", "start of the topic");
  EXPECT_EQ(Row(2), std::string(80, '-'));
  // Far to the right, then Home: the first line and column 0.
  PressUntilRow(RIGHT + Repeat(RIGHT, 99), 1, "");
  PressUntilRow(HOME, 1, "start of the topic");
  EXPECT_EQ(Row(3), "near: word");
  // A match that shows whole from column 0 brings the window back there.
  Press("/", "/");
  Press(std::string("TARGET") + ENTER, "TARGET");
  Press("/", "/");
  Press(std::string("word") + ENTER, "near: word");
  EXPECT_EQ(Row(1), "start of the topic");
}

TEST_F(Wrap, AMatchNearTheLeftEdgeKeepsEightColumnsBeforeIt) {
  Open(FarLine(), "Wrap=0\r\n");
  PressUntilRow(Repeat(RIGHT, 300), 2, "TARGET" + std::string(40, '='));
  Press("/", "/");
  Press(std::string("TARGET") + ENTER, "TARGET");
  EXPECT_EQ(Row(2), std::string(8, '-') + "TARGET" + std::string(40, '='));
}

TEST_F(Wrap, HalfWindowSteps) {
  Open(FarLine(), "Wrap=0\r\nHorizontalStep=half\r\n");
  PressUntilRow(RIGHT, 1, "");
  EXPECT_EQ(Row(2), std::string(80, '-'));
  PressUntilRow(Repeat(RIGHT, 5), 2, std::string(60, '-') + "TARGET" + std::string(14, '='));
  PressUntilRow(LEFT, 2, std::string(80, '-'));
  // The help says how far they go.
  Press("h", "左へ半画面動かす");
}

TEST_F(Wrap, TheCurrentHotspotBringsTheWindowBack) {
  Open({"Topic:main", "<first:other> and <second:other>", std::string(200, '-'), "Topic:other", "other"},
       "Wrap=0\r\n");
  PressUntilRow(Repeat(RIGHT, 7), 1, " and <second>");
  // The next hotspot shows whole from column 0: the window goes back there.
  PressUntilRow(keys::NEXT_HOTSPOT, 1, "<first> and <second>");
  ExpectReverse(1, 13, 19, true);
}

}  // namespace
