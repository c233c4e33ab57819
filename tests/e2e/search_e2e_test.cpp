// Finding things, seen from the terminal: the search with its marks, its
// wrap and its misses, the go-to with completion, the topic list at 200,000
// topics, and the key list with a key from the settings file.
#include <gtest/gtest.h>

#include <string>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

using keys::BACK;
using keys::ENTER;
using keys::NEXT_TOPIC;

const char WRAP_FORWARD[] = "文書の終わりまで探したので、先頭から続けました";
const char WRAP_BACKWARD[] = "文書の先頭まで探したので、終わりから続けました";

// main holds "needle" far below its first window; alpha holds it in a
// hotspot's text; a Hidden section and the text before the first marker
// hold words found nowhere else; beta holds ソア, whose bytes 5C 83 41 are
// those of "\ア" across the middle of ソ; the second "dup" is reached only
// by its offset.
std::string FindBook() {
  std::string book = "Title:Find book\r\nsecretword before any marker\r\nTopic:main\r\nmain first line\r\n";
  for (int i = 2; i < 40; ++i) book += "filler " + std::to_string(i) + "\r\n";
  book += "line 40 has a needle in it\r\n";
  book += "Topic:alpha\r\nalpha text <hot needle:beta> here\r\nHidden:notes\r\nhidden zebraword\r\n";
  book += Sjis("Topic:beta\r\nbeta has ソア in it\r\n");
  book += Sjis("Topic:gamma\r\ngamma 日本語のテキスト\r\n");
  book += "Topic:gammaray\r\nray text\r\n" + std::string(120, '.') + " farword\r\n";
  book += "Topic:dup\r\nfirst dup\r\nTopic:dup\r\nsecond dup uniqueword\r\n";
  return book;
}

struct SearchE2e : E2eTest {
  void Open(const std::string &book, const std::string &wait_for) {
    WriteBytes(Path("doc.txt"), book);
    Start({"doc.txt"});
    WaitScreen(wait_for);
  }
  std::string Row(int row) const { return PtyRowText(&pty, row); }
  // The row's columns first to first + count, all marked as a match.
  bool Marked(int row, int first, int count) const {
    for (int c = first; c < first + count; ++c)
      if (!PtyCellUnderline(&pty, row, c)) return false;
    return true;
  }
};

TEST_F(SearchE2e, LaterInTheTopicThenInALaterTopicThenWrapping) {
  Open(FindBook(), "main first line");
  Press("/needle" + std::string(ENTER), "line 40 has");
  EXPECT_EQ(Row(0).find("[main]") != std::string::npos, true) << PtyDump(&pty);
  ASSERT_EQ(Row(1), "line 40 has a needle in it");
  EXPECT_TRUE(Marked(1, 14, 6));
  EXPECT_FALSE(Marked(1, 13, 1));
  // n: the next one is inside a hotspot's text in the next topic.
  Press("n", "alpha text");
  ASSERT_EQ(Row(1), "alpha text <hot needle> here");
  EXPECT_TRUE(Marked(1, 16, 6));
  // n again: nothing after it, so round to the first one, with the message.
  Press("n", WRAP_FORWARD);
  EXPECT_EQ(Row(1), "line 40 has a needle in it");
  // N: the other way; main is the first topic, so round the start to alpha.
  Press("N", WRAP_BACKWARD);
  EXPECT_EQ(Row(1), "alpha text <hot needle> here");
  // n: the last way again, on from alpha; the message is gone.
  Press("n", WRAP_FORWARD);
  EXPECT_EQ(Row(1), "line 40 has a needle in it");
  // Any other key ends the marks and the message.
  SendAndSettle("\x1b[C\x1b[D");
  EXPECT_FALSE(Marked(1, 15, 1));
  EXPECT_EQ(Row(23), SYSTEM_LINE_UTF8);
}

TEST_F(SearchE2e, OnlyBeforeTheStartWrapsAndNowhereMovesNothing) {
  Open(FindBook(), "main first line");
  Press(NEXT_TOPIC, "alpha text");
  Press("/first line" + std::string(ENTER), WRAP_FORWARD);
  EXPECT_NE(Row(0).find("[main]"), std::string::npos);
  EXPECT_TRUE(Marked(1, 5, 10));
  struct {
    const char *id;
    std::string typed;
  } misses[] = {
      {"nowhere", "nosuchword"},
      {"hidden-section", "zebraword"},
      {"before-first-marker", "secretword"},
      {"across-a-character", "\\ア"},
  };
  for (const auto &miss : misses) {
    Press("/" + miss.typed + ENTER, "[" + miss.typed + "]は見つかりませんでした");
    EXPECT_NE(Row(0).find("[main]"), std::string::npos) << miss.id;
    EXPECT_EQ(Row(1), "main first line") << miss.id;
  }
  // The same characters whole are found.
  Press("/ソア" + std::string(ENTER), "beta has");
  EXPECT_TRUE(Marked(1, 9, 4));
}

TEST_F(SearchE2e, JapaneseTypedInUtf8AndBackspaceAfterTheJump) {
  Open(FindBook(), "main first line");
  Press("?日本語" + std::string(ENTER), "gamma");
  EXPECT_NE(Row(0).find("[gamma]"), std::string::npos);
  EXPECT_TRUE(Marked(1, 6, 6));
  Press(BACK, "main first line");
  EXPECT_NE(Row(0).find("[main]"), std::string::npos);
  // A match past the right edge: the window moves sideways to show it.
  Press("/farword" + std::string(ENTER), "farword");
  size_t at = Row(2).find("farword");
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(Marked(2, static_cast<int>(at), 7));
  EXPECT_EQ(Row(1), "");  // "ray text" lies left of the window now
  // A topic reached only by its offset: the second of two names.
  Press("/uniqueword" + std::string(ENTER), "second dup");
  EXPECT_NE(Row(0).find("[dup]"), std::string::npos);
}

TEST_F(SearchE2e, InputLineEditsAndCancels) {
  Open(FindBook(), "main first line");
  // Typed with a mistake, mended with Backspace over a double-byte
  // character, Left and Ctrl+U; Esc leaves everything as it was.
  Press("/日本x", "/日本x");
  Press(BACK, "/日本");
  PressUntilRow(std::string(BACK), 23, "/日");
  PressUntilRow("\x15" "zzz\x1b[D\x1b[Dy", 23, "/zyzz");
  PressUntilRow("\x1b", 23, SYSTEM_LINE_UTF8);
  EXPECT_EQ(Row(1), "main first line");
  // Up brings back a text entered before.
  Press("/needle" + std::string(ENTER), "line 40");
  Press(std::string("/\x1b[A"), "/needle");
  PressUntilRow(std::string("\x1b"), 23, SYSTEM_LINE_UTF8);
  // A character without a Shift-JIS form is refused with a message.
  Press("/\xF0\x9F\x98\x80", "Shift-JISにないので入力できません");
}

// A window dragged to new sizes, or a redraw key, while a text is typed:
// the topic is drawn anew at each size under the line, and the typing goes
// on with what was typed. Below the smallest size the line is given up.
TEST_F(SearchE2e, InputLineOutlivesAResizeAndARedraw) {
  Open(FindBook(), "main first line");
  Press("/line 4", "/line 4");
  PtyResize(&pty, 20, 60);
  PressUntilRow("", 19, "/line 4");
  EXPECT_EQ(Row(1), "main first line");
  PtyResize(&pty, 24, 80);
  PressUntilRow("\x0c", 23, "/line 4");
  Press("0" + std::string(ENTER), "line 40 has a needle");
  Press("/xyz", "/xyz");
  PtyResize(&pty, 6, 30);
  WaitScreen("端末が小さすぎます");
  PtyResize(&pty, 24, 80);
  PressUntilRow("", 23, SYSTEM_LINE_UTF8);
  // The keys that follow are the viewer's again.
  Press(NEXT_TOPIC, "alpha text");
}

TEST_F(SearchE2e, GoToCompletesAndGoes) {
  Open(FindBook(), "main first line");
  Press("gal\t", "トピック名: alpha");
  Press(ENTER, "alpha text");
  // A shared prefix completes to what the names share; a second Tab lists them.
  Press("gga\t", "トピック名: gamma");
  Press("\t\t", "トピック一覧 (全2件)");
  EXPECT_EQ(Row(1), "gamma");
  EXPECT_EQ(Row(2), "gammaray");
  Press(std::string("\x1b[B") + ENTER, "ray text");
  // An exact name, in any case.
  Press("gBETA" + std::string(ENTER), "beta has");
  Press("gnothere" + std::string(ENTER), "トピック[nothere]は見つかりませんでした");
  EXPECT_EQ(Row(1), "beta has ソア in it");
}

TEST_F(SearchE2e, TheListOfTwoHundredThousandTopicsFilteredToOne) {
  std::string book;
  book.reserve(200000 * 24);
  char line[64];
  for (int i = 0; i < 200000; ++i) {
    std::snprintf(line, sizeof line, "Topic:t%06d\r\ntext %d\r\n", i, i);
    book += line;
  }
  WriteBytes(Path("doc.txt"), book);
  Start({"doc.txt", "-Tt000005"});
  WaitScreen("text 5");
  Press("l", "(全200000件)");
  // The topic on view is selected.
  EXPECT_TRUE(PtyCellReverse(&pty, 6, 0)) << PtyDump(&pty);
  EXPECT_EQ(Row(6), "t000005");
  Press("t1234", "[t1234] 100件");
  Press("56", "[t123456] 1件");
  EXPECT_EQ(Row(1), "t123456");
  EXPECT_EQ(Row(2), "");
  Press(BACK, "[t12345] 10件");
  Press("6" + std::string(ENTER), "text 123456");
  Press("l\x1b", "text 123456");
}

TEST_F(SearchE2e, TheKeyListNamesASettingsKey) {
  WriteBytes(Path("kovex.ini"), "SEARCH_KEY=0x73\r\nHELP_KEY=0x13C\r\n");
  Open(FindBook(), "main first line");
  Press("h", "キーの一覧");
  // The help's own keys on its system line, in place of the viewer's.
  EXPECT_NE(Row(23).find("[PgUp][PgDn]スクロール"), std::string::npos) << PtyDump(&pty);
  // It scrolls like a topic: its last row comes into view.
  Press("\x1b[F", "このキーの一覧");
  bool found = false, help_row = false;
  for (int row = 1; row < 23; ++row) {
    found = found || Row(row) == "  検索(下へ向かって)                  /, s  (SEARCH_KEY)";
    help_row = help_row || Row(row).find("h, F1, F2  (HELP_KEY)") != std::string::npos;
  }
  EXPECT_TRUE(found) << PtyDump(&pty);
  EXPECT_TRUE(help_row) << PtyDump(&pty);
  // Its last row says how to select text while the mouse is on.
  EXPECT_NE(Row(22).find("Shift"), std::string::npos) << PtyDump(&pty);
  Press("q", "main first line");
  Press("\x1bOQ", "キーの一覧");  // F2, from the settings
  Press("\x1b", "main first line");
}

}  // namespace
