// The edit in a UTF-8 terminal: the editor gets the topic in UTF-8 and the
// document gets back exactly its own bytes wherever the user changed
// nothing, a character Shift-JIS cannot hold refuses the splice, an editor
// that fails is said to have failed, and with no editor to be found nothing
// is made at all.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/test_files.h"

namespace {

// Shift-JIS as stored: twins of "because" (NEC, IBM), "not" in its JIS
// code, and a double-byte code with no Unicode form.
const char DOCUMENT[] =
    "Title:Encode book\r\n"
    "Topic:main\r\n"
    "main text\r\n"
    "Topic:beta\r\n"
    "\x87\x9A NEC \xFA\x5B IBM\r\n"
    "second \x81\xCA line\r\n"
    "odd \x85\x40 byte\r\n"
    "Topic:gamma\r\n"
    "gamma one\r\n";

// The beta topic as the editor sees it.
const char WORK_TEXT[] = "∵ NEC ∵ IBM\nsecond ￢ line\nodd \xEF\xBF\xBD byte\n";

struct EditEncodingE2e : E2eTest {
  void SetUp() override {
    E2eTest::SetUp();
    WriteBytes(Path("doc.txt"), DOCUMENT);
    WriteBytes(Path("doc.BAK"), "an older backup\r\n");
  }
  // The editor keeps what it was given in seen.txt, then runs the commands.
  void UseEditor(const std::string &commands) {
    WriteBytes(Path("editor.sh"), "cp \"$1\" seen.txt\n" + commands);
    WriteBytes(Path("kovex.ini"), "Editor=sh editor.sh\r\n");
  }
  std::string FileStarting(const std::string &prefix) {
    std::string found;
    DIR *dir = opendir(directory.c_str());
    while (dirent *entry = readdir(dir))
      if (std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0) found = entry->d_name;
    closedir(dir);
    return found;
  }
};

TEST_F(EditEncodingE2e, OneLineChangedComesBackAloneInShiftJis) {
  UseEditor("sed -i 's/^second/二番目/' \"$1\"\n");
  Start({"-Tbeta", "doc.txt"});
  WaitScreen("NEC");
  Press("e", "line");
  EXPECT_EQ(ReadBytes(Path("seen.txt")), WORK_TEXT);
  std::string expected = DOCUMENT;
  expected.replace(expected.find("second"), 6, "\x93\xF1\x94\xD4\x96\xDA");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), expected);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), DOCUMENT);
  EXPECT_TRUE(FileStarting("KV").empty());
  EXPECT_EQ(PtyRowText(&pty, 2), "二番目 ￢ line");
}

TEST_F(EditEncodingE2e, CharacterWithoutShiftJisFormRefusesAndKeepsTheWorkFile) {
  UseEditor("printf 'price \\342\\202\\254\\n' >> \"$1\"\n");
  Start({"-Tbeta", "doc.txt"});
  WaitScreen("NEC");
  Press("e", HOLD_PROMPT_UTF8);  // the edit is kept: its messages wait for a key
  Press(" ", "NEC");
  EXPECT_TRUE(Printed("編集したファイルの4行目の文字U+20ACはShift-JISにないので、書き換えを中止しました。"));
  EXPECT_FALSE(Printed("変更が終了しました。"));
  EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), "an older backup\r\n");
  std::string work = FileStarting("KVE");
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadBytes(Path(work)), std::string(WORK_TEXT) + "price €\n");
  EXPECT_TRUE(Printed("編集したファイルは[" + work + "]に残してあります。"));
  EXPECT_TRUE(FileStarting("KVS").empty());
  // The screen after the edit keeps the reason and the place in view.
  EXPECT_EQ(PtyRowText(&pty, 23).find("4行目の文字U+20ACはShift-JISにありません（[" + work + "]に保存）"), 0u)
      << PtyRowText(&pty, 23);
}

TEST_F(EditEncodingE2e, EditorThatFailsAfterAChangeIsSaidToHaveFailed) {
  UseEditor("printf 'half done\\n' >> \"$1\"\nexit 1\n");
  Start({"-Tbeta", "doc.txt"});
  WaitScreen("NEC");
  Press("e", HOLD_PROMPT_UTF8);  // the edit is kept: its messages wait for a key
  Press(" ", "NEC");
  EXPECT_TRUE(Printed("エディタが正常に終了しませんでした。"));
  EXPECT_FALSE(Printed("ファイルが編集されていません。"));
  EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), "an older backup\r\n");
  std::string work = FileStarting("KVE");
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadBytes(Path(work)), std::string(WORK_TEXT) + "half done\n");
}

TEST_F(EditEncodingE2e, NoEditorToBeFoundLeavesEverythingAsItWas) {
  ASSERT_EQ(mkdir(Path("empty").c_str(), 0755), 0);
  PtySpawn spawn;
  spawn.environment = {"PATH=" + Path("empty")};
  Start({"-Tbeta", "doc.txt"}, spawn);
  WaitScreen("NEC");
  Press("e", "エディタが見つかりません");
  EXPECT_NE(PtyRowText(&pty, 23).find("設定Editorか環境変数VISUAL、EDITORで指定してください"), std::string::npos)
      << PtyRowText(&pty, 23);
  // The topic stays on view (a one-column form takes a blank after it).
  EXPECT_EQ(PtyRowText(&pty, 1), "∵  NEC ∵  IBM");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), "an older backup\r\n");
  EXPECT_TRUE(FileStarting("KV").empty());
  EXPECT_EQ(Quit(), 0);
}

// Lines pasted from a DOS file come with CR LF among the LF lines of the
// work file: each comes back with the document's one CR, not with two.
TEST_F(EditEncodingE2e, PastedDosLinesComeBackWithOneCarriageReturn) {
  UseEditor("printf 'pasted one\\r\\npasted two\\r\\n' >> \"$1\"\n");
  Start({"-Tbeta", "doc.txt"});
  WaitScreen("NEC");
  Press("e", "pasted two");
  std::string expected = DOCUMENT;
  expected.insert(expected.find("Topic:gamma"), "pasted one\r\npasted two\r\n");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), expected);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), DOCUMENT);
}

// The line with a code that has no Unicode form joined to the line before:
// its U+FFFD takes back the code the joined line had.
TEST_F(EditEncodingE2e, JoiningTheLineWithUnmappedBytesKeepsThem) {
  UseEditor("sed -i '2{N;s/\\n/ /}' \"$1\"\n");
  Start({"-Tbeta", "doc.txt"});
  WaitScreen("NEC");
  Press("e", "line odd");
  std::string expected = DOCUMENT;
  expected.replace(expected.find("line\r\nodd"), 9, "line odd");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), expected);
  EXPECT_TRUE(FileStarting("KV").empty());
}

}  // namespace
