// Reading as a person does: only a link in view is followed, the history
// lives through an edit, marks and the last position last between runs in
// the state file, and the first screen names the help key.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/test_files.h"

namespace {

using keys::BACK;
using keys::DOWN;
using keys::ENTER;
using keys::NEXT_TOPIC;

// main's only link is on line 60, far below the first window.
std::string FarLinkDocument() {
  std::string document = "Title:Far\r\nTopic:main\r\n";
  for (int line = 0; line < 80; ++line)
    document += "main line " + std::to_string(line) + (line == 60 ? " <next>" : "") + "\r\n";
  return document + "Topic:next\r\nnext text\r\nTopic:third\r\nthird text\r\n";
}

struct ReadingE2e : E2eTest {
  void Open(std::vector<std::string> arguments, const std::string &wait_for) {
    arguments.push_back("doc.txt");
    Start(arguments);
    WaitScreen(wait_for);
  }
  std::string Row(int row) const { return PtyRowText(&pty, row); }
  std::string StateFile() const { return state_directory + "/kovex/state"; }
};

TEST_F(ReadingE2e, OnlyALinkInViewIsFollowed) {
  WriteBytes(Path("doc.txt"), FarLinkDocument());
  Open({}, "main line 0");
  // The link on line 60 is current but out of view: Enter stays and says so.
  Press(ENTER, NO_LINK_IN_VIEW_UTF8);
  Press(keys::REDRAW, "main line 0");
  EXPECT_EQ(Row(1), "main line 0");
  EXPECT_EQ(Row(0), " Far :[main]");
  // Space reads on, a page at a time, until the link comes into view...
  Press(" ", "main line 22");
  EXPECT_EQ(Row(1), "main line 22");
  Press(" ", "main line 44");
  EXPECT_EQ(Row(17), "main line 60 <next>");
  EXPECT_TRUE(PtyCellReverse(&pty, 17, 14)) << PtyDump(&pty);
  // ...and then follows it, as Enter does.
  Press(" ", "next text");
  // Scrolled off sideways, the link is out of view again: Enter makes none
  // current and follows nothing.
  Press(BACK, "main line 60");
  for (int i = 0; i < 20; ++i) SendAndSettle(keys::RIGHT);
  Press(ENTER, NO_LINK_IN_VIEW_UTF8);
  Press(keys::REDRAW, ":[main]");
  EXPECT_EQ(Row(0), " Far :[main]");
  EXPECT_EQ(Quit(), 0);
}

TEST_F(ReadingE2e, MarksLastAcrossRunsAndTwoQuotesGoBack) {
  WriteBytes(Path("doc.txt"), FarLinkDocument());
  Open({}, "main line 0");
  for (int i = 0; i < 3; ++i) SendAndSettle(DOWN);
  Press("ma", "印[a]を付けました");
  Press(NEXT_TOPIC, "next text");
  Press("'a", "main line 3");
  EXPECT_EQ(Row(1), "main line 3");
  // '' goes back to where that jump came from, and again to the mark.
  Press("''", "next text");
  Press("''", "main line 3");
  Press("'b", "印[b]は付いていません");
  EXPECT_EQ(Quit(), 0);
  // Written for the user alone.
  struct stat info;
  ASSERT_EQ(stat(StateFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(ReadBytes(StateFile()).find("\r\nmark a "), std::string::npos);

  // The next run knows the mark.
  Open({"-Tthird"}, "third text");
  Press("'a", "main line 3");
  EXPECT_EQ(Row(1), "main line 3");
  EXPECT_EQ(Quit(), 0);
}

TEST_F(ReadingE2e, StateFileThatIsNotToBeTrustedIsPassedOver) {
  WriteBytes(Path("doc.txt"), FarLinkDocument());
  Open({}, "main line 0");
  for (int i = 0; i < 3; ++i) SendAndSettle(DOWN);
  Press("ma", "印[a]を付けました");
  EXPECT_EQ(Quit(), 0);
  std::string kept = ReadBytes(StateFile());

  // Writable by others: not read, and said so; the mark is not there.
  ASSERT_EQ(chmod(StateFile().c_str(), 0666), 0);
  Open({"-Tnext"}, "next text");
  Press("'a", "状態ファイルは他のユーザーも書き換えられるので読みませんでした");
  Press(keys::REDRAW, "next text");
  EXPECT_EQ(Quit(), 0);

  // Broken: the same, with its own word.
  WriteBytes(StateFile(), "not a state file\r\n" + kept);
  ASSERT_EQ(chmod(StateFile().c_str(), 0600), 0);
  Open({"-Tnext"}, "next text");
  Press("'a", "状態ファイルが壊れているので読みませんでした");
  Press(keys::REDRAW, "next text");
  EXPECT_EQ(Quit(), 0);
  // The run wrote a sound file in its place.
  EXPECT_EQ(ReadBytes(StateFile()).rfind("kovex state 1\r\n", 0), 0u);
}

TEST_F(ReadingE2e, ResumeOpensWhereTheReaderLeftUnlessTGivesATopic) {
  WriteBytes(Path("doc.txt"), FarLinkDocument());
  Open({}, "main line 0");
  Press(" ", "main line 22");
  Press(" ", "main line 44");
  EXPECT_EQ(Quit(), 0);
  // Without the setting, main from its start as before.
  Open({}, "main line 0");
  EXPECT_EQ(Row(1), "main line 0");
  for (int i = 0; i < 2; ++i) SendAndSettle(keys::PAGE_DOWN);
  EXPECT_EQ(Quit(), 0);
  WriteBytes(Path("kovex.ini"), "Resume=1\r\n");
  Open({}, "main line 44");
  EXPECT_EQ(Row(1), "main line 44");
  EXPECT_TRUE(PtyCellReverse(&pty, 17, 14)) << PtyDump(&pty);
  EXPECT_EQ(Quit(), 0);
  Open({"-Tthird"}, "third text");
  EXPECT_EQ(Quit(), 0);
}

TEST_F(ReadingE2e, HistoryLivesThroughAnEditWithoutTheTopicsItRemoved) {
  WriteBytes(Path("doc.txt"), "Topic:main\r\nmain text <next>\r\nTopic:next\r\nnext text <third>\r\n"
                              "Topic:third\r\nthird text\r\n");
  WriteBytes(Path("append.sh"), "printf 'added line\\n' >> \"$1\"\n");
  WriteBytes(Path("rename.sh"), "sed -i 's/^Topic:next/Topic:gone/' doc.txt\n");
  WriteBytes(Path("kovex.ini"), "Editor=sh append.sh\r\n");
  Open({}, "main text");
  Press(ENTER, "next text");
  Press(ENTER, "third text");
  Press("e", "added line");
  Press(BACK, "next text");
  Press(BACK, "main text");
  Press("\x1d", "next text");
  Press("\x1d", "added line");
  EXPECT_FALSE(Printed("ヒストリー"));
  EXPECT_EQ(Quit(), 0);

  // An edit that takes "next" away takes it from the history too.
  WriteBytes(Path("kovex.ini"), "Editor=sh rename.sh\r\n");
  Open({}, "main text");
  Press(ENTER, "next text");
  Press(ENTER, "third text");
  Press("e", "third text");
  Press(BACK, "main text");
  Press(BACK, HISTORY_OLDEST_UTF8);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(ReadingE2e, FirstScreenNamesTheHelpKeyAndTheHelpTheNewKeys) {
  WriteBytes(Path("doc.txt"), FarLinkDocument());
  Open({}, "main line 0");
  EXPECT_EQ(Row(23), HELP_HINT_UTF8);
  EXPECT_TRUE(PtyCellReverse(&pty, 23, 79));
  Press(DOWN, SYSTEM_LINE_UTF8);
  Press("h", "キーの一覧");
  for (const char *row : {"戻ったトピックへ進み直す            Ctrl+→ , Ctrl+]  (FORWARD_KEY)",
                          "訪れたトピックの一覧                V  (VISITED_KEY)",
                          "印を付ける(続けて英字)              m  (MARK_KEY)",
                          "印へ移動(続けて英字、'で直前の位置) '  (GO_MARK_KEY)"}) {
    bool found = false;
    for (int r = 1; r < 23; ++r) found = found || Row(r) == std::string("  ") + row;
    EXPECT_TRUE(found) << row << "\n" << PtyDump(&pty);
  }
  Press("q", "main line 1");
  EXPECT_EQ(Quit(), 0);

  // A help key of the settings' is the one named; a key guide of the
  // settings' own stands on the first screen instead.
  WriteBytes(Path("kovex.ini"), "EXIT_KEY=0x68\r\n");
  Open({}, "main line 0");
  EXPECT_EQ(Row(23), "F1 でキーの一覧");
  EXPECT_EQ(Quit(), 0);
  WriteBytes(Path("kovex.ini"), "SystemLine= my own guide\r\n");
  Open({}, "my own guide");
  EXPECT_EQ(Row(23), " my own guide");
  EXPECT_EQ(Quit(), 0);
}

}  // namespace
