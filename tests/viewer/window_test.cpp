/*
 * Checks how a topic's window is placed, scrolled and drawn, both through the topic's position
 * fields and through the rows a person would see. Drawing calls put their bytes in the capture,
 * and Refresh takes them out and plays them on the screen model. Rows are therefore compared after
 * a Refresh, while a check that a call draws nothing needs the capture emptied beforehand. The
 * last tests draw single rows directly, with a capture and a model of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/window.h"
#include "viewer_fixture.h"

namespace {

// A topic drawn once, with the screen model showing what a person sees.
struct Window : ::testing::Test {
  Topic *topic = nullptr;
  ScreenModel screen;
  Capture capture;

  // Ends with an empty capture, so whatever a test finds there afterwards comes from its own
  // calls. It overwrites topic without freeing it, so call it once per test.
  void Show(const std::vector<std::string> &lines) {
    topic = MakeTopic("t", lines);
    DrawWindow(topic);
    Refresh();
  }
  void Refresh() { screen.Play(capture.Take()); }
  void TearDown() override {
    if (topic != nullptr) FreeTopic(topic);
  }
  // The link must belong to this topic's chain, as nothing else ends the walk.
  int Index(Chain *link) {  // -1 for the head, else the Line's index
    int index = -1;
    for (Chain *at = &topic->lines; at != link; at = at->link) ++index;
    return index;
  }
  void ExpectRows(int first_line, int rows_with_text) {
    for (int r = 1; r <= 22; ++r) {
      std::string expected = r <= rows_with_text ? "line " + std::to_string(first_line + r - 1) : "";
      EXPECT_EQ(screen.Row(r), expected) << "row " << r;
    }
  }
};

TEST_F(Window, AttributesAndDefaults) {
  EXPECT_EQ(SystemLineColor(), 0x70);
  EXPECT_EQ(TitleLineColor(), 0x30);
  EXPECT_EQ(TextColor(), 0x17);
  EXPECT_EQ(HighLightColor(), 0x70);
  EXPECT_EQ(WindowHeight(), 22);
  // Colors keep their low eight bits: 0x1234 becomes 0x34 and -1 becomes 0xFF. They are not tied
  // to a topic, so each one is set back for the tests that follow.
  SetTextColor(0x1234);
  EXPECT_EQ(TextColor(), 0x34);
  SetTextColor(0x17);
  SetHighLightColor(-1);
  EXPECT_EQ(HighLightColor(), 0xFF);
  SetHighLightColor(0x70);
  SetTitleLineColor(0x107);
  EXPECT_EQ(TitleLineColor(), 0x07);
  SetTitleLineColor(0x30);
  SetSystemLineColor(0x1F);
  EXPECT_EQ(SystemLineColor(), 0x1F);
  SetSystemLineColor(0x70);
}

TEST_F(Window, EmptyTopicShowsBlankRowsAndDoesNotMove) {
  Show({});
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(screen.Row(r), "");
  // With no Lines, both shown pointers rest on the list head.
  EXPECT_EQ(topic->last_shown, &topic->lines);
  LineDown(topic);
  LineUp(topic);
  EXPECT_EQ(capture.bytes, "");
  PageDown(topic);
  EXPECT_EQ(topic->top_line, 0);
  EXPECT_EQ(topic->first_shown, &topic->lines);
}

TEST_F(Window, ShortTopic) {
  Show(NumberedLines(10));
  ExpectRows(0, 10);
  EXPECT_EQ(Index(topic->last_shown), 9);
  LineDown(topic);
  EXPECT_EQ(capture.bytes, "");
  PageEnd(topic);
  EXPECT_EQ(topic->top_line, 0);
}

TEST_F(Window, PageArithmeticOf30Lines) {
  Show(NumberedLines(30));
  PageDown(topic);
  Refresh();
  EXPECT_EQ(topic->top_line, 22);
  ExpectRows(22, 8);
  PageDown(topic);
  Refresh();
  // A full page more would be 44, past the end, so the window stops at 30 - 3 and keeps three
  // Lines in view.
  EXPECT_EQ(topic->top_line, 27);
  ExpectRows(27, 3);
  PageUp(topic);
  EXPECT_EQ(topic->top_line, 5);
  PageUp(topic);
  EXPECT_EQ(topic->top_line, 0);
  PageEnd(topic);
  Refresh();
  // 30 - 22, which puts the last Line in the bottom text row.
  EXPECT_EQ(topic->top_line, 8);
  EXPECT_EQ(screen.Row(22), "line 29");
  EXPECT_EQ(Index(topic->first_shown), 7);
  EXPECT_EQ(Index(topic->last_shown), 29);
  PageTop(topic);
  Refresh();
  EXPECT_EQ(topic->top_line, 0);
  ExpectRows(0, 22);
}

TEST_F(Window, PageDownOf44Lines) {
  Show(NumberedLines(44));
  PageDown(topic);
  EXPECT_EQ(topic->top_line, 22);
  PageDown(topic);
  // 22 + 22 equals the count, which already leaves nothing to show, so the stop at 44 - 3 applies
  // here too.
  EXPECT_EQ(topic->top_line, 41);
}

TEST_F(Window, PagesOnPastSixteenBitsOfLines) {
  // 40000 is above 32767, so a signed 16-bit line number would fail here.
  Show(NumberedLines(40000));
  PageEnd(topic);
  Refresh();
  EXPECT_EQ(topic->top_line, 40000 - 22);
  EXPECT_EQ(screen.Row(22), "line 39999");
  PageUp(topic);
  EXPECT_EQ(topic->top_line, 40000 - 44);
}

TEST_F(Window, PageDownOnTwoLinesStays) {
  Show(NumberedLines(2));
  PageDown(topic);
  Refresh();
  // Two Lines are fewer than the three kept in view, and the top must not go below 0.
  EXPECT_EQ(topic->top_line, 0);
  ExpectRows(0, 2);
}

TEST_F(Window, LineDownShiftsAndDrawsOneRow) {
  Show(NumberedLines(30));
  LineDown(topic);
  // Copied before Refresh empties the capture.
  std::string written = capture.bytes;
  Refresh();
  // two cursor moves, one delete line and one insert line, then the new row
  EXPECT_EQ(written.substr(0, 19), "\x1b[2;1H\x1b[M\x1b[23;1H\x1b[L");
  EXPECT_EQ(written.find("line 2\x1b"), std::string::npos);  // no other row drawn
  EXPECT_EQ(topic->top_line, 1);
  ExpectRows(1, 22);
  EXPECT_EQ(Index(topic->first_shown), 0);
  EXPECT_EQ(Index(topic->last_shown), 22);
  LineUp(topic);
  written = capture.bytes;
  Refresh();
  // Deleting at row 23 before inserting at row 2 leaves the row below the window where it was;
  // inserting first would push that row off the screen.
  EXPECT_EQ(written.substr(0, 19), "\x1b[23;1H\x1b[M\x1b[2;1H\x1b[L");
  EXPECT_EQ(topic->top_line, 0);
  ExpectRows(0, 22);
  EXPECT_EQ(screen.Row(0), "");  // the title row is not touched
  LineUp(topic);
  EXPECT_EQ(capture.bytes, "");
}

TEST_F(Window, LineDownStopsAtLastLine) {
  Show(NumberedLines(23));
  LineDown(topic);
  Refresh();
  EXPECT_EQ(screen.Row(22), "line 22");
  LineDown(topic);
  EXPECT_EQ(capture.bytes, "");
  EXPECT_EQ(topic->top_line, 1);
}

TEST_F(Window, PositionWindowBounds) {
  topic = MakeTopic("t", NumberedLines(5));
  PositionWindow(topic, 6);  // past the end: nothing changes
  EXPECT_EQ(topic->top_line, 0);
  PositionWindow(topic, -1);
  EXPECT_EQ(topic->top_line, 0);
  EXPECT_EQ(topic->first_shown, &topic->lines);
  PositionWindow(topic, 5);  // equal to the count: a window without Lines
  EXPECT_EQ(topic->top_line, 5);
  EXPECT_EQ(Index(topic->first_shown), 4);
  EXPECT_EQ(topic->last_shown, topic->first_shown);
  PositionWindow(topic, 2);  // back: walked from the head
  EXPECT_EQ(Index(topic->first_shown), 1);
  EXPECT_EQ(Index(topic->last_shown), 4);
  // PositionWindow moves the pointers without drawing.
  EXPECT_EQ(capture.bytes, "");
}

TEST_F(Window, HorizontalScroll) {
  Show({"abcdef", "xy"});
  ScrollLeft(topic);
  EXPECT_EQ(capture.bytes, "");
  ScrollRight(topic);
  ScrollRight(topic);
  Refresh();
  EXPECT_EQ(topic->left_column, 2);
  EXPECT_EQ(screen.Row(1), "cdef");
  EXPECT_EQ(screen.Row(2), "");  // offset reaches the line's length
  ScrollLeft(topic);
  Refresh();
  EXPECT_EQ(screen.Row(1), "bcdef");
  EXPECT_EQ(screen.Row(2), "y");
  for (int i = 0; i < 10; ++i) ScrollRight(topic);
  Refresh();
  EXPECT_EQ(screen.Row(1), "");
}

// あ is 0x82 0xA0 in Shift-JIS.
TEST_F(Window, TrailByteAtLeftEdgeShowsBlank) {
  Show({"a\x82\xa0z"});
  topic->left_column = 2;  // the trail byte of あ
  DrawWindow(topic);
  Refresh();
  EXPECT_EQ(screen.Row(1), " z");
  // Offset 2 starts inside the pair, so the blank takes column 0 and z keeps column 1.
  EXPECT_EQ(screen.cell[1][1], 'z');
}

struct RowCase {
  const char *id;
  std::string text;
  // Counts bytes, so it can fall between the two bytes of a character.
  int16_t left;
  std::string row;  // what the screen row shows
};

TEST_F(Window, LineTextEdges) {
  // The lead byte falls in column 79, the last one, and its trail byte would need column 80. Half
  // a character must not be shown, so 79 letters remain.
  std::string lead_at_79 = std::string(79, 'a') + "\x82\xa0" + std::string(19, 'b');  // 100 bytes
  std::string exactly_80 = std::string(80, 'c');
  std::string long_row = std::string(120, 'd');
  const RowCase cases[] = {
      {"lead-at-79", lead_at_79, 0, std::string(79, 'a')},
      {"lead-at-79-after-offset", "xx" + lead_at_79, 2, std::string(79, 'a')},
      {"trail-cut-lead-at-79", "\x82\xa0" + std::string(78, 'e') + "\x82\xa0zz", 1, " " + std::string(78, 'e')},
      {"fills-row", exactly_80, 0, exactly_80},
      {"longer-than-row", long_row, 0, std::string(80, 'd')},
      {"offset-equal-length", "abc", 3, ""},
      {"offset-beyond", "abc", 50, ""},
      {"double-byte-whole", "\x82\xa0\x82\xa2", 0, "\x82\xa0\x82\xa2"},
  };
  for (const RowCase &c : cases) {
    ScreenModel before;
    // A column the drawing leaves uncleared would show up as '#' in the row.
    for (int col = 0; col < 80; ++col) before.cell[5][col] = '#';  // old contents
    // Takes the output over from the fixture's capture, and its destructor does not give it back.
    Capture row_capture;
    DrawLineText(5, c.text.c_str(), c.left);
    before.Play(row_capture.bytes);
    EXPECT_EQ(before.Row(5), c.row) << c.id;
    EXPECT_FALSE(before.reverse[5][0]) << c.id;
  }
}

TEST_F(Window, TextRowClearsRestInItsAttribute) {
  ScreenModel model;
  Capture row_capture;
  DrawTextRow(0, " Sample :[main] ", 0x30);
  model.Play(row_capture.bytes);
  EXPECT_EQ(model.Row(0), " Sample :[main]");
  // The columns after the text must be reversed too, so the attribute has to be still on when the
  // rest is erased.
  for (int col = 0; col < 80; ++col) EXPECT_TRUE(model.reverse[0][col]) << col;
  // A text that fills the row is not followed by an erase beyond the screen.
  row_capture.bytes.clear();
  DrawTextRow(0, std::string(80, 'x').c_str(), 0x30);
  // After 80 bytes, the model's erase would wipe column 79 and lose the last x.
  EXPECT_EQ(row_capture.bytes.find("\x1b[K"), std::string::npos);
}

}  // namespace
