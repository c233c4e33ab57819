// One document in each encoding a document may have (Shift-JIS, EUC-JP,
// UTF-8 with and without a byte-order mark, LF and CR LF line ends): the
// same screens, keys, search, go-to and list, the export and the edit; the columns of wide, narrow,
// combining and ambiguous characters at both AmbiguousWidth values and a
// character cut at each edge; -T and a settings file from a UTF-8 host.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/test_files.h"

namespace {

using keys::BACK;
using keys::ENTER;
using keys::NEXT_HOTSPOT;
using keys::RIGHT;

// The test's UTF-8 text in the encoding named as iconv knows it.
std::string Encode(const std::string &utf8, const char *converter) {
  if (std::string(converter) == "UTF-8") return utf8;
  iconv_t cd = iconv_open(converter, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  std::string out(utf8.size() * 2 + 4, '\0');
  char *in = const_cast<char *>(utf8.data()), *to = &out[0];
  size_t in_left = utf8.size(), out_left = out.size();
  size_t result = iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return "<not convertible>";
  out.resize(out.size() - out_left);
  return out;
}

std::string WithLineEnds(const std::string &text, bool crlf) {
  if (!crlf) return text;
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Topics with Japanese names, links to them, a Hidden section, a command, a
// tab and a box of characters of ambiguous width.
const char RECIPES[] =
    "Title:レシピ集\n"
    "Topic:main\n"
    "レシピの一覧です。\n"
    "<味噌汁の作り方:味噌汁> と <天ぷら:tempura>\n"
    "<時刻:@echo 実行>\tタブの後\n"
    "┌─┐※\n"
    "Hidden:メモ\n"
    "隠しの一行\n"
    "Topic:味噌汁\n"
    "味噌汁の作り方。<戻る:main>\n"
    "だしを取り、味噌を溶く。\n"
    "Topic:tempura\n"
    "天ぷらの作り方。<戻る:main>\n";

struct Variant {
  const char *name;       // as the test is named
  const char *converter;  // iconv's name
  bool bom, crlf;
  const char *shown;      // the encoding's name on the title line, "" for none
};

const Variant VARIANTS[] = {
    {"sjis_crlf", "CP932", false, true, ""},
    {"sjis_lf", "CP932", false, false, ""},
    {"euc_lf", "EUC-JP", false, false, "euc-jp"},
    {"euc_crlf", "EUC-JP", false, true, "euc-jp"},
    {"utf8_lf", "UTF-8", false, false, "utf-8"},
    {"utf8_crlf", "UTF-8", false, true, "utf-8"},
    {"utf8_bom_lf", "UTF-8", true, false, "utf-8"},
    {"utf8_bom_crlf", "UTF-8", true, true, "utf-8"},
};

struct EncodingE2e : E2eTest, ::testing::WithParamInterface<Variant> {
  void Open(const std::string &utf8, std::vector<std::string> arguments = {"doc.txt"}) {
    const Variant &v = GetParam();
    std::string bytes = (v.bom ? "\xEF\xBB\xBF" : "") + WithLineEnds(Encode(utf8, v.converter), v.crlf);
    WriteBytes(Path("doc.txt"), bytes);
    Start(arguments);
  }
  std::string Row(int row) const { return PtyRowText(&pty, row); }
  // The title line as it should read: the topic's name, then the
  // encoding's name at the row's right end.
  std::string Title(const std::string &topic) const {
    std::string left = " レシピ集 :[" + topic + "]";
    std::string name = GetParam().shown;
    if (name.empty()) return left;
    // Each Japanese character here takes two columns and three bytes.
    size_t columns = 0;
    for (unsigned char c : left)
      if (c < 0x80) ++columns;
      else if (c >= 0xE0) columns += 2;
    return left + std::string(80 - columns - name.size() - 1, ' ') + " " + name;
  }
};

TEST_P(EncodingE2e, TheSameScreensKeysSearchGoToAndList) {
  Open(RECIPES);
  WaitScreen("レシピの一覧です。");
  EXPECT_EQ(Row(0), Title("main")) << PtyDump(&pty);
  EXPECT_EQ(Row(1), "レシピの一覧です。");
  EXPECT_EQ(Row(2), "<味噌汁の作り方> と <天ぷら>");
  EXPECT_EQ(Row(3), "<時刻>  タブの後");
  // A double-byte character keeps two columns; in UTF-8 each character has
  // its own width, one for these at the default AmbiguousWidth=1.
  EXPECT_EQ(Row(4), std::string(GetParam().converter) == "UTF-8" ? "┌─┐※" : "┌ ─ ┐ ※");
  EXPECT_EQ(Row(5), "");  // the Hidden section is no text of main
  EXPECT_EQ(Row(23), HELP_HINT_UTF8);
  // The first hotspot is current, highlighted over exactly its columns.
  EXPECT_FALSE(PtyCellReverse(&pty, 2, 0));
  EXPECT_TRUE(PtyCellReverse(&pty, 2, 1));
  EXPECT_TRUE(PtyCellReverse(&pty, 2, 14));
  EXPECT_FALSE(PtyCellReverse(&pty, 2, 15));
  Press(ENTER, "だしを取り");
  EXPECT_EQ(Row(0), Title("味噌汁"));
  EXPECT_EQ(Row(1), "味噌汁の作り方。<戻る>");
  Press(BACK, "レシピの一覧です。");
  // The second hotspot, after the first on its row, by its columns.
  PtySend(&pty, NEXT_HOTSPOT);
  PtyWaitIdle(&pty, 100);
  EXPECT_TRUE(PtyCellReverse(&pty, 2, 21));
  EXPECT_TRUE(PtyCellReverse(&pty, 2, 26));
  EXPECT_FALSE(PtyCellReverse(&pty, 2, 20));
  EXPECT_FALSE(PtyCellReverse(&pty, 2, 27));
  EXPECT_FALSE(PtyCellReverse(&pty, 2, 1));
  // The command, the window's last hotspot, shown in the terminal's
  // encoding before it runs.
  PtySend(&pty, keys::WINDOW_END_HOTSPOT);
  PtyWaitIdle(&pty, 100);
  Press(ENTER, "コマンドを実行しますか? [y/N] echo 実行");
  Press("n", "レシピの一覧です。");
  // Search with typed Japanese text, its match marked by columns.
  Press("/溶く" + std::string(ENTER), "だしを取り");
  EXPECT_EQ(Row(2), "だしを取り、味噌を溶く。");
  EXPECT_FALSE(PtyCellUnderline(&pty, 2, 17));
  EXPECT_TRUE(PtyCellUnderline(&pty, 2, 18));
  EXPECT_TRUE(PtyCellUnderline(&pty, 2, 21));
  EXPECT_FALSE(PtyCellUnderline(&pty, 2, 22));
  EXPECT_NE(Row(23).find("1/1 [溶く]"), std::string::npos) << Row(23);
  Press("/存在しない" + std::string(ENTER), "[存在しない]は見つかりませんでした");
  // Go-to by a Japanese name and by an ASCII one in another case.
  Press("g味噌汁" + std::string(ENTER), "だしを取り");
  Press("gTEMPURA" + std::string(ENTER), "天ぷらの作り方。");
  EXPECT_EQ(Quit(), 0);
}

TEST_P(EncodingE2e, TheFirstTopicFromMinusTTypedInAUtf8Locale) {
  Open(RECIPES, {"-T味噌汁", "doc.txt"});
  WaitScreen("だしを取り");
  EXPECT_EQ(Row(0), Title("味噌汁"));
  // The list, every name in it, and its filter typed in Japanese.
  Press("l", "トピック一覧");
  EXPECT_EQ(Row(1), "main");
  EXPECT_EQ(Row(2), "味噌汁");
  EXPECT_EQ(Row(3), "tempura");
  Press("噌", "絞り込み[噌] 1件");
  EXPECT_EQ(Row(1), "味噌汁");
  Press(ENTER, "だしを取り");
  EXPECT_EQ(Quit(), 0);
}

// A settings file written in UTF-8 in a UTF-8 terminal: its system line
// shows as written whatever the document's encoding; one in Shift-JIS too.
TEST_P(EncodingE2e, SettingsFileInUtf8AndInShiftJis) {
  for (bool utf8 : {true, false}) {
    std::string line = "SystemLine= /検索 テスト\n";
    WriteBytes(Path("kovex.ini"), utf8 ? line : Encode(line, "CP932"));
    Open(RECIPES);
    WaitScreen("レシピの一覧です。");
    Press(keys::REDRAW, "/検索 テスト");
    EXPECT_EQ(Row(23), " /検索 テスト") << utf8;
    EXPECT_EQ(Quit(), 0);
  }
}

// Wrapped rows break by the same rules of Japanese line-breaking in every
// encoding: no row begins with 。 or ends with 「.
TEST_P(EncodingE2e, WrappedRowsKeepTheLineBreakingRules) {
  WriteBytes(Path("kovex.ini"), "Wrap=1\n");
  Open("Title:Wrap\nTopic:main\n" + std::string(78, 'a') + "あ。い\n" + std::string(78, 'e') + "「かぎ」\n");
  WaitScreen("かぎ");
  EXPECT_EQ(Row(1), std::string(78, 'a')) << PtyDump(&pty);
  EXPECT_EQ(Row(2), "あ。い");
  EXPECT_EQ(Row(3), std::string(78, 'e'));
  EXPECT_EQ(Row(4), "「かぎ」");
  EXPECT_EQ(Quit(), 0);
}

// A typed character the document's encoding has no form for is refused by
// that encoding's name; a UTF-8 document takes it.
TEST_P(EncodingE2e, ATypedCharacterWithoutAFormIsRefusedByTheEncodingsName) {
  Open(RECIPES);
  WaitScreen("レシピの一覧です。");
  const std::string converter = GetParam().converter;
  const std::string emoji = "\xF0\x9F\x98\x80";
  if (converter == "UTF-8") {
    Press("/" + emoji, "/" + emoji);
  } else {
    const char *title = converter == "CP932" ? "Shift-JIS" : "EUC-JP";
    Press("/" + emoji, std::string("その文字は") + title + "にないので入力できません");
  }
  PtySend(&pty, "\x1b");
  PtyWaitIdle(&pty, 200);
  EXPECT_EQ(Quit(), 0);
}

// F appends the topic's text in the document's own bytes with CR LF, or in
// the terminal's encoding, or with bare line feeds, as the settings say;
// the document's line ends and byte-order mark are no part of it.
TEST_P(EncodingE2e, TheExportInTheDocumentsOrTheTerminalsEncoding) {
  const struct {
    const char *encoding, *line_end;  // the settings, null: not set
    bool locale, lf;
  } cases[] = {
      {nullptr, nullptr, false, false},
      {"document", "lf", false, true},
      {"locale", "lf", true, true},
      {"locale", "crlf", true, false},
  };
  const std::string lines[] = {"レシピの一覧です。", "<味噌汁の作り方> と <天ぷら>", "<時刻>  タブの後", "┌─┐※"};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.encoding ? c.encoding : "-") + " " + (c.line_end ? c.line_end : "-"));
    std::string settings;
    if (c.encoding != nullptr) settings += std::string("ExportEncoding=") + c.encoding + "\n";
    if (c.line_end != nullptr) settings += std::string("ExportLineEnd=") + c.line_end + "\n";
    WriteBytes(Path("kovex.ini"), settings);
    std::remove(Path("KOVEX.OUT").c_str());
    Open(RECIPES);
    WaitScreen("レシピの一覧です。");
    PressUntilRow("F", 23, "KOVEX.OUT に 4 行を書き足しました");
    EXPECT_EQ(Quit(), 0);
    std::string expected;
    for (const std::string &line : lines)
      expected += (c.locale ? line : Encode(line, GetParam().converter)) + (c.lf ? "\n" : "\r\n");
    EXPECT_EQ(ReadBytes(Path("KOVEX.OUT")), expected);
  }
}

// The edit's work file is in the terminal's encoding; an editor that changes
// one line gives back a document whose other bytes, its line ends and its
// byte-order mark included, are those it had, and the backup holds all of
// them.
TEST_P(EncodingE2e, TheEditChangesOnlyTheLineTheEditorChanged) {
  WriteBytes(Path("editor.sh"), "cp \"$1\" seen.txt\nsed -i 's/^だしを取り、味噌を溶く。$/だしを取る。/' \"$1\"\n");
  WriteBytes(Path("kovex.ini"), "Editor=sh editor.sh\n");
  Open(RECIPES, {"-T味噌汁", "doc.txt"});
  WaitScreen("だしを取り");
  const std::string before = ReadBytes(Path("doc.txt"));
  Press("e", "だしを取る。");
  EXPECT_EQ(ReadBytes(Path("seen.txt")), "味噌汁の作り方。<戻る:main>\nだしを取り、味噌を溶く。\n");
  std::string expected = before;
  const std::string old_line = Encode("だしを取り、味噌を溶く。", GetParam().converter);
  ASSERT_NE(expected.find(old_line), std::string::npos);
  expected.replace(expected.find(old_line), old_line.size(), Encode("だしを取る。", GetParam().converter));
  EXPECT_EQ(ReadBytes(Path("doc.txt")), expected);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), before);
  EXPECT_EQ(Row(2), "だしを取る。");
  EXPECT_EQ(Quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Documents, EncodingE2e, ::testing::ValuesIn(VARIANTS),
                         [](const ::testing::TestParamInfo<Variant> &info) { return std::string(info.param.name); });

struct ColumnsE2e : E2eTest {
  std::string Row(int row) const { return PtyRowText(&pty, row); }
};

std::string Repeat(const std::string &text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Wide, narrow, combining and ambiguous characters in a UTF-8 document. The
// emulated terminal draws the ambiguous ones one column wide, as terminals
// in a UTF-8 locale do; with AmbiguousWidth=2 the program counts them two.
TEST_F(ColumnsE2e, Utf8ColumnsAtBothAmbiguousWidths) {
  std::string doc = "Topic:main\n"
                    "a漢ｱe\u0301b─c\n" +
                    Repeat("─", 79) + "X\n";
  WriteBytes(Path("doc.txt"), doc);
  Start({"doc.txt"});
  WaitScreen("a漢ｱ");
  EXPECT_EQ(Row(1), "a漢ｱe\u0301b─c");
  EXPECT_EQ(PtyCellText(&pty, 1, 0), "a");
  EXPECT_EQ(PtyCellText(&pty, 1, 1), "漢");
  EXPECT_EQ(PtyCellText(&pty, 1, 3), "ｱ");
  EXPECT_EQ(PtyCellText(&pty, 1, 4), "e\u0301");
  EXPECT_EQ(PtyCellText(&pty, 1, 5), "b");
  EXPECT_EQ(PtyCellText(&pty, 1, 6), "─");
  EXPECT_EQ(PtyCellText(&pty, 1, 7), "c");
  // 79 one-column boxes and the X fill the row exactly.
  EXPECT_EQ(Row(2), Repeat("─", 79) + "X");
  EXPECT_EQ(Quit(), 0);

  // Two columns each: forty boxes fill the row and the rest stays off it.
  WriteBytes(Path("kovex.ini"), "AmbiguousWidth=2\n");
  Start({"doc.txt"});
  WaitScreen("a漢ｱ");
  EXPECT_EQ(Row(2), Repeat("─", 40)) << PtyDump(&pty);
  EXPECT_EQ(Quit(), 0);
}

// In Shift-JIS every double-byte character takes two columns: a form one
// column wide has a blank after it, unless the terminal draws it two wide.
TEST_F(ColumnsE2e, ShiftJisAmbiguousPaddingFollowsTheSetting) {
  WriteBytes(Path("doc.txt"), Encode("Topic:main\n┌─┐※x\n", "CP932"));
  Start({"doc.txt"});
  WaitScreen("┌");
  EXPECT_EQ(Row(1), "┌ ─ ┐ ※ x");
  EXPECT_EQ(Quit(), 0);
  WriteBytes(Path("kovex.ini"), "AmbiguousWidth=2\n");
  Start({"doc.txt"});
  WaitScreen("┌");
  EXPECT_EQ(Row(1), "┌─┐※x");
  EXPECT_EQ(Quit(), 0);
}

// A wide character cut by the left edge or by the last column shows as a
// blank, in each encoding.
TEST_F(ColumnsE2e, AWideCharacterCutAtEachEdgeIsABlank) {
  for (const char *converter : {"CP932", "EUC-JP", "UTF-8"}) {
    SCOPED_TRACE(converter);
    std::string line = "a" + Repeat("漢", 40);  // 81 columns
    WriteBytes(Path("doc.txt"), Encode("Topic:main\n" + line + "\nｱ" + Repeat("字", 5) + "\n", converter));
    Start({"doc.txt"});
    WaitScreen("a漢");
    EXPECT_EQ(Row(1), "a" + Repeat("漢", 39)) << PtyDump(&pty);
    EXPECT_EQ(PtyCellText(&pty, 1, 79), " ");
    // One column to the right: the first 漢 loses its first half.
    Press(RIGHT, Repeat("漢", 40));
    EXPECT_EQ(Row(1), Repeat("漢", 40));
    EXPECT_EQ(Row(2), Repeat("字", 5));
    // Two: each row starts inside a wide character.
    PressUntilRow(RIGHT, 2, " " + Repeat("字", 4));
    EXPECT_EQ(Row(1), " " + Repeat("漢", 39));
    EXPECT_EQ(Quit(), 0);
  }
}

// The option and the setting read the bytes in another encoding than they
// look like; the option wins.
TEST_F(ColumnsE2e, TheOptionAndTheSettingFixTheEncoding) {
  WriteBytes(Path("doc.txt"), "Topic:main\n日本語\n");
  Start({"doc.txt"});
  WaitScreen("日本語");
  EXPECT_NE(Row(0).find("utf-8"), std::string::npos);
  EXPECT_EQ(Quit(), 0);
  WriteBytes(Path("kovex.ini"), "Encoding=sjis\n");
  Start({"doc.txt"});
  WaitScreen(":[main]");
  EXPECT_EQ(Row(0).find("utf-8"), std::string::npos) << PtyDump(&pty);
  EXPECT_EQ(Row(1).find("日本語"), std::string::npos);
  EXPECT_EQ(Quit(), 0);
  Start({"doc.txt", "--encoding=utf-8"});
  WaitScreen("日本語");
  EXPECT_NE(Row(0).find("utf-8"), std::string::npos);
  EXPECT_EQ(Quit(), 0);
}

}  // namespace
