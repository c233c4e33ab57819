// The viewer on terminals of today: any size and a size that changes, the
// redraw key, the alternate screen on every way out, Alt keys, colour, the
// messages that wait for a key, and the display faults of the drawing.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/test_files.h"
#include "terminal_keys.h"

namespace {

const char AI_SJIS[] = "\x82\xa0";    // あ
const char AI_UTF8[] = "\xe3\x81\x82";

// A topic "main" of 100 lines: "NN " and 60 double-byte characters, wider
// than most terminals, so that every row is cut at the last column.
std::string WideDocument() {
  std::string text = "Title:Sizes\r\nTopic:main\r\n";
  for (int i = 0; i < 100; ++i) {
    char number[8];
    snprintf(number, sizeof number, "%02d ", i);
    text += number;
    for (int k = 0; k < 60; ++k) text += AI_SJIS;
    text += "\r\n";
  }
  return text;
}

// What a row of the wide document shows in `columns` columns: the number and
// as many whole characters as fit; a character the edge would cut is left out.
std::string WideRow(int line, int columns) {
  char number[8];
  snprintf(number, sizeof number, "%02d ", line);
  std::string row = number;
  int characters = (columns - 3) / 2;
  if (characters > 60) characters = 60;
  for (int k = 0; k < characters; ++k) row += AI_UTF8;
  return row;
}

// Lines 0 to 59, with hotspots on lines 10 and 40.
std::string LinkDocument() {
  std::string text = "Title:Links\r\nTopic:main\r\n";
  for (int i = 0; i < 60; ++i) {
    char line[64];
    if (i == 10 || i == 40) snprintf(line, sizeof line, "line %02d <to%02d:other>\r\n", i, i);
    else snprintf(line, sizeof line, "line %02d\r\n", i);
    text += line;
  }
  return text + "Topic:other\r\nother text\r\n";
}

struct TerminalE2e : E2eTest {
  void Start(const std::string &document, int rows = 24, int columns = 80,
             std::vector<std::string> environment = {}, const std::string &settings = "") {
    WriteBytes(Path("doc.txt"), document);
    if (!settings.empty()) WriteBytes(Path("kovex.ini"), settings);
    PtySpawn spawn;
    spawn.rows = rows;
    spawn.columns = columns;
    spawn.environment = environment;
    E2eTest::Start({"doc.txt"}, spawn);
  }
  // Every row of the frame at the size the terminal has now.
  void ExpectFrame(const std::string &title, int first_line, int cut_columns) {
    int rows = pty.rows, columns = pty.columns;
    EXPECT_EQ(PtyRowText(&pty, 0), title) << rows << "x" << columns << "\n" << PtyDump(&pty);
    for (int column = 0; column < columns; ++column)
      if (!PtyCellReverse(&pty, 0, column)) {
        ADD_FAILURE() << rows << "x" << columns << ": title line column " << column << " not reverse";
        break;
      }
    // The first screen has the word on the help in place of the key guide.
    std::string system_line = PtyRowText(&pty, rows - 1) == HELP_HINT_UTF8 ? HELP_HINT_UTF8 : SYSTEM_LINE_UTF8;
    EXPECT_EQ(system_line.compare(0, PtyRowText(&pty, rows - 1).size(), PtyRowText(&pty, rows - 1)), 0)
        << rows << "x" << columns << "\n" << PtyDump(&pty);
    EXPECT_FALSE(PtyRowText(&pty, rows - 1).empty());
    EXPECT_TRUE(PtyCellReverse(&pty, rows - 1, columns - 1));
    for (int row = 1; row <= rows - 2; ++row)
      EXPECT_EQ(PtyRowText(&pty, row), WideRow(first_line + row - 1, cut_columns)) << rows << "x" << columns
                                                                                   << " row " << row;
  }
};

// At every size the title line is the first row, reverse across the row, the
// system line the last, the window every row between them; page keys move
// by the window's height and rows are cut at the last column, never inside
// a character.
TEST_F(TerminalE2e, ScreenOfTheTerminalsSize) {
  struct Size {
    int rows, columns;
  } sizes[] = {{24, 80}, {43, 132}, {20, 60}, {8, 40}};
  for (const Size &size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    Start(WideDocument(), size.rows, size.columns);
    WaitScreen(":[main]");
    ExpectFrame(" Sizes :[main]", 0, size.columns);
    int height = size.rows - 2;
    PressUntilRow(keys::PAGE_DOWN, 1, WideRow(height, size.columns));
    ExpectFrame(" Sizes :[main]", height, size.columns);
    PressUntilRow(keys::DOWN, 1, WideRow(height + 1, size.columns));
    EXPECT_EQ(PtyRowText(&pty, height), WideRow(2 * height, size.columns));
    EXPECT_EQ(Quit(), 0);
  }
}

// The emulator copies the whole attribute into erased cells, as tmux and
// xterm do not: what it cannot show is read from the bytes. A row in reverse
// video is written to its last column; rows in the normal look are erased.
TEST_F(TerminalE2e, ReverseRowsAreWrittenToTheLastColumn) {
  Start(LinkDocument(), 43, 132);
  WaitScreen(":[main]");
  EXPECT_TRUE(Printed(" Links :[main] \x1b[1;16H\x1b[7m" + std::string(132 - 15, ' ') + "\x1b["));
  // The first screen's system line: the word on the help, 14 columns.
  EXPECT_TRUE(Printed("\x1b[43;15H\x1b[7m" + std::string(132 - 14, ' ')));
  EXPECT_TRUE(Printed("line 00\x1b[2;8H\x1b[0m\x1b[K"));
  EXPECT_EQ(Quit(), 0);
}

// Below the smallest usable size one row says so; a larger window brings
// the viewer, and the exit key still ends it.
TEST_F(TerminalE2e, TooSmallATerminalSaysSoUntilItGrows) {
  const char TOO_SMALL[] = "端末が小さすぎます(40x8以上)";
  for (auto size : {std::pair<int, int>{7, 40}, {8, 39}}) {
    Start(WideDocument(), size.first, size.second);
    WaitScreen("端末が小さすぎます");
    EXPECT_EQ(PtyRowText(&pty, 0), std::string(TOO_SMALL).substr(0, PtyRowText(&pty, 0).size()));
    for (int row = 1; row < size.first; ++row) EXPECT_EQ(PtyRowText(&pty, row), "") << row;
    SendAndSettle(keys::PAGE_DOWN);  // no key but exit leads on
    EXPECT_LT(pty.status, 0);
    PtyResize(&pty, 24, 80);
    WaitScreen(":[main]");
    ExpectFrame(" Sizes :[main]", 0, 80);
    PtyResize(&pty, size.first, size.second);
    WaitScreen("端末が");
    EXPECT_EQ(Quit(), 0);
  }
}

// A window dragged to new sizes: the viewer follows each one and ends at
// the last, with the top line and the selected hotspot where they were.
TEST_F(TerminalE2e, ResizeKeepsTheTopLineAndTheSelectedHotspot) {
  Start(LinkDocument());
  WaitScreen(":[main]");
  SendAndSettle(std::string(keys::PAGE_DOWN) + keys::DOWN);  // top line 23; the hotspot of line 40 selected
  ASSERT_EQ(PtyRowText(&pty, 1), "line 23") << PtyDump(&pty);
  ASSERT_TRUE(PtyCellReverse(&pty, 18, 9)) << PtyDump(&pty);  // line 40, row 18
  for (int step = 0; step < 12; ++step) PtyResize(&pty, 12 + step, 50 + 5 * step);
  PtyResize(&pty, 30, 100);
  PtyWaitQuiet(&pty, 200);
  EXPECT_EQ(PtyRowText(&pty, 0), " Links :[main]");
  EXPECT_TRUE(PtyCellReverse(&pty, 0, 99));
  EXPECT_EQ(PtyRowText(&pty, 1), "line 23");
  EXPECT_EQ(PtyRowText(&pty, 28), "line 50");
  EXPECT_EQ(PtyRowText(&pty, 29), SYSTEM_LINE_UTF8);
  EXPECT_TRUE(PtyCellReverse(&pty, 18, 9));
  EXPECT_FALSE(PtyCellReverse(&pty, 18, 0));
  // Page keys go by the new height.
  PressUntilRow(keys::PAGE_DOWN, 1, "line 51");
  PressUntilRow(keys::PAGE_UP, 1, "line 23");
  Press(keys::ENTER, "other text");  // the selection is the one that was
  EXPECT_EQ(Quit(), 0);
}

// A resize while the shell has the terminal is taken when the viewer comes back.
TEST_F(TerminalE2e, ResizeWhileTheShellRunsIsTakenOnReturn) {
  Start(LinkDocument(), 24, 80, {"SHELL=/bin/sh"});
  WaitScreen(":[main]");
  PtySend(&pty, "+");
  PtyWaitQuiet(&pty, 200);
  PtyResize(&pty, 16, 70);
  PtySend(&pty, "exit\r");
  WaitScreen(":[main]");
  PtyWaitQuiet(&pty, 200);
  EXPECT_EQ(PtyRowText(&pty, 14), "line 13");
  EXPECT_NE(PtyRowText(&pty, 15).find("[Tab]"), std::string::npos) << PtyDump(&pty);
  EXPECT_EQ(Quit(), 0);
}

// Ctrl+L, and the key a setting adds for it, draw the whole screen again
// over whatever else was written to the terminal.
TEST_F(TerminalE2e, RedrawKeysRepaintOverGarbage) {
  Start(WideDocument(), 24, 80, {}, "REDRAW_KEY=0x72\r\n");  // r
  WaitScreen(":[main]");
  for (const char *key : {keys::REDRAW, "r"}) {
    PtyPlay(&pty, "\x1b[0m\x1b[5;1Hgarbage garbage\x1b[7m\x1b[24;1Hmore\x1b[1;1Hx\x1b[0m");
    ASSERT_EQ(PtyRowText(&pty, 4).substr(0, 7), "garbage");
    PressUntilRow(key, 4, WideRow(3, 80));
    ExpectFrame(" Sizes :[main]", 0, 80);
    EXPECT_FALSE(PtyCellReverse(&pty, 4, 0));
  }
  EXPECT_EQ(Quit(), 0);
}

// The viewer draws on the alternate screen: what the terminal showed before
// the start is there again after the exit key and after SIGTERM, and the
// terminal's mode with it.
TEST_F(TerminalE2e, ScreenBeforeTheStartComesBack) {
  WriteBytes(Path("doc.txt"), WideDocument());
  for (int signo : {0, SIGTERM}) {
    SCOPED_TRACE(signo);
    StartShell("printf 'what was there\\n'; exec \"$KOVEX\" doc.txt");
    struct termios before, after;
    ASSERT_TRUE(PtyInitialMode(&pty, &before));
    WaitScreen(":[main]");
    EXPECT_TRUE(pty.alternate);
    SendAndSettle(keys::PAGE_DOWN);
    if (signo == 0) {
      EXPECT_EQ(Quit(), 0);
    } else {
      PtySignal(&pty, signo);
      EXPECT_EQ(PtyWaitExit(&pty), 128 + signo);
    }
    PtyPump(&pty, 50);
    EXPECT_FALSE(pty.alternate);
    EXPECT_EQ(PtyRowText(&pty, 0), "what was there");
    EXPECT_EQ(PtyRowText(&pty, 1), BANNER_UTF8);
    for (int row = 2; row < 24; ++row) EXPECT_EQ(PtyRowText(&pty, row), "") << row;
    ASSERT_TRUE(PtyMode(&pty, &after));
    EXPECT_TRUE(PtySameMode(before, after));
  }
}

// A stop from outside gives the shell its normal screen; the continue brings
// the viewer's screen back, drawn whole.
TEST_F(TerminalE2e, StopGivesTheNormalScreenBackUntilTheContinue) {
  Start(WideDocument());
  WaitScreen(":[main]");
  SendAndSettle(keys::DOWN);
  PtySignal(&pty, SIGTSTP);
  ASSERT_TRUE(PtyWaitStopped(&pty));
  PtyPump(&pty, 50);
  EXPECT_FALSE(pty.alternate);
  EXPECT_EQ(PtyRowText(&pty, 0), BANNER_UTF8);
  PtySignal(&pty, SIGCONT);
  WaitScreen(":[main]");
  EXPECT_TRUE(pty.alternate);
  ExpectFrame(" Sizes :[main]", 1, 80);
  EXPECT_EQ(Quit(), 0);
}

// With the alternate screen turned off the end is as it always was: the
// screen erased and the cursor home.
TEST_F(TerminalE2e, AlternateScreenOffErasesAtTheEnd) {
  Start(WideDocument(), 24, 80, {}, "AlternateScreen=0\r\n");
  WaitScreen(":[main]");
  EXPECT_FALSE(pty.alternate);
  EXPECT_EQ(Quit(), 0);
  PtyPump(&pty, 50);
  for (int row = 0; row < 24; ++row) EXPECT_EQ(PtyRowText(&pty, row), "") << row;
  int cursor_row, cursor_column;
  PtyCursor(&pty, &cursor_row, &cursor_column);
  EXPECT_EQ(cursor_row, 0);
  EXPECT_EQ(cursor_column, 0);
  EXPECT_FALSE(Printed("\x1b[?1049"));
}

// Drawn in colour on the normal screen, the viewer leaves the terminal in its
// normal look on every way out and while it is stopped: what comes after it
// (the shell's prompt) is written in the terminal's own colours.
TEST_F(TerminalE2e, NormalScreenInColourLeavesTheNormalLookOnEveryWayOut) {
  const std::string settings = "AlternateScreen=0\r\nColors=1\r\n";
  auto expect_normal_look = [this](const std::string &way) {
    PtyPump(&pty, 50);
    PtyPlay(&pty, "\x1b[24;1Hprompt");
    int foreground, background;
    PtyCellColors(&pty, 23, 0, &foreground, &background);
    EXPECT_EQ(foreground, -1) << way;
    EXPECT_EQ(background, -1) << way;
    EXPECT_FALSE(PtyCellReverse(&pty, 23, 0)) << way;
  };
  for (int signo : {0, SIGTERM, SIGHUP, SIGINT}) {
    std::string way = signo == 0 ? "exit key" : strsignal(signo);
    Start(LinkDocument(), 24, 80, {}, settings);
    WaitScreen(":[main]");
    SendAndSettle(keys::DOWN);
    if (signo == 0) {
      EXPECT_EQ(Quit(), 0);
    } else {
      PtySignal(&pty, signo);
      EXPECT_EQ(PtyWaitExit(&pty), 128 + signo) << way;
    }
    expect_normal_look(way);
  }
  Start(LinkDocument(), 24, 80, {}, settings);
  WaitScreen(":[main]");
  PtySignal(&pty, SIGTSTP);
  ASSERT_TRUE(PtyWaitStopped(&pty));
  expect_normal_look("stopped");
  PtyClearScreen(&pty);
  PtySignal(&pty, SIGCONT);
  WaitScreen(":[main]");
  int foreground, background;
  PtyCellColors(&pty, 0, 0, &foreground, &background);
  EXPECT_NE(foreground, -1);  // the colours again after the continue
  EXPECT_EQ(Quit(), 0);
  expect_normal_look("exit key after a continue");
}

// What a terminal sends for Alt+letter is one key bound to nothing: Alt+q
// neither quits nor types a q; a lone Esc still exits.
TEST_F(TerminalE2e, AltKeysDoNothingAndALoneEscapeExits) {
  Start(WideDocument());
  WaitScreen(":[main]");
  SendAndSettle("\x1bq\x1bx\x1b\x0e");
  EXPECT_LT(pty.status, 0);
  ExpectFrame(" Sizes :[main]", 0, 80);
  PtySend(&pty, "\x1b");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
}

// A fast typist's Esc and the next key in the input line are both meant:
// the Esc ends the line and the key is the viewer's, whether it came within
// EscDelay (where the view would take the two for Alt and a key) or after it.
TEST_F(TerminalE2e, EscapeThenALetterInTheInputLineIsBothKeys) {
  for (const char *delay : {"50", "5"}) {
    SCOPED_TRACE(std::string("EscDelay=") + delay);
    Start(WideDocument(), 24, 80, {}, std::string("EscDelay=") + delay + "\r\n");
    WaitScreen(":[main]");
    PressUntilRow("/ab", 23, "/ab");
    PtySend(&pty, "\x1b");
    usleep(20000);
    PtySend(&pty, "l");  // the topic list's key, taken by the view
    WaitScreen("トピック一覧");
    PressUntilRow("\x1b", 0, " Sizes :[main]");
    EXPECT_EQ(Quit(), 0);
  }
}

// In the view the same two keys within EscDelay are Alt+q, which does not
// leave; after it they are Esc, which does.
TEST_F(TerminalE2e, EscDelayDecidesBetweenAltAndEscInTheView) {
  Start(WideDocument(), 24, 80, {}, "EscDelay=50\r\n");
  WaitScreen(":[main]");
  PtySend(&pty, "\x1b");
  usleep(20000);
  SendAndSettle("q");
  EXPECT_LT(pty.status, 0);
  ExpectFrame(" Sizes :[main]", 0, 80);
  EXPECT_EQ(Quit(), 0);

  Start(WideDocument(), 24, 80, {}, "EscDelay=5\r\n");
  WaitScreen(":[main]");
  PtySend(&pty, "\x1b");
  usleep(20000);
  PtySend(&pty, "x");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
}

// A terminal that draws no escape sequences is named before the screen, and
// the viewer starts on Enter (q leaves); keys from a pipe wait for nothing.
TEST_F(TerminalE2e, TerminalWithoutSequencesIsToldBeforeTheStart) {
  for (const char *term : {"TERM=dumb", "TERM="}) {
    SCOPED_TRACE(term);
    Start(WideDocument(), 24, 80, {term});
    WaitScreen("Enterキーで始めます(qで終わります)");
    EXPECT_TRUE(Printed("ANSIのエスケープシーケンスを解する端末が要ります(" + std::string(term) + ")"));
    SendAndSettle("x ");
    EXPECT_FALSE(pty.alternate);
    Press("\r", ":[main]");
    EXPECT_EQ(Quit(), 0);
  }
  Start(WideDocument(), 24, 80, {"TERM=dumb"});
  WaitScreen("Enterキーで始めます");
  PtySend(&pty, "q");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
  EXPECT_FALSE(Printed(":[main]"));

  WriteBytes(Path("keys"), "q");
  PtySpawn spawn;
  spawn.environment = {"TERM=dumb"};
  spawn.standard_input = Path("keys");
  E2eTest::Start({"doc.txt"}, spawn);
  EXPECT_EQ(PtyWaitExit(&pty), 0);
  EXPECT_FALSE(Printed("ANSI"));
  EXPECT_TRUE(Printed(":[main]"));
}

// Colour when asked: the attributes of a settings file as the PC colours
// they describe; NO_COLOR or no setting, only the two looks.
TEST_F(TerminalE2e, ColorsShowTheAttributesOfTheSettings) {
  const std::string settings = "Colors=1\r\nTextColor=0x1F\r\nTitleLineColor=0x4E\r\nSystemLineColor=0x70\r\n";
  Start(LinkDocument(), 24, 80, {}, settings);
  WaitScreen(":[main]");
  int foreground, background;
  PtyCellColors(&pty, 2, 0, &foreground, &background);  // text: bright white on blue
  EXPECT_EQ(foreground, 15);
  EXPECT_EQ(background, 4);
  PtyCellColors(&pty, 0, 79, &foreground, &background);  // title: yellow on red, to the last column
  EXPECT_EQ(foreground, 11);
  EXPECT_EQ(background, 1);
  PtyCellColors(&pty, 23, 0, &foreground, &background);  // system line: black on white
  EXPECT_EQ(foreground, 0);
  EXPECT_EQ(background, 7);
  EXPECT_TRUE(Printed("\x1b[97;44m"));
  EXPECT_TRUE(Printed("\x1b[93;41m"));
  EXPECT_FALSE(PtyCellReverse(&pty, 0, 0));
  EXPECT_EQ(Quit(), 0);

  Start(LinkDocument(), 24, 80, {"NO_COLOR=1"}, settings);
  WaitScreen(":[main]");
  PtyCellColors(&pty, 2, 0, &foreground, &background);
  EXPECT_EQ(foreground, -1);
  EXPECT_EQ(background, -1);
  EXPECT_FALSE(PtyCellReverse(&pty, 2, 0));
  EXPECT_FALSE(PtyCellReverse(&pty, 0, 0));  // 0x4E: the normal look
  EXPECT_TRUE(PtyCellReverse(&pty, 23, 79));
  EXPECT_FALSE(Printed("\x1b[97;44m"));
  EXPECT_EQ(Quit(), 0);
}

// A shell that cannot be started says so, and the message waits for a key,
// which does nothing else; a shell named without a path is found in PATH.
TEST_F(TerminalE2e, ShellThatCannotStartIsToldAndWaitsForAKey) {
  Start(LinkDocument(), 24, 80, {"SHELL=no-such-shell"});
  WaitScreen(":[main]");
  Press("+", HOLD_PROMPT_UTF8);
  EXPECT_TRUE(Printed("シェル[no-such-shell]を起動出来ません"));
  EXPECT_FALSE(pty.alternate);  // the message is on the normal screen
  Press("q", ":[main]");  // the key ends the wait and nothing else
  EXPECT_LT(pty.status, 0);
  EXPECT_EQ(PtyRowText(&pty, 1), "line 00");
  EXPECT_EQ(Quit(), 0);

  Start(LinkDocument(), 24, 80, {"SHELL=sh"});
  WaitScreen(":[main]");
  PtySend(&pty, "+");
  PtyWaitQuiet(&pty, 200);
  PtySend(&pty, "echo shell-ran-$((40+2))\rexit\r");
  WaitScreen(":[main]");
  EXPECT_TRUE(Printed("shell-ran-42"));
  EXPECT_FALSE(Printed(HOLD_PROMPT_UTF8));
  EXPECT_EQ(Quit(), 0);
}

// An option the program cannot understand is told before the first screen,
// and the first screen waits for a key.
TEST_F(TerminalE2e, BadOptionWaitsForAKey) {
  WriteBytes(Path("doc.txt"), LinkDocument());
  E2eTest::Start({"-X", "doc.txt"});
  WaitScreen(HOLD_PROMPT_UTF8);
  EXPECT_TRUE(Printed("オプション[-X]の意味を解釈できません！"));
  Press(" ", ":[main]");
  EXPECT_EQ(Quit(), 0);
}

// From a pipe the wait takes the next byte (here an export key, which the
// wait consumes), and the end of the input ends the wait and the program.
TEST_F(TerminalE2e, WaitForAKeyFromAPipe) {
  struct Case {
    const char *keys;
    bool exported;
  } cases[] = {{"+F", false}, {"+FF", true}, {"+", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    std::remove(Path("KOVEX.OUT").c_str());
    WriteBytes(Path("keys"), c.keys);
    PtySpawn spawn;
    spawn.environment = {"SHELL=no-such-shell"};
    spawn.standard_input = Path("keys");
    WriteBytes(Path("doc.txt"), LinkDocument());
    E2eTest::Start({"doc.txt"}, spawn);
    EXPECT_EQ(PtyWaitExit(&pty), 0);
    EXPECT_TRUE(Printed(HOLD_PROMPT_UTF8));
    EXPECT_EQ(FileExists(Path("KOVEX.OUT")), c.exported);
  }
}

// A hotspot command that cannot be started is told, and waits; one that runs
// leaves its output on the screen until a key too, unless the settings turn
// that off.
TEST_F(TerminalE2e, HotspotCommandThatCannotStartWaits) {
  Start("Topic:main\r\n<bad:@no-such-command-kovex> <good:@echo said-by-the-command>\r\n", 24, 80, {},
        "ConfirmCommands=0\r\n");
  WaitScreen(":[main]");
  Press(keys::ENTER, HOLD_PROMPT_UTF8);
  EXPECT_TRUE(Printed("コマンド[no-such-command-kovex]を起動出来ません"));
  Press(" ", ":[main]");
  SendAndSettle(keys::NEXT_HOTSPOT);
  Press(keys::ENTER, HOLD_PROMPT_UTF8);
  EXPECT_TRUE(Printed("said-by-the-command"));
  Press("x", ":[main]");
  EXPECT_EQ(Quit(), 0);

  WriteBytes(Path("kovex.ini"), "ConfirmCommands=0\r\nHoldCommandOutput=0\r\n");
  E2eTest::Start({"doc.txt"});
  WaitScreen(":[main]");
  SendAndSettle(keys::NEXT_HOTSPOT);
  size_t prompts = pty.output.find(HOLD_PROMPT_UTF8);
  Press(keys::ENTER, ":[main]");
  EXPECT_TRUE(Printed("said-by-the-command"));
  EXPECT_EQ(prompts, std::string::npos);
  EXPECT_EQ(pty.output.find(HOLD_PROMPT_UTF8), std::string::npos);
  EXPECT_EQ(Quit(), 0);
}

// A link to a topic the document does not have names it on the system line
// until the next key.
TEST_F(TerminalE2e, MissingTopicIsNamedUntilTheNextKey) {
  Start("Title:Gaps\r\nTopic:main\r\nsee <nowhere> or <main>\r\n");
  WaitScreen(":[main]");
  PressUntilRow(keys::ENTER, 23, "トピック[nowhere]が見つかりませんでした");
  EXPECT_EQ(PtyRowText(&pty, 1), "see <nowhere> or <main>");
  EXPECT_TRUE(PtyCellReverse(&pty, 23, 79));
  PressUntilRow(keys::NEXT_HOTSPOT, 23, SYSTEM_LINE_UTF8);
  EXPECT_TRUE(PtyCellReverse(&pty, 1, 18));
  EXPECT_EQ(Quit(), 0);
}

// A tab inside a hotspot's text: the hotspot is drawn as the line shows it,
// selected or not.
TEST_F(TerminalE2e, TabInsideAHotspotIsDrawnAsTheLineShowsIt) {
  Start("Topic:main\r\n<a\tb> <c>\r\n");
  WaitScreen("<c>");
  EXPECT_EQ(PtyRowText(&pty, 1), "<a      b> <c>");
  for (int column = 1; column <= 8; ++column) EXPECT_TRUE(PtyCellReverse(&pty, 1, column)) << column;
  SendAndSettle(keys::NEXT_HOTSPOT);
  EXPECT_EQ(PtyRowText(&pty, 1), "<a      b> <c>");
  for (int column = 1; column <= 8; ++column) EXPECT_FALSE(PtyCellReverse(&pty, 1, column)) << column;
  EXPECT_TRUE(PtyCellReverse(&pty, 1, 12));
  EXPECT_EQ(Quit(), 0);
}

// A lone lead byte at the end of a line shows as one blank, so that the
// erase after it leaves nothing of the row before.
TEST_F(TerminalE2e, LoneLeadByteLeavesNoStaleCharacter) {
  Start("Topic:main\r\nXXXXXXXX <B>\r\nTopic:B\r\nabc\x81\r\n");
  WaitScreen("<B>");
  PressUntilRow(keys::ENTER, 0, " Taskelo for DOS汎用 Version 1.3 :[B]");
  EXPECT_EQ(PtyRowText(&pty, 1), "abc");
  EXPECT_EQ(Quit(), 0);
}

}  // namespace
