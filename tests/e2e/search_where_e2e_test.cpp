// Where a search is, seen from the terminal: the match's number among all
// matches through `n`, `N` and the wrap; the marks' looks beside the current
// hotspot's; the list of every hit; the input line's history across runs;
// `/` Enter with nothing to repeat.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

using keys::DOWN;
using keys::ENTER;

const char WRAP_FORWARD[] = "文書の終わりまで探したので、先頭から続けました";
const char WRAP_BACKWARD[] = "文書の先頭まで探したので、終わりから続けました";

// "needle" four times where the viewer shows text (twice on one line of
// main, once in alpha's hotspot, once in gamma), and where it never does:
// before the first marker, in a Hidden section, in a hotspot's target.
std::string NeedleBook() {
  std::string book = "Title:Needles\r\nneedle before any marker\r\nTopic:main\r\nmain first line\r\n";
  book += "a needle and a needle\r\n";
  book += "Topic:alpha\r\nalpha <hot needle:gamma> here\r\n<plain:needle>\r\nHidden:notes\r\nhidden needle\r\n";
  book += "Topic:beta\r\nnothing here\r\n";
  book += "Topic:gamma\r\ngamma needle end\r\n";
  return book;
}

struct SearchWhereE2e : E2eTest {
  void Open(const std::string &book, const std::string &wait_for, const std::string &settings = "") {
    WriteBytes(Path("doc.txt"), book);
    if (!settings.empty()) WriteBytes(Path("kovex.ini"), settings);
    Start({"doc.txt"});
    WaitScreen(wait_for);
  }
  std::string Row(int row) const { return PtyRowText(&pty, row); }
  std::string HistoryFile() const { return state_directory + "/kovex/history"; }
  // Each cell's looks from `first` for `count` columns, as "u" (underline),
  // "b" (bold) and "r" (reverse) letters, "-" for a plain cell.
  std::string Looks(int row, int first, int count) const {
    std::string looks;
    for (int c = first; c < first + count; ++c) {
      std::string cell;
      if (PtyCellUnderline(&pty, row, c)) cell += "u";
      if (PtyCellBold(&pty, row, c)) cell += "b";
      if (PtyCellReverse(&pty, row, c)) cell += "r";
      looks += (cell.empty() ? "-" : cell) + " ";
    }
    return looks;
  }
};

TEST_F(SearchWhereE2e, TheMatchNumberFollowsNAndNAndTheWrap) {
  Open(NeedleBook(), "main first line");
  Press("/needle" + std::string(ENTER), "1/4 [needle]");
  Press("n", "2/4 [needle]");
  Press("n", "3/4 [needle]");
  EXPECT_NE(Row(0).find("[alpha]"), std::string::npos);
  Press("n", "4/4 [needle]");
  EXPECT_NE(Row(0).find("[gamma]"), std::string::npos);
  // Past the last, round to the first: the number and the wrap together.
  Press("n", "1/4 [needle]  " + std::string(WRAP_FORWARD));
  EXPECT_NE(Row(0).find("[main]"), std::string::npos);
  Press("N", "4/4 [needle]  " + std::string(WRAP_BACKWARD));
  Press("N", "3/4 [needle]");
  // Another key ends the marks and the number.
  PressUntilRow("\x1b[C", 23, SYSTEM_LINE_UTF8);
}

TEST_F(SearchWhereE2e, MarksAreUnderlinedTheCurrentBoldAndTheHotspotStaysReversed) {
  // A hotspot that holds the text, current when the topic opens, and the
  // text twice more on the line after it.
  std::string book = "Topic:main\r\n<key word:other> x\r\nkey then key\r\nTopic:other\r\nother\r\n";
  Open(book, "key then key");
  ASSERT_EQ(Row(1), "<key word> x");
  ASSERT_EQ(Looks(1, 0, 10), "- r r r r r r r r - ");
  Press("/key" + std::string(ENTER), "1/3 [key]");
  // The current match, in the hotspot: reverse as the hotspot, underlined
  // and bold; the rest of the hotspot as it was.
  EXPECT_EQ(Looks(1, 0, 10), "- ubr ubr ubr r r r r r - ");
  // The other matches underlined only; the text between them plain.
  EXPECT_EQ(Looks(2, 0, 12), "u u u - - - - - - u u u ");
  Press("n", "2/3 [key]");
  EXPECT_EQ(Looks(1, 0, 5), "- ur ur ur r ");
  EXPECT_EQ(Looks(2, 0, 4), "ub ub ub - ");
  EXPECT_EQ(Looks(2, 9, 3), "u u u ");
}

TEST_F(SearchWhereE2e, OverlappingMatchesAreEachMarkedAndTheCurrentOneWhole) {
  Open("Topic:main\r\nfirst\r\naaaa b\r\n", "aaaa b");
  Press("/aa" + std::string(ENTER), "1/3 [aa]");
  EXPECT_EQ(Looks(2, 0, 5), "ub ub u u - ");
  // `n` steps to the match that overlaps the first: it is drawn bold whole,
  // its neighbours underlined around it.
  Press("n", "2/3 [aa]");
  EXPECT_EQ(Looks(2, 0, 5), "u ub ub u - ");
  Press("n", "3/3 [aa]");
  EXPECT_EQ(Looks(2, 0, 5), "u u ub ub - ");
}

TEST_F(SearchWhereE2e, ASearchColourTakesTheUnderlinesPlace) {
  std::string book = "Topic:main\r\n<key word:other> x\r\nkey then key\r\nTopic:other\r\nother\r\n";
  // Bright yellow on red for the marks; the hotspot keeps the highlight.
  Open(book, "key then key", "Colors=1\r\nSearchColor=0x4E\r\n");
  Press("/key" + std::string(ENTER), "1/3 [key]");
  int foreground, background, hot_foreground, hot_background;
  PtyCellColors(&pty, 2, 0, &foreground, &background);
  EXPECT_EQ(foreground, 11);  // bright yellow
  EXPECT_EQ(background, 1);   // red
  EXPECT_FALSE(PtyCellUnderline(&pty, 2, 0));
  EXPECT_FALSE(PtyCellBold(&pty, 2, 0));
  PtyCellColors(&pty, 2, 4, &foreground, &background);  // "then": the text's own colours
  EXPECT_NE(background, 1);
  // In the hotspot the match is underlined on the hotspot's colours.
  PtyCellColors(&pty, 1, 1, &hot_foreground, &hot_background);
  PtyCellColors(&pty, 1, 6, &foreground, &background);
  EXPECT_EQ(hot_background, background);
  EXPECT_TRUE(PtyCellUnderline(&pty, 1, 1));
  EXPECT_TRUE(PtyCellBold(&pty, 1, 1));
  Press("n", "2/3 [key]");
  PtyCellColors(&pty, 2, 0, &foreground, &background);
  EXPECT_EQ(background, 1);
  EXPECT_TRUE(PtyCellBold(&pty, 2, 0));
  EXPECT_FALSE(PtyCellUnderline(&pty, 2, 0));
}

TEST_F(SearchWhereE2e, EveryHitInAListWithoutHiddenTextAndEnterToOne) {
  Open(NeedleBook(), "main first line");
  Press("&needle" + std::string(ENTER), "[needle]の一致の一覧");
  WaitScreen("(全4件)");
  EXPECT_EQ(Row(1), "main:2: a needle and a needle");
  EXPECT_EQ(Row(2), "main:2: a needle and a needle");
  EXPECT_EQ(Row(3), "alpha:1: alpha <hot needle> here");
  EXPECT_EQ(Row(4), "gamma:1: gamma needle end");
  EXPECT_EQ(Row(5), "");  // nothing of the text before the marker, the target or the Hidden section
  // Each row's own hit underlined: the first and the second of one line.
  EXPECT_TRUE(PtyCellUnderline(&pty, 1, 10));
  EXPECT_FALSE(PtyCellUnderline(&pty, 1, 23));
  EXPECT_TRUE(PtyCellUnderline(&pty, 2, 23));
  EXPECT_TRUE(PtyCellReverse(&pty, 1, 0));  // selected
  // Filtered by the rows' text, then Enter to the hit, marked as a search marks it.
  Press("gam", "絞り込み[gam] 1件");
  EXPECT_EQ(Row(1), "gamma:1: gamma needle end");
  Press(ENTER, "gamma needle end");
  EXPECT_NE(Row(0).find("[gamma]"), std::string::npos);
  WaitScreen("4/4 [needle]");
  EXPECT_TRUE(PtyCellUnderline(&pty, 1, 6));
  EXPECT_TRUE(PtyCellBold(&pty, 1, 6));
  // Esc from the list goes back to the topic as it was.
  Press("&" + std::string(ENTER), "(全4件)");
  Press(DOWN, "(全4件)");
  PressUntilRow("\x1b", 1, "gamma needle end");
  EXPECT_NE(Row(0).find("[gamma]"), std::string::npos);
  // A text found nowhere shown opens no list.
  Press("&zebra" + std::string(ENTER), "[zebra]は見つかりませんでした");
}

TEST_F(SearchWhereE2e, TheHistoryOutlivesTheRunAndAForeignFileIsPassedOver) {
  Open(NeedleBook(), "main first line");
  Press("/needle" + std::string(ENTER), "1/4 [needle]");
  Press("/first" + std::string(ENTER), "1/1 [first]");
  Press("gbeta" + std::string(ENTER), "nothing here");
  ASSERT_EQ(Quit(), 0);
  std::string kept = ReadBytes(HistoryFile());
  EXPECT_EQ(kept, "kovex history 1\nsearch needle\nsearch first\ngoto beta\n");
  struct stat info;
  ASSERT_EQ(stat(HistoryFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A new run: Up and Ctrl+P walk back through the last run's texts.
  Start({"doc.txt"});
  WaitScreen("main first line");
  Press("/\x1b[A", "/first");
  PressUntilRow("\x10", 23, "/needle");
  PressUntilRow("\x0e", 23, "/first");
  PressUntilRow("\x1b", 23, SYSTEM_LINE_UTF8);
  Press("g\x1b[A", "beta");
  PressUntilRow("\x1b", 23, SYSTEM_LINE_UTF8);
  ASSERT_EQ(Quit(), 0);
  // A file that others may write is neither read nor written over.
  chmod(HistoryFile().c_str(), 0666);
  Start({"doc.txt"});
  WaitScreen("main first line");
  PressUntilRow("/\x1b[A", 23, "/");
  Press(std::string("gamma") + ENTER, "1/1 [gamma]");
  ASSERT_EQ(Quit(), 0);
  EXPECT_EQ(ReadBytes(HistoryFile()), kept);
  // Nor is another user's (root alone can make one here).
  if (geteuid() == 0) {
    chmod(HistoryFile().c_str(), 0600);
    ASSERT_EQ(chown(HistoryFile().c_str(), 1, 1), 0);
    Start({"doc.txt"});
    WaitScreen("main first line");
    PressUntilRow("/\x1b[A", 23, "/");
    Press(std::string("gamma") + ENTER, "1/1 [gamma]");
    ASSERT_EQ(Quit(), 0);
    EXPECT_EQ(ReadBytes(HistoryFile()), kept);
  }
  // With SaveHistory=0 nothing is read nor written.
  chown(HistoryFile().c_str(), geteuid(), getegid());
  chmod(HistoryFile().c_str(), 0600);
  WriteBytes(Path("kovex.ini"), "SaveHistory=0\r\n");
  Start({"doc.txt"});
  WaitScreen("main first line");
  PressUntilRow("/\x1b[A", 23, "/");
  Press(std::string("gamma") + ENTER, "1/1 [gamma]");
  ASSERT_EQ(Quit(), 0);
  EXPECT_EQ(ReadBytes(HistoryFile()), kept);
}

TEST_F(SearchWhereE2e, EnterWithNothingToRepeatSaysSo) {
  Open(NeedleBook(), "main first line");
  Press("/" + std::string(ENTER), "まだ何も検索していません");
  EXPECT_EQ(Row(1), "main first line");
  Press("?" + std::string(ENTER), "まだ何も検索していません");
  Press("&" + std::string(ENTER), "まだ何も検索していません");
}

}  // namespace
