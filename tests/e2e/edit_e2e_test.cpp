// The edit seen from the terminal: a small script as the "Editor" setting,
// the messages the user sees, the rewritten document and its backup byte for
// byte, the topic reloaded, and each way a splice is refused or undone.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/test_files.h"

namespace {

const char DOCUMENT[] =
    "Title:Edit book\r\n"
    "Topic:main\r\n"
    "main text\r\n"
    "Topic:beta\r\n"
    "beta one\r\n"
    "Topic:gamma\r\n"
    "gamma one\r\n";

struct EditE2e : E2eTest {
  void SetUp() override {
    E2eTest::SetUp();
    WriteBytes(Path("doc.txt"), DOCUMENT);
    WriteBytes(Path("append.sh"), "printf 'added line\\n' >> \"$1\"\n");
    WriteBytes(Path("leave.sh"), "exit 0\n");
    // Renames beta's marker line in the document; the work file stays as it was.
    WriteBytes(Path("rename.sh"), "sed -i 's/^Topic:beta/Topic:delta/' doc.txt\n");
  }
  void UseEditor(const std::string &script) { WriteBytes(Path("kovex.ini"), "Editor=sh " + script + "\r\n"); }
  void Start(const std::string &first, const std::string &wait_for) {
    E2eTest::Start({"-T" + first, "doc.txt"});
    WaitScreen(wait_for);
  }
  // Presses "e" and waits until the viewer shows the text again.
  void EditAndWait(const std::string &wait_for) { Press("e", wait_for); }
  // The same for an edit whose messages are held: the viewer comes back
  // after the wait for a key.
  void EditHeldAndWait(const std::string &wait_for) {
    Press("e", HOLD_PROMPT_UTF8);
    Press(" ", wait_for);
  }
  std::string WorkFile() {
    std::string found;
    DIR *dir = opendir(directory.c_str());
    while (dirent *entry = readdir(dir))
      if (std::string(entry->d_name).compare(0, 3, "KVE") == 0) found = entry->d_name;
    closedir(dir);
    return found;
  }
};

TEST_F(EditE2e, EditIsSplicedBackedUpAndTheTopicReloaded) {
  UseEditor("append.sh");
  WriteBytes(Path("doc.IDX"), "Edit book\r\n      29:main\r\n      52:beta\r\n      75:gamma\r\n");
  Start("beta", "beta one");
  EditAndWait("added line");
  EXPECT_EQ(PtyRowText(&pty, 1), "beta one");
  EXPECT_EQ(PtyRowText(&pty, 2), "added line");
  std::string expected = DOCUMENT;
  expected.insert(expected.find("Topic:gamma"), "added line\r\n");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), expected);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), DOCUMENT);
  EXPECT_EQ(ReadBytes(Path("doc.IDX")), "Edit book\r\n      29:main\r\n      52:beta\r\n      87:gamma\r\n");
  EXPECT_TRUE(WorkFile().empty());
  // The messages in their order; the progress ones overwrite each other. The
  // terminal's output processing puts a CR before each line feed.
  // The history lives on through the edit: nothing says it is lost.
  EXPECT_FALSE(Printed("ヒストリー"));
  const char *messages[] = {"\nファイルを変更します。",
                            "\nバックアップを作成します。", "\n前半部分の複写中", "\r編集部分の複写中",
                            "\r後半部分の複写中", "\r変更が終了しました。", "\n編集一時ファイルを消去します。",
                            "\n編集一時ファイルのバックアップファイルを消去します。", "\nファイルを読み直します。",
                            "\n新インデックスファイルの作成"};
  size_t at = 0;
  for (const char *message : messages) {
    SCOPED_TRACE(message);
    size_t found = pty.output.find(message, at);
    ASSERT_NE(found, std::string::npos);
    at = found;
  }
  // The viewer goes on: the next topic and a clean exit.
  PtySend(&pty, "\x0e");
  ASSERT_TRUE(PtyWaitText(&pty, "gamma one"));
  PtySend(&pty, "q");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
}

TEST_F(EditE2e, EditorThatLeavesTheFileAloneChangesNothing) {
  UseEditor("leave.sh");
  Start("beta", "beta one");
  EditAndWait("beta one");
  EXPECT_TRUE(Printed("\nファイルが編集されていません。"));
  EXPECT_FALSE(Printed("ファイルを変更します。"));
  EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  EXPECT_FALSE(FileExists(Path("doc.BAK")));
  EXPECT_FALSE(FileExists(Path("doc.IDX")));
}

TEST_F(EditE2e, RenamedMarkerLineFallsBackToMain) {
  UseEditor("rename.sh");
  Start("beta", "beta one");
  EditAndWait("main text");
  EXPECT_TRUE(Printed("\nファイルが編集されていません。"));
}

TEST_F(EditE2e, NoEditedTopicAndNoMainEndsWithTheStartName) {
  std::string document = DOCUMENT;
  document.replace(document.find("Topic:main"), 10, "Topic:first");
  WriteBytes(Path("doc.txt"), document);
  UseEditor("rename.sh");
  Start("beta", "beta one");
  PtySend(&pty, "e");
  EXPECT_EQ(PtyWaitExit(&pty), 1);
  PtyPump(&pty, 50);
  EXPECT_TRUE(Printed("トピック[beta]をロード出来ませんでした")) << pty.output;
  struct termios mode;
  ASSERT_TRUE(PtyMode(&pty, &mode));
  EXPECT_NE(mode.c_lflag & ICANON, 0u);
}

TEST_F(EditE2e, DirectoryUnderTheBackupNameLeavesTheDocumentAndKeepsTheEdit) {
  ASSERT_EQ(mkdir(Path("doc.BAK").c_str(), 0755), 0);
  UseEditor("append.sh");
  Start("beta", "beta one");
  EditHeldAndWait("beta one");
  EXPECT_TRUE(Printed("バックアップを作成出来ませんでした。ファイルは変更されていません。"));
  EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  std::string work = WorkFile();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadBytes(Path(work)), "beta one\nadded line\n");
  EXPECT_TRUE(Printed("編集したファイルは[" + work + "]に残してあります。"));
  EXPECT_NE(PtyRowText(&pty, 2), "added line");
}

TEST_F(EditE2e, FileSizeLimitUndoesTheSpliceAndRestoresTheDocument) {
  std::string document = "Title:Edit book\r\nTopic:main\r\n";
  for (int i = 0; i < 1000; ++i) document += "a line of the main topic that fills the document up\r\n";
  document += "Topic:beta\r\nbeta one\r\nTopic:gamma\r\ngamma one\r\n";
  WriteBytes(Path("doc.txt"), document);
  UseEditor("append.sh");
  // The limit and the ignored signal are inherited by the program.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 8192;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  E2eTest::Start({"-Tbeta", "doc.txt"});
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(HasFatalFailure());
  WaitScreen("beta one");
  EditHeldAndWait("beta one");
  EXPECT_TRUE(Printed("ファイルの複写にErrorが発生しました。元のファイルに戻しました。")) << pty.output;
  EXPECT_FALSE(Printed("変更が終了しました。"));
  EXPECT_EQ(ReadBytes(Path("doc.txt")), document);
  EXPECT_FALSE(FileExists(Path("doc.BAK")));
  std::string work = WorkFile();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadBytes(Path(work)), "beta one\nadded line\n");
  EXPECT_TRUE(Printed("編集したファイルは[" + work + "]に残してあります。"));
}

TEST_F(EditE2e, IndexMadeStaleAfterOpeningRefusesTheSplice) {
  WriteBytes(Path("doc.IDX"), "Edit book\r\n      29:main\r\n      52:beta\r\n      75:gamma\r\n");
  UseEditor("append.sh");
  Start("beta", "beta one");
  // Another line before beta: the index's offsets no longer fit.
  std::string changed = DOCUMENT;
  changed.insert(changed.find("Topic:beta"), "one more line of main\r\n");
  WriteBytes(Path("doc.txt"), changed);
  PtySend(&pty, "e");
  ASSERT_TRUE(PtyWaitIdle(&pty, 300));
  EXPECT_TRUE(Printed("ファイルが編集開始時から変更されているため、書き換えを中止しました。")) << pty.output;
  EXPECT_EQ(ReadBytes(Path("doc.txt")), changed);
  EXPECT_FALSE(FileExists(Path("doc.BAK")));
  EXPECT_EQ(ReadBytes(Path("doc.IDX")), "Edit book\r\n      29:main\r\n      52:beta\r\n      75:gamma\r\n");
  EXPECT_FALSE(WorkFile().empty());
}

TEST_F(EditE2e, ReadOnlyCurrentDirectorySendsTheWorkFileToTheTemporaryDirectory) {
  // Modes do not stop root: the viewer runs as nobody, from a copy of the
  // program that nobody may run, in a directory that nobody may not write.
  ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
  for (const char *name : {"here", "docs", "tmp"}) ASSERT_EQ(mkdir(Path(name).c_str(), 0700), 0);
  ASSERT_EQ(chmod(Path("here").c_str(), 0555), 0);
  ASSERT_EQ(chmod(Path("docs").c_str(), 0777), 0);
  ASSERT_EQ(chmod(Path("tmp").c_str(), 0777), 0);
  WriteBytes(Path("kovex"), ReadBytes(KOVEX_BINARY));
  ASSERT_EQ(chmod(Path("kovex").c_str(), 0755), 0);
  WriteBytes(Path("docs/doc.txt"), DOCUMENT);
  ASSERT_EQ(chown(Path("docs/doc.txt").c_str(), 65534, 65534), 0);
  WriteBytes(Path("where.sh"), "printf '%s' \"$1\" > " + Path("docs/where.log") + "\nsh " + Path("append.sh") +
                                   " \"$1\"\n");
  WriteBytes(Path("here/kovex.ini"), "Editor=sh " + Path("where.sh") + "\r\n");
  PtySpawn spawn;
  spawn.args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", Path("kovex"), "-Tbeta",
                "../docs/doc.txt"};
  spawn.directory = Path("here");
  spawn.environment = {"TMPDIR=" + Path("tmp")};
  StartSpawn(spawn);
  WaitScreen("beta one");
  EditAndWait("added line");
  std::string expected = DOCUMENT;
  expected.insert(expected.find("Topic:gamma"), "added line\r\n");
  EXPECT_EQ(ReadBytes(Path("docs/doc.txt")), expected);
  EXPECT_EQ(ReadBytes(Path("docs/doc.BAK")), DOCUMENT);
  EXPECT_TRUE(Printed("\n編集一時ファイルを消去します。"));
  DIR *temporary = opendir(Path("tmp").c_str());
  int entries = 0;
  while (readdir(temporary) != nullptr) ++entries;
  closedir(temporary);
  EXPECT_EQ(entries, 2);  // the work files were made there and are gone
  EXPECT_EQ(ReadBytes(Path("docs/where.log")).rfind(Path("tmp/KVE"), 0), 0u);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(EditE2e, RefusedSpliceNamesTheKeptWorkFileOnTheSystemLine) {
  // A second name of the document: the rewrite is refused. The messages of
  // the edit go when the topic is drawn again; the system line keeps where
  // the edit waits, until the next key.
  ASSERT_EQ(link(Path("doc.txt").c_str(), Path("other.txt").c_str()), 0);
  UseEditor("append.sh");
  Start("beta", "beta one");
  EditHeldAndWait("に残してあります。");
  std::string work = WorkFile();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(PtyRowText(&pty, 23), "編集したファイルは[" + work + "]に残してあります。");
  EXPECT_TRUE(Printed("ファイルに別の名前(ハードリンク)があるため、書き換えを中止しました。"));
  EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  PressUntilRow("\x0e", 23, SYSTEM_LINE_UTF8);
}

TEST_F(EditE2e, SecondTopicOfANameReachedFromTheListIsEditedAndShownAgain) {
  const std::string document = "Topic:main\r\nm\r\nTopic:dup\r\nfirst dup\r\nTopic:dup\r\nsecond dup\r\n";
  WriteBytes(Path("doc.txt"), document);
  UseEditor("append.sh");
  Start("main", "m");
  Press("l", "dup");
  Press(std::string(keys::DOWN) + keys::DOWN + keys::ENTER, "second dup");
  EditAndWait("added line");
  EXPECT_EQ(PtyRowText(&pty, 1), "second dup");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), document + "added line\r\n");
  EXPECT_EQ(Quit(), 0);
}

TEST_F(EditE2e, DocumentThatCannotBeOpenedAgainEndsWithStatusOne) {
  WriteBytes(Path("gone.sh"), "rm doc.txt\n");
  UseEditor("gone.sh");
  Start("beta", "beta one");
  PtySend(&pty, "e");
  EXPECT_EQ(PtyWaitExit(&pty), 1);
  PtyPump(&pty, 50);
  EXPECT_TRUE(Printed("ファイルをオープン出来ません"));
  struct termios mode;
  ASSERT_TRUE(PtyMode(&pty, &mode));
  EXPECT_NE(mode.c_lflag & ICANON, 0u);
}

}  // namespace
