// The navigation loop seen from the terminal: links, command hotspots, the
// back-step walk, main, next and previous, the cache of ten, the shell and
// the display settings, with the real program in a pseudo-terminal.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/test_files.h"

namespace {

using keys::PAGE_DOWN;
using keys::ENTER;
using keys::TAB;
using keys::BACK;
using keys::NEXT_TOPIC;
using keys::PREVIOUS_TOPIC;
using keys::NEXT_HOTSPOT;

struct NavigationE2e : E2eTest {
  void Start(std::vector<std::string> options, const std::string &wait_for) {
    options.push_back("doc.txt");
    PtySpawn spawn;
    spawn.environment.push_back("SHELL=/bin/sh");
    E2eTest::Start(options, spawn);
    // The system line is drawn first: the rest of the screen follows it.
    WaitScreen(wait_for);
  }
};

const char LINKS[] =
    "Title:Nav book\r\n"
    "Topic:main\r\n"
    "main text <alpha> <run:@touch ran.flag> <nowhere>\r\n"
    "Topic:alpha\r\n"
    "alpha text <main>\r\n"
    "Topic:beta\r\n"
    "beta text\r\n";
// Columns of the hotspots on row 1: "main text " is 10 bytes.
const int ALPHA_COLUMN = 10, RUN_COLUMN = 18, NOWHERE_COLUMN = 24;

TEST_F(NavigationE2e, LinkIsFollowedAndBackspaceReturns) {
  WriteBytes(Path("doc.txt"), LINKS);
  Start({}, "main text");
  EXPECT_TRUE(PtyCellReverse(&pty, 1, ALPHA_COLUMN + 1));
  Press(ENTER, "alpha text");
  Press(BACK, "main text");
  EXPECT_TRUE(PtyCellReverse(&pty, 1, ALPHA_COLUMN + 1));
  PtySend(&pty, "q");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
}

TEST_F(NavigationE2e, CommandHotspotRunsAndTheTopicComesBackAsItWas) {
  WriteBytes(Path("doc.txt"), LINKS);
  Start({}, "main text");
  PtySend(&pty, NEXT_HOTSPOT);
  PtyWaitIdle(&pty, 100);
  ASSERT_TRUE(PtyCellReverse(&pty, 1, RUN_COLUMN + 1)) << PtyDump(&pty);
  // The command is shown and asked for first; any key but y leaves it.
  Press(ENTER, "touch ran.flag");
  EXPECT_EQ(PtyRowText(&pty, 23), "コマンドを実行しますか? [y/N] touch ran.flag");
  Press("n", SYSTEM_LINE_UTF8);
  EXPECT_FALSE(FileExists(Path("ran.flag")));
  Press(ENTER, "touch ran.flag");
  // Its output stays until a key, which does nothing else.
  Press("y", HOLD_PROMPT_UTF8);
  Press("x", "main text");
  EXPECT_TRUE(FileExists(Path("ran.flag")));
  EXPECT_TRUE(PtyCellReverse(&pty, 1, RUN_COLUMN + 1));
  EXPECT_FALSE(PtyCellReverse(&pty, 1, ALPHA_COLUMN + 1));
  // The terminal is raw again: keys still arrive one by one.
  Press(NEXT_TOPIC, "alpha text");
}

// A command longer than the system line is shown whole before the question:
// a row cut at its edge would hide what follows a run of blanks. Where the
// screen cannot hold it all, it is not run.
TEST_F(NavigationE2e, CommandLongerThanTheRowIsShownWholeOrNotRun) {
  WriteBytes(Path("doc.txt"), "Topic:main\r\nRead <the next page:@true" + std::string(100, ' ') +
                                  "; touch ran.flag> first.\r\n");
  Start({}, "Read <the next page> first.");
  Press(ENTER, "コマンドを実行しますか? [y/N]");
  WaitScreen("; touch ran.flag");
  Press("n", "Read <the next page> first.");
  EXPECT_FALSE(FileExists(Path("ran.flag")));
  Press(ENTER, "; touch ran.flag");
  Press("y", HOLD_PROMPT_UTF8);
  Press("x", "Read <the next page> first.");
  EXPECT_TRUE(FileExists(Path("ran.flag")));
  ASSERT_EQ(unlink(Path("ran.flag").c_str()), 0);
  // At 40 x 8 the seven rows above the system line hold 280 bytes.
  WriteBytes(Path("doc.txt"), "Topic:main\r\nRead <next:@true" + std::string(300, ' ') + "; touch ran.flag>\r\n");
  PtySpawn small;
  small.rows = 8;
  small.columns = 40;
  E2eTest::Start({"doc.txt"}, small);
  WaitScreen("Read <next>");
  Press(ENTER, "コマンドが長すぎて画面に出しきれないので");
  Press("y", "Read <next>");
  EXPECT_FALSE(FileExists(Path("ran.flag")));
}

TEST_F(NavigationE2e, LinkToAMissingTopicShowsTheSameTopicAgain) {
  WriteBytes(Path("doc.txt"), LINKS);
  Start({}, "main text");
  PtySend(&pty, std::string(NEXT_HOTSPOT) + NEXT_HOTSPOT);
  Press(ENTER, "main text");
  EXPECT_TRUE(PtyCellReverse(&pty, 1, NOWHERE_COLUMN + 1));
  EXPECT_FALSE(PtyCellReverse(&pty, 1, ALPHA_COLUMN + 1));
}

// At either end the key does nothing but say so on the system line, until
// the next key.
TEST_F(NavigationE2e, MainAndNextAndPreviousStopAtBothEnds) {
  const std::string last = "索引で最後のトピックなので、次のトピックはありません";
  const std::string first = "索引で最初のトピックなので、前のトピックはありません";
  WriteBytes(Path("doc.txt"), LINKS);
  Start({"-Tbeta"}, "beta text");
  PressUntilRow(NEXT_TOPIC, 23, last);  // the last topic: nothing after it
  EXPECT_EQ(PtyRowText(&pty, 0), " Nav book :[beta]");
  EXPECT_EQ(PtyRowText(&pty, 1), "beta text");
  Press(TAB, "main text");
  PressUntilRow("", 23, SYSTEM_LINE_UTF8);
  PressUntilRow(PREVIOUS_TOPIC, 23, first);  // the first topic: nothing before it
  EXPECT_EQ(PtyRowText(&pty, 1).compare(0, 9, "main text"), 0);
  Press(NEXT_TOPIC, "alpha text");
  PressUntilRow("", 23, SYSTEM_LINE_UTF8);
  Press(NEXT_TOPIC, "beta text");
  Press(PREVIOUS_TOPIC, "alpha text");
  EXPECT_EQ(PtyRowText(&pty, 23), SYSTEM_LINE_UTF8);
}

TEST_F(NavigationE2e, NextAndPreviousPassTwoTopicsOfOneName) {
  WriteBytes(Path("doc.txt"),
             "Topic:main\r\nmain text\r\nTopic:dup\r\nfirst dup\r\nTopic:dup\r\nsecond dup\r\n"
             "Topic:after\r\nafter text\r\n");
  Start({}, "main text");
  for (const char *expected : {"first dup", "second dup", "after text"}) Press(NEXT_TOPIC, expected);
  for (const char *expected : {"second dup", "first dup", "main text"}) Press(PREVIOUS_TOPIC, expected);
}

TEST_F(NavigationE2e, MainKeyWithoutAMainTopicKeepsTheTopic) {
  WriteBytes(Path("doc.txt"), "Topic:one\r\none text\r\nTopic:two\r\ntwo text\r\n");
  Start({"-Ttwo"}, "two text");
  Press(TAB, "two text");
}

// Five topics, each of 40 lines with links on lines 25 and 35, below the
// first window, so that Down scrolls until one comes into view.
std::string FiveTopics() {
  std::string document;
  for (int t = 1; t <= 5; ++t) {
    document += "Topic:T" + std::to_string(t) + "\r\n";
    for (int line = 0; line < 40; ++line)
      document += "T" + std::to_string(t) + " line " + std::to_string(line) +
                  (line == 25 || line == 35 ? " <T" + std::to_string(t % 5 + 1) + ">" : "") + "\r\n";
  }
  return document;
}

TEST_F(NavigationE2e, HistoryGoesBothWaysAndKeepsEachWindow) {
  WriteBytes(Path("doc.txt"), FiveTopics());
  Start({"-TT1"}, "T1 line 0");
  // Topic t is left with its window t lines down.
  for (int t = 1; t <= 5; ++t) {
    std::string name = "T" + std::to_string(t);
    for (int down = 0; down < t; ++down) SendAndSettle(keys::DOWN);
    ASSERT_EQ(PtyRowText(&pty, 1).rfind(name + " line " + std::to_string(t), 0), 0u) << PtyDump(&pty);
    if (t < 5) Press(NEXT_TOPIC, "T" + std::to_string(t + 1) + " line 0");
  }
  // The first screen of each, back to T1, as it was left; then no further.
  for (int t = 4; t >= 1; --t) {
    SCOPED_TRACE(t);
    Press(BACK, "T" + std::to_string(t) + " line " + std::to_string(t + 21));
    EXPECT_EQ(PtyRowText(&pty, 1).rfind("T" + std::to_string(t) + " line " + std::to_string(t), 0), 0u);
  }
  Press(BACK, HISTORY_OLDEST_UTF8);
  EXPECT_EQ(PtyRowText(&pty, 1), "T1 line 1");
  // Forward again with both keys, each window as it was.
  for (int t = 2; t <= 5; ++t) {
    SCOPED_TRACE(t);
    Press(t % 2 == 0 ? "\x1d" : "\x1b[1;5C", "T" + std::to_string(t) + " line " + std::to_string(t + 21));
    EXPECT_EQ(PtyRowText(&pty, 1).rfind("T" + std::to_string(t) + " line " + std::to_string(t), 0), 0u);
  }
  Press("\x1d", "これより先の履歴はありません");
  // The current hotspot comes back with the window: T5's link on line 25,
  // in view on row 21.
  EXPECT_EQ(PtyRowText(&pty, 21), "T5 line 25 <T1>");
  EXPECT_TRUE(PtyCellReverse(&pty, 21, 12)) << PtyDump(&pty);

  // A visit made from the middle drops the forward part.
  Press(BACK, "T4 line 25");
  Press(BACK, "T3 line 24");
  Press(NEXT_TOPIC, "T4 line 4");
  Press("\x1d", "これより先の履歴はありません");

  // The visited list: newest first, the place on view marked; a filter and
  // Enter go to the entry chosen, where it was.
  Press("V", "訪れたトピック (全4件");
  EXPECT_EQ(PtyRowText(&pty, 1), "* T4");
  EXPECT_EQ(PtyRowText(&pty, 2), "  T3");
  EXPECT_EQ(PtyRowText(&pty, 4), "  T1");
  EXPECT_TRUE(PtyCellReverse(&pty, 1, 2));
  Press("2", "[2] 1件");
  EXPECT_EQ(PtyRowText(&pty, 1), "  T2");
  Press(ENTER, "T2 line 23");
  EXPECT_EQ(PtyRowText(&pty, 1).rfind("T2 line 2", 0), 0u);
  // It is a step in the history: the visit after it is still ahead.
  Press("\x1d", "T3 line 24");
  Press("V", "訪れたトピック");
  Press("\x1b", "T3 line 24");
}

TEST_F(NavigationE2e, EleventhTopicDropsTheFirstWhichComesBackAtItsTop) {
  std::string document;
  for (int t = 1; t <= 11; ++t) {
    document += "Topic:T" + std::to_string(t) + "\r\n";
    for (int line = 0; line < 40; ++line)
      document += "T" + std::to_string(t) + " line " + std::to_string(line) + "\r\n";
  }
  WriteBytes(Path("doc.txt"), document);
  Start({"-TT1"}, "T1 line 0");
  // Every topic is left a page down.
  for (int t = 1; t <= 11; ++t) {
    std::string name = "T" + std::to_string(t);
    Press(PAGE_DOWN, name + " line 22");
    EXPECT_EQ(PtyRowText(&pty, 1), name + " line 22");
    if (t < 11) Press(NEXT_TOPIC, "T" + std::to_string(t + 1) + " line 0");
  }
  // T10 to T2 are still cached and come back where they were left.
  for (int t = 10; t >= 2; --t) {
    std::string name = "T" + std::to_string(t);
    Press(PREVIOUS_TOPIC, name + " line 22");
    EXPECT_EQ(PtyRowText(&pty, 1), name + " line 22");
  }
  // T1 was dropped and is loaded again from its beginning.
  Press(PREVIOUS_TOPIC, "T1 line 0");
  EXPECT_EQ(PtyRowText(&pty, 1), "T1 line 0");
}

TEST_F(NavigationE2e, ShellRunsInTheNormalModeAndTheViewerComesBack) {
  WriteBytes(Path("doc.txt"), LINKS);
  Start({}, "main text");
  PtyClearScreen(&pty);
  PtySend(&pty, "+");
  PtyWaitQuiet(&pty, 300);
  // Canonical mode: the line is read whole by the shell.
  PtySend(&pty, "touch shell.flag; exit\n");
  ASSERT_TRUE(PtyWaitText(&pty, "main text")) << PtyDump(&pty);
  EXPECT_TRUE(FileExists(Path("shell.flag")));
  Press(NEXT_TOPIC, "alpha text");
}

TEST_F(NavigationE2e, DisplaySettingsShowOnTheScreen) {
  WriteBytes(Path("doc.txt"), LINKS);
  WriteBytes(Path("kovex.ini"), "TextColor=0x70\r\nHighLightColor=0x17\r\nSystemLine=my own key guide\r\n");
  Start({}, "my own key guide");
  EXPECT_EQ(PtyRowText(&pty, 23).find("my own key guide"), 0u);
  EXPECT_TRUE(PtyCellReverse(&pty, 1, 0));  // topic text in reverse video
  EXPECT_FALSE(PtyCellReverse(&pty, 1, ALPHA_COLUMN + 1));  // the hotspot in the normal look
}

TEST_F(NavigationE2e, DefaultLookWithoutSettings) {
  WriteBytes(Path("doc.txt"), LINKS);
  Start({}, "main text");
  EXPECT_FALSE(PtyCellReverse(&pty, 1, 0));
  EXPECT_TRUE(PtyCellReverse(&pty, 1, ALPHA_COLUMN + 1));
  EXPECT_TRUE(PtyCellReverse(&pty, 0, 0));
  EXPECT_TRUE(PtyCellReverse(&pty, 23, 0));
}

TEST_F(NavigationE2e, FirstTopicMissingEndsWithStatusOne) {
  WriteBytes(Path("doc.txt"), LINKS);
  E2eTest::Start({"-Tnosuch", "doc.txt"});
  EXPECT_EQ(PtyWaitExit(&pty), 1);
  PtyPump(&pty, 50);
  EXPECT_NE(pty.output.find("トピック[nosuch]が見つかりませんでした"), std::string::npos) << pty.output;
}

}  // namespace
