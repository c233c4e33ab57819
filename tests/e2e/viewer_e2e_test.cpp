// The viewer as a person sees it: the real program in a 24 x 80 terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_fixture.h"
#include "terminal_keys.h"

namespace {

using keys::DOWN;
using keys::PAGE_DOWN;
using keys::RIGHT;

// The user guide of the document format, with CR LF line ends.
const char USER_GUIDE[] =
    "Title:User guide\r\n"
    "Topic:main\r\n"
    "Welcome. See <Installation> or <the options:options>.\r\n"
    "Run <@dir:@dir /w> to list files. Type \\<Enter\\> to go on.\r\n"
    "@options\r\n"
    "Tab\there\r\n"
    "Hidden:notes\r\n"
    "Never shown.\r\n"
    "Topic:Installation\r\n"
    "Copy all files to C:\\\\APP.\r\n";

// あいうえお in Shift-JIS and in UTF-8.
const char AIUEO_SJIS[] = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8";
const char AIUEO_UTF8[] = "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86\xe3\x81\x88\xe3\x81\x8a";
const char I_UTF8[] = "\xe3\x81\x84";

// "あいうえお line NN" for NN from 0, as a topic "main" without hotspots.
std::string JapaneseDocument(int lines) {
  std::string text = "Title:Japanese\r\nTopic:main\r\n";
  for (int i = 0; i < lines; ++i) {
    char number[16];
    snprintf(number, sizeof number, "%02d", i);
    text += std::string(AIUEO_SJIS) + " line " + number + "\r\n";
  }
  return text;
}

std::string JapaneseRow(int line) {
  char number[16];
  snprintf(number, sizeof number, "%02d", line);
  return std::string(AIUEO_UTF8) + " line " + number;
}

struct Viewer : E2eTest {
  void Start(const std::string &document, std::vector<std::string> options = {},
             const std::string &standard_input = "") {
    WriteFile("doc.txt", document);
    options.push_back("doc.txt");
    PtySpawn spawn;
    spawn.standard_input = standard_input;
    E2eTest::Start(options, spawn);
  }
  // Sends the keys and waits until the window's first row shows the line.
  void KeysToLine(const std::string &keys, int line) { PressUntilRow(keys, 1, JapaneseRow(line)); }
  void ExpectRowsFrom(int first_line, int first_row, int last_row) {
    for (int row = first_row; row <= last_row; ++row)
      EXPECT_EQ(PtyRowText(&pty, row), JapaneseRow(first_line + row - first_row)) << PtyDump(&pty);
  }
};

TEST_F(Viewer, FirstScreenOfTheUserGuide) {
  Start(USER_GUIDE);
  WaitScreen(":[main]");
  EXPECT_EQ(PtyRowText(&pty, 0), " User guide :[main]");
  for (int column = 0; column < 80; ++column) EXPECT_TRUE(PtyCellReverse(&pty, 0, column)) << column;
  EXPECT_EQ(PtyRowText(&pty, 1), "Welcome. See <Installation> or <the options>.");
  EXPECT_EQ(PtyRowText(&pty, 2), "Run <@dir> to list files. Type <Enter> to go on.");
  for (int row = 3; row <= 22; ++row) EXPECT_EQ(PtyRowText(&pty, row), "") << row;
  // the first hotspot is current: its text in reverse video, the rest normal
  EXPECT_FALSE(PtyCellReverse(&pty, 1, 13));
  for (int column = 14; column < 26; ++column) EXPECT_TRUE(PtyCellReverse(&pty, 1, column)) << column;
  EXPECT_FALSE(PtyCellReverse(&pty, 1, 26));
  EXPECT_FALSE(PtyCellReverse(&pty, 1, 33));
  EXPECT_EQ(PtyRowText(&pty, 23), HELP_HINT_UTF8);
  EXPECT_TRUE(PtyCellReverse(&pty, 23, 0));
  EXPECT_TRUE(PtyCellReverse(&pty, 23, 79));
  // Down selects the next hotspot of the window: only attributes change
  SendAndSettle(DOWN);
  EXPECT_FALSE(PtyCellReverse(&pty, 1, 14));
  EXPECT_TRUE(PtyCellReverse(&pty, 1, 33));
  // The word on the help stands until the first key; the key guide after it.
  EXPECT_EQ(PtyRowText(&pty, 23), SYSTEM_LINE_UTF8);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(Viewer, DownAndPageDownOnJapaneseText) {
  Start(JapaneseDocument(60));
  WaitScreen(":[main]");
  ExpectRowsFrom(0, 1, 22);
  EXPECT_EQ(PtyCellText(&pty, 1, 0), "\xe3\x81\x82");
  EXPECT_EQ(PtyCellWidth(&pty, 1, 0), 2);
  EXPECT_EQ(PtyCellText(&pty, 1, 10), " ");
  KeysToLine(DOWN, 1);  // no hotspot: one line on
  ExpectRowsFrom(1, 1, 22);
  EXPECT_EQ(PtyRowText(&pty, 0), " Japanese :[main]");
  EXPECT_EQ(PtyRowText(&pty, 23), SYSTEM_LINE_UTF8);
  KeysToLine(PAGE_DOWN, 23);
  ExpectRowsFrom(23, 1, 22);
  EXPECT_EQ(Quit(), 0);
}

// A topic far longer than a window, first shown before it is read whole:
// the keys find all of it, those typed before the rest is read too, on the
// first topic and on one reached by a link.
TEST_F(Viewer, LongTopicIsWholeForItsFirstKey) {
  std::string text = "Title:Long\r\nTopic:main\r\nto <long>\r\nTopic:long\r\n";
  for (int i = 0; i < 3000; ++i) {
    char number[16];
    snprintf(number, sizeof number, "%02d", i);
    text += std::string(AIUEO_SJIS) + " line " + number + "\r\n";
  }
  Start(text, {"-Tlong"});
  WaitScreen(":[long]");
  ExpectRowsFrom(0, 1, 22);
  PressUntilRow(keys::END, 22, JapaneseRow(2999));
  ExpectRowsFrom(2978, 1, 22);
  KeysToLine(keys::HOME, 0);
  Press(keys::TAB, ":[main]");
  PressUntilRow(std::string(keys::ENTER) + keys::END, 22, JapaneseRow(2999));
  EXPECT_EQ(PtyRowText(&pty, 0), " Long :[long]");
  ExpectRowsFrom(2978, 1, 22);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(Viewer, BurstOfKeysLosesNone) {
  Start(JapaneseDocument(90));
  WaitScreen(":[main]");
  std::string burst;
  for (int i = 0; i < 30; ++i) burst += DOWN;
  burst += PAGE_DOWN;
  burst += "\x1b[A\x1b[A";  // Up twice
  KeysToLine(burst, 50);
  ExpectRowsFrom(50, 1, 22);
  EXPECT_EQ(PtyRowText(&pty, 23), SYSTEM_LINE_UTF8);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(Viewer, HorizontalScrollCutsDoubleByteCharacterAtTheEdge) {
  std::string document = "Topic:main\r\n" + std::string(AIUEO_SJIS) + " line 00\r\n";
  Start(document);
  WaitScreen(":[main]");
  // byte 1 is the second half of the first character
  PressUntilRow(RIGHT, 1, " " + JapaneseRow(0).substr(3));
  EXPECT_EQ(PtyCellText(&pty, 1, 0), " ");
  EXPECT_EQ(PtyCellText(&pty, 1, 1), I_UTF8);
  EXPECT_EQ(PtyCellWidth(&pty, 1, 1), 2);
  EXPECT_EQ(PtyRowText(&pty, 1).substr(1, 3), I_UTF8);
  EXPECT_EQ(PtyCellText(&pty, 1, 9), " ");
  EXPECT_EQ(PtyCellText(&pty, 1, 10), "l");
  PressUntilRow(RIGHT, 1, JapaneseRow(0).substr(3));
  EXPECT_EQ(PtyCellText(&pty, 1, 0), I_UTF8);
  KeysToLine("\x1b[D\x1b[D", 0);
  EXPECT_EQ(PtyRowText(&pty, 1), JapaneseRow(0));
  EXPECT_EQ(Quit(), 0);
}

TEST_F(Viewer, BoxDrawingRowLinesUp) {
  // ┌──┐x above あいうえx: the x stands in column 8 in both rows.
  std::string document = "Topic:main\r\n\x84\xa1\x84\x9f\x84\x9f\x84\xa2x\r\n\x82\xa0\x82\xa2\x82\xa4\x82\xa6x\r\n";
  Start(document);
  WaitScreen(":[main]");
  EXPECT_EQ(PtyCellText(&pty, 1, 0), "\xe2\x94\x8c");
  EXPECT_EQ(PtyCellText(&pty, 1, 6), "\xe2\x94\x90");
  EXPECT_EQ(PtyCellText(&pty, 1, 8), "x");
  EXPECT_EQ(PtyCellText(&pty, 2, 8), "x");
  EXPECT_EQ(Quit(), 0);
}

TEST_F(Viewer, ExportAppendsTheTopicText) {
  Start(USER_GUIDE);
  WaitScreen(":[main]");
  // The window stays as it is; the system line says where the lines went
  // until the next key.
  const std::string window = PtyRowText(&pty, 1);
  PressUntilRow("F", 23, "KOVEX.OUT に 2 行を書き足しました");
  EXPECT_EQ(PtyRowText(&pty, 1), window);
  PtyClearScreen(&pty);
  PressUntilRow("\x1b[2~", 23, "KOVEX.OUT に 2 行を書き足しました");  // Insert exports too
  PressUntilRow(keys::NEXT_HOTSPOT, 23, SYSTEM_LINE_UTF8);
  const std::string text =
      "Welcome. See <Installation> or <the options>.\r\n"
      "Run <@dir> to list files. Type <Enter> to go on.\r\n";
  EXPECT_EQ(ReadFile("KOVEX.OUT"), text + text);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(Viewer, ControlBytesInTheDocumentChangeOnlyTheirRow) {
  std::string document =
      "Title:Guard\r\nTopic:main\r\nbefore\r\nA\x1b[2JB\x1b]0;pwned\x07" "C\x07" "D\x1b[1;1HE\r\nafter\r\n";
  Start(document);
  WaitScreen(":[main]");
  EXPECT_EQ(PtyRowText(&pty, 0), " Guard :[main]");
  EXPECT_EQ(PtyRowText(&pty, 1), "before");
  EXPECT_EQ(PtyRowText(&pty, 3), "after");
  EXPECT_EQ(PtyRowText(&pty, 23), HELP_HINT_UTF8);
  std::string row = PtyRowText(&pty, 2);
  EXPECT_NE(row.find("[2J"), std::string::npos) << row;
  EXPECT_NE(row.find("pwned"), std::string::npos) << row;
  EXPECT_EQ(row.substr(0, 1), "A");
  // each control byte is one column of the same placeholder
  EXPECT_EQ(PtyCellText(&pty, 2, 1), PtyCellText(&pty, 2, 6));
  EXPECT_EQ(PtyCellText(&pty, 2, 14), "d");
  EXPECT_EQ(PtyCellText(&pty, 2, 16), "C");
  EXPECT_EQ(pty.output.find("\x1b]"), std::string::npos);
  EXPECT_EQ(pty.output.find('\x07'), std::string::npos);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(Viewer, TerminalModeIsGivenBack) {
  Start(USER_GUIDE);
  struct termios before, during, after;
  ASSERT_TRUE(PtyInitialMode(&pty, &before));
  WaitScreen(":[main]");
  ASSERT_TRUE(PtyMode(&pty, &during));
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_NE(during.c_oflag & OPOST, 0u);  // a line feed still moves to the next line
  EXPECT_EQ(Quit(), 0);
  ASSERT_TRUE(PtyMode(&pty, &after));
  EXPECT_TRUE(PtySameMode(before, after));
  // The viewer drew on the alternate screen: the normal screen is back as it
  // was, the banner on it and the cursor below it, where the shell's prompt
  // then begins.
  PtyPump(&pty, 50);
  EXPECT_FALSE(pty.alternate);
  EXPECT_EQ(PtyRowText(&pty, 0), BANNER_UTF8);
  for (int row = 1; row < 24; ++row) EXPECT_EQ(PtyRowText(&pty, row), "") << row;
  int cursor_row, cursor_column;
  PtyCursor(&pty, &cursor_row, &cursor_column);
  EXPECT_EQ(cursor_row, 1);
  EXPECT_EQ(cursor_column, 0);
}

TEST_F(Viewer, StatusOneEndLeavesTerminalUsable) {
  Start(USER_GUIDE, {"-Tnosuch"});
  struct termios before, after;
  ASSERT_TRUE(PtyInitialMode(&pty, &before));
  EXPECT_EQ(PtyWaitExit(&pty), 1);
  ASSERT_TRUE(PtyMode(&pty, &after));
  EXPECT_TRUE(PtySameMode(before, after));
  EXPECT_NE(after.c_lflag & ECHO, 0u);
}

// A file that opens but whose reads fail (the program's own memory from
// address 0) ends as a document that cannot be opened, never as an empty one.
TEST_F(Viewer, DocumentWhoseReadsFailEndsWithStatusOne) {
  E2eTest::Start({"/proc/self/mem"});
  EXPECT_EQ(PtyWaitExit(&pty), 1);
  EXPECT_TRUE(Printed("ファイルをオープン出来ません")) << pty.output;
  EXPECT_FALSE(Printed(":[")) << pty.output;  // no title line: the viewer never started
}

TEST_F(Viewer, TerminatingSignalsRestoreTheMode) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    Start(USER_GUIDE);
    struct termios before, after;
    ASSERT_TRUE(PtyInitialMode(&pty, &before));
    WaitScreen(":[main]");
    PtySignal(&pty, signo);
    EXPECT_EQ(PtyWaitExit(&pty), 128 + signo) << signo;
    ASSERT_TRUE(PtyMode(&pty, &after));
    EXPECT_TRUE(PtySameMode(before, after)) << signo;
  }
}

TEST_F(Viewer, CtrlCIsAKeyNotASignal) {
  Start(JapaneseDocument(60));
  WaitScreen(":[main]");
  KeysToLine("\x03", 22);  // Ctrl+C pages down
  ExpectRowsFrom(22, 1, 22);
  EXPECT_LT(pty.status, 0);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(Viewer, StopAndContinueFromOutside) {
  Start(JapaneseDocument(60));
  struct termios before, stopped, continued;
  ASSERT_TRUE(PtyInitialMode(&pty, &before));
  WaitScreen(":[main]");
  KeysToLine(DOWN, 1);
  PtySignal(&pty, SIGTSTP);
  ASSERT_TRUE(PtyWaitStopped(&pty));
  ASSERT_TRUE(PtyMode(&pty, &stopped));
  EXPECT_TRUE(PtySameMode(before, stopped));
  PtyClearScreen(&pty);
  PtySignal(&pty, SIGCONT);
  WaitScreen(":[main]");  // drawn anew, where it was
  ExpectRowsFrom(1, 1, 22);
  EXPECT_EQ(PtyRowText(&pty, 23), SYSTEM_LINE_UTF8);
  ASSERT_TRUE(PtyMode(&pty, &continued));
  EXPECT_EQ(continued.c_lflag & (ECHO | ICANON), 0u);
  KeysToLine(DOWN, 2);
  ExpectRowsFrom(2, 1, 22);
  EXPECT_EQ(Quit(), 0);
}

// The screen is erased at the end, so these look at what was written.
TEST_F(Viewer, KeysFromAPipeEndTheView) {
  WriteFile("doc.txt", USER_GUIDE);
  StartShell("printf q | \"$KOVEX\" doc.txt");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
  EXPECT_NE(pty.output.find(" User guide :[main] "), std::string::npos) << pty.output;
  EXPECT_NE(pty.output.find("Welcome. See <Installation>"), std::string::npos);
}

TEST_F(Viewer, EndOfInputEndsTheView) {
  Start(JapaneseDocument(60), {}, "/dev/null");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
  EXPECT_NE(pty.output.find(" Japanese :[main] "), std::string::npos) << pty.output;
  EXPECT_NE(pty.output.find(JapaneseRow(21)), std::string::npos);
}

TEST_F(Viewer, KeysFromAFileAreDecoded) {
  WriteFile("keys", std::string(DOWN) + PAGE_DOWN);  // then the end: EXIT
  Start(JapaneseDocument(60), {}, directory + "/keys");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
  // Down draws line 22, Page Down the window from 23 to 44
  EXPECT_NE(pty.output.find(JapaneseRow(22)), std::string::npos);
  EXPECT_NE(pty.output.find(JapaneseRow(44)), std::string::npos);
  EXPECT_EQ(pty.output.find(JapaneseRow(45)), std::string::npos);
}

}  // namespace
