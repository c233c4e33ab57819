// Reaching links without stepping: labels over every link in view, the
// mouse (real SGR reports written into the terminal), and the document read
// again when another program rewrites it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

const char HINT_KEYS_UTF8[] = " ラベルの文字でリンクをたどります  [BS]打ち直し  [Esc]やめる";
const char CONFIRM_UTF8[] = "コマンドを実行しますか";
const char RELOADED_UTF8[] = "文書が更新されたので読み直しました";

// What a terminal sends for a mouse event at the cell (from 0), in the SGR
// form: 0 the left button, 64 and 65 the wheel up and down.
std::string Mouse(int code, int row, int column, bool press = true) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column + 1) + ";" + std::to_string(row + 1) +
         (press ? "M" : "m");
}
std::string Click(int row, int column) { return Mouse(0, row, column) + Mouse(0, row, column, false); }

// main with one link a line, to topics t0, t1, ..., each its own text.
std::string LinkLines(int count) {
  std::string document = "Title:Links\r\nTopic:main\r\n";
  for (int i = 0; i < count; ++i) document += "link <t" + std::to_string(i) + "> here\r\n";
  for (int i = 0; i < count; ++i) document += "Topic:t" + std::to_string(i) + "\r\ntext of t" + std::to_string(i) + "\r\n";
  return document;
}

struct LinksE2e : E2eTest {
  void Open(const std::string &document, const std::string &wait_for, const std::string &settings = "",
            PtySpawn spawn = {}) {
    WriteBytes(Path("doc.txt"), document);
    if (!settings.empty()) WriteBytes(Path("kovex.ini"), settings);
    Start({"doc.txt"}, spawn);
    WaitScreen(wait_for);
  }
  std::string Row(int row) const { return PtyRowText(&pty, row); }
  // Press on the screen as it stands: the labels are drawn over the text,
  // which is not drawn again.
  void Type(const std::string &keys, const std::string &wait_for) {
    PtySend(&pty, keys);
    ASSERT_TRUE(PtyWaitText(&pty, wait_for)) << PtyDump(&pty);
    PtyWaitIdle(&pty);
  }
  // Until the terminal's mouse mode is the one named, as the program's
  // sequences leave it.
  bool WaitMouse(int mode) {
    for (int i = 0; i < 250 && pty.mouse != mode; ++i) PtyPump(&pty, 20);
    return pty.mouse == mode;
  }
};

TEST_F(LinksE2e, TwelveLinksGetTwoLetterLabelsAndATypedLabelFollowsItsLink) {
  Open(LinkLines(12), "link <t0> here");
  Type(";", HINT_KEYS_UTF8);
  // Over each link's first cells, in their own look, the rest of the text
  // left as it is; the link of three letters keeps its last.
  EXPECT_EQ(Row(1), "link <aa> here");
  EXPECT_EQ(Row(2), "link <as> here");
  EXPECT_EQ(Row(10), "link <sa> here");
  EXPECT_EQ(Row(11), "link <ss0> here");
  EXPECT_EQ(Row(12), "link <sd1> here");
  EXPECT_TRUE(PtyCellReverse(&pty, 2, 6));
  EXPECT_FALSE(PtyCellReverse(&pty, 2, 5));
  // The first letter leaves the labels that go on with it, with what
  // remains to type.
  Type("s", "ラベル s_");
  EXPECT_EQ(Row(1), "link <t0> here");
  EXPECT_EQ(Row(10), "link < a> here");
  Press("d", "text of t11");
  // Esc takes the labels away and leaves the link current as it was.
  Press(keys::BACK, "link <t0> here");
  Type(";", HINT_KEYS_UTF8);
  Type("\x1b", SYSTEM_LINE_UTF8);
  EXPECT_EQ(Row(1), "link <t0> here");
  EXPECT_EQ(Row(12), "link <t11> here");
  EXPECT_EQ(Row(0), " Links :[main]");
  EXPECT_EQ(Quit(), 0);
}

TEST_F(LinksE2e, FortyLinksInViewAreAllLabelled) {
  // Two links a row over twenty rows.
  std::string document = "Topic:main\r\n";
  for (int i = 0; i < 40; i += 2)
    document += "<k" + std::to_string(100 + i) + "> <k" + std::to_string(101 + i) + ">\r\n";
  for (int i = 0; i < 40; ++i) document += "Topic:k" + std::to_string(100 + i) + "\r\nbody " + std::to_string(i) + "\r\n";
  Open(document, "<k100> <k101>");
  Type(";", HINT_KEYS_UTF8);
  EXPECT_EQ(Row(1), "<aa00> <as01>");
  EXPECT_EQ(Row(20), "<gd38> <gf39>");
  Press("gf", "body 39");
  EXPECT_EQ(Quit(), 0);
}

TEST_F(LinksE2e, ADigitOverADoubleByteCharacterReplacesItWhole) {
  Open(Sjis("Topic:main\r\n<日本語:t1> and <ab:t2>\r\nTopic:t1\r\ntext of t1\r\nTopic:t2\r\ntext of t2\r\n"),
       "<日本語> and <ab>");
  Type(";", HINT_KEYS_UTF8);
  // 日 goes under the label and a blank; 本 and 語 stay where they were.
  EXPECT_EQ(Row(1), "<1 本語> and <2b>");
  EXPECT_EQ(PtyCellText(&pty, 1, 3), "本");
  Press("1", "text of t1");
  EXPECT_EQ(Quit(), 0);
}

TEST_F(LinksE2e, WheelAndClicksMoveFollowAndGoBack) {
  std::string document = "Title:Mouse\r\nTopic:main\r\n";
  for (int i = 0; i < 40; ++i)
    document += "main line " + std::to_string(i) + (i == 4 ? " <t1> <t2>" : i == 5 ? " <run:@echo clicked>" : "") + "\r\n";
  document += "Topic:t1\r\ntext of t1\r\nTopic:t2\r\ntext of t2\r\n";
  Open(document, "main line 0", "Mouse=1\r\nConfirmCommands=0\r\n");
  ASSERT_TRUE(WaitMouse(1));
  EXPECT_TRUE(Printed("\x1b[?1006h"));
  // Three lines a step of the wheel.
  PressUntilRow(Mouse(65, 10, 10), 1, "main line 3");
  PressUntilRow(Mouse(64, 10, 10), 1, "main line 0");
  // "main line 4 <t1> <t2>": t2's text at column 18 of row 5.
  EXPECT_TRUE(PtyCellReverse(&pty, 5, 13));
  SendAndSettle(Click(5, 18));
  EXPECT_TRUE(PtyCellReverse(&pty, 5, 18));
  EXPECT_FALSE(PtyCellReverse(&pty, 5, 13));
  Press(Click(5, 19), "text of t2");
  // The title line goes back.
  Press(Click(0, 5), "main line 0");
  // A command asks first when the mouse follows it, whatever the setting.
  SendAndSettle(Click(6, 14));
  Press(Click(6, 14), CONFIRM_UTF8);
  Press("n", "main line 0");
  EXPECT_FALSE(Printed("clicked\r\n"));
  // M turns it off and on.
  Press("M", "マウスを使いません");
  EXPECT_TRUE(WaitMouse(0));
  Press("M", "マウスを使います");
  EXPECT_TRUE(WaitMouse(1));
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(pty.mouse, 0);
}

// With long lines wrapped, labels and clicks find the links on the rows
// the lines run on to.
TEST_F(LinksE2e, LabelsAndClicksFollowWrappedRows) {
  std::string document = "Topic:main\r\n" + std::string(100, 'x') + " <t1> <t2>\r\nshort <t3>\r\n";
  for (int i = 1; i <= 3; ++i) document += "Topic:t" + std::to_string(i) + "\r\ntext of t" + std::to_string(i) + "\r\n";
  Open(document, "short <t3>", "Wrap=1\r\nMouse=1\r\n");
  ASSERT_EQ(Row(2), std::string(20, 'x') + " <t1> <t2>");
  Type(";", HINT_KEYS_UTF8);
  EXPECT_EQ(Row(2), std::string(20, 'x') + " <11> <22>");
  EXPECT_EQ(Row(3), "short <33>");
  Press("2", "text of t2");
  Press(keys::BACK, "short <t3>");
  // t1's text at column 22 of the second row.
  SendAndSettle(Click(2, 22));
  EXPECT_TRUE(PtyCellReverse(&pty, 2, 22));
  Press(Click(2, 23), "text of t1");
  EXPECT_EQ(Quit(), 0);
}

// Off while stopped and while the shell runs, on again after each, and off
// when a signal ends the program.
TEST_F(LinksE2e, MouseModeIsOffWheneverAnotherProgramHasTheTerminal) {
  PtySpawn spawn;
  spawn.environment = {"SHELL=/bin/sh"};
  Open(LinkLines(3), "link <t0> here", "Mouse=1\r\n", spawn);
  ASSERT_TRUE(WaitMouse(1));
  PtySignal(&pty, SIGTSTP);
  ASSERT_TRUE(PtyWaitStopped(&pty));
  EXPECT_TRUE(WaitMouse(0));
  PtySignal(&pty, SIGCONT);
  WaitScreen("link <t0> here");
  EXPECT_TRUE(WaitMouse(1));
  PtySend(&pty, "+");
  EXPECT_TRUE(WaitMouse(0));
  PtySend(&pty, "exit\r");
  WaitScreen("link <t0> here");
  EXPECT_TRUE(WaitMouse(1));
  PtySignal(&pty, SIGTERM);
  EXPECT_EQ(PtyWaitExit(&pty), 128 + SIGTERM);
  PtyPump(&pty, 50);
  EXPECT_EQ(pty.mouse, 0);
}

std::string Rewritten(const std::string &word, bool with_other) {
  std::string document = "Title:Reload\r\nTopic:main\r\n";
  for (int i = 0; i < 60; ++i) document += word + " line " + std::to_string(i) + "\r\n";
  if (with_other) document += "Topic:other\r\nother text\r\n";
  return document;
}

TEST_F(LinksE2e, ADocumentRewrittenWhileOpenIsReadAgainAtTheSamePlace) {
  Open(Rewritten("old", true), "old line 0");
  PressUntilRow(keys::PAGE_DOWN, 1, "old line 22");
  WriteBytes(Path("doc.txt"), Rewritten("new", true));
  // Once the file has been still for a moment, the next key reads it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  Press("x", RELOADED_UTF8);
  EXPECT_EQ(Row(1), "new line 22");
  EXPECT_EQ(Row(0), " Reload :[main]");
  // A topic that went is said so, and main comes instead.
  Press(keys::NEXT_TOPIC, "other text");
  WriteBytes(Path("doc.txt"), Rewritten("third", false));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  Press("x", "読み直した文書にトピック[other]がないので main を表示します");
  EXPECT_EQ(Row(1), "third line 0");
  // R reads it on demand.
  Press("R", "文書を読み直しました");
  EXPECT_EQ(Row(1), "third line 0");
  EXPECT_EQ(Quit(), 0);
}

// The viewer's own edit opens the document anew: nothing to read again.
TEST_F(LinksE2e, TheViewersOwnEditIsNoChangeToReadAgain) {
  WriteBytes(Path("ed.sh"), "sed 's/old line 3$/edited line 3/' \"$1\" > \"$1.new\" && mv \"$1.new\" \"$1\"\n");
  Open(Rewritten("old", true), "old line 0", "Editor=sh ed.sh\r\n");
  Press("e", "edited line 3");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  SendAndSettle("x");
  EXPECT_EQ(Row(4), "edited line 3");
  EXPECT_EQ(Row(23).find(RELOADED_UTF8), std::string::npos) << PtyDump(&pty);
  EXPECT_EQ(Quit(), 0);
}

}  // namespace
