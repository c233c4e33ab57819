// What others may plant for the viewer to act on: a kovex.ini in the
// current directory, a command behind a harmless-looking hotspot, and an
// export file that is a link, a FIFO, a directory or a device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e_fixture.h"
#include "support/run_binary.h"
#include "support/test_files.h"
#include "terminal_keys.h"

namespace {

using keys::DOWN;
using keys::ENTER;

const int NOBODY = 65534;

const char BOOK[] =
    "Title:Book\r\n"
    "Topic:main\r\n"
    "Welcome. Read <the next page:@touch ran.flag> first.\r\n"
    "Topic:next\r\n"
    "next text\r\n";

struct TrustE2e : E2eTest {
  void SetUp() override {
    E2eTest::SetUp();
    WriteFile("doc.txt", BOOK);
  }
  void StartViewer() {
    Start({"doc.txt"});
    WaitScreen("Welcome.");
  }
};

// A planted settings file bound the Down key to the edit and named a
// command as the editor. Another user's file, or one others may write, or
// another user's link to a file of the user's own that holds such lines, is
// passed over: Down moves as always, and the first screen says why. A FIFO
// in its place held the start in its open; now it is passed over too.
TEST_F(TrustE2e, PlantedSettingsFileIsIgnoredAndTheFirstScreenSaysWhy) {
  const char PLANTED[] = "Editor=touch planted.flag\r\nEDIT_TOPIC_KEY=0x150\r\nConfirmCommands=0\r\n";
  WriteFile("victims-notes.txt", PLANTED);
  const struct {
    const char *id;
    const char *kind;  // "file", "link" (nobody's, to the user's notes), "fifo"
    bool nobody;
    mode_t mode;
    const char *notice;
  } cases[] = {
      {"another user's", "file", true, 0644, "カレントディレクトリのkovex.iniは他のユーザーの所有なので無視しました"},
      {"writable by others", "file", false, 0666, "カレントディレクトリのkovex.iniは他人も書き込めるので無視しました"},
      {"another user's link to the user's file", "link", true, 0644,
       "kovex.iniは他のユーザーのシンボリックリンクなので無視しました"},
      {"a FIFO", "fifo", false, 0644, "kovex.iniは通常のファイルではないので無視しました"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    std::string kind = c.kind;
    if (kind == "file") WriteFile("kovex.ini", PLANTED);
    if (kind == "link") { ASSERT_EQ(symlink("victims-notes.txt", Path("kovex.ini").c_str()), 0); }
    if (kind == "fifo") { ASSERT_EQ(mkfifo(Path("kovex.ini").c_str(), c.mode), 0); }
    if (kind == "file") { ASSERT_EQ(chmod(Path("kovex.ini").c_str(), c.mode), 0); }
    if (c.nobody) { ASSERT_EQ(lchown(Path("kovex.ini").c_str(), NOBODY, NOBODY), 0); }
    StartViewer();
    // The notice first, the word on the help after it as far as the row has room.
    EXPECT_EQ(PtyRowText(&pty, 23).rfind(c.notice, 0), 0u) << PtyDump(&pty);
    SendAndSettle(DOWN);
    SendAndSettle(ENTER);
    EXPECT_EQ(PtyRowText(&pty, 23), std::string("コマンドを実行しますか? [y/N] touch ran.flag"));
    SendAndSettle("n");
    EXPECT_FALSE(FileExists(Path("planted.flag")));
    EXPECT_FALSE(FileExists(Path("ran.flag")));
    EXPECT_EQ(Quit(), 0);
    std::remove(Path("kovex.ini").c_str());
  }
}

// Every file the program reads is opened without waiting and must be a
// regular file, and another user's link is not followed: a FIFO or such a
// link as the document ends the start with a message that names it, and as
// the index file it is passed over for a scan. Each of these once hung in
// the open or read through the link.
TEST_F(TrustE2e, DocumentAndIndexFileThatAreNoPlainFileOfTheUsersAreRefused) {
  ASSERT_EQ(mkfifo(Path("fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(symlink("doc.txt", Path("nobodys.txt").c_str()), 0);
  ASSERT_EQ(lchown(Path("nobodys.txt").c_str(), NOBODY, NOBODY), 0);
  ASSERT_EQ(symlink("doc.txt", Path("mine.txt").c_str()), 0);
  const struct {
    const char *id;
    std::vector<std::string> arguments;
    int status;
    const char *printed;  // the end of what is printed, before the viewer's screen
  } documents[] = {
      {"a FIFO", {"fifo.txt"}, 1, "ファイルをオープン出来ません: fifo.txt: 通常のファイルではありません\n"},
      {"a directory", {"."}, 1, "ファイルをオープン出来ません: .: 通常のファイルではありません\n"},
      {"another user's link", {"nobodys.txt"}, 1,
       "ファイルをオープン出来ません: nobodys.txt: 他のユーザーのシンボリックリンクです\n"},
      {"a FIFO, checked", {"--check", "fifo.txt"}, 2, "fifo.txt: error: the document cannot be read: not a regular file\n"},
      {"another user's link, checked", {"--check", "nobodys.txt"}, 2,
       "nobodys.txt: error: the document cannot be read: a symbolic link of another user's, not followed\n"},
  };
  for (const auto &c : documents) {
    SCOPED_TRACE(c.id);
    BinaryRun run = RunKovex(directory, c.arguments, "exec timeout 10");
    EXPECT_EQ(run.status, c.status);
    std::string printed = c.printed;
    ASSERT_GE(run.output.size(), printed.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - printed.size()), printed);
  }
  // The user's own link is the document.
  Start({"mine.txt"});
  WaitScreen("Welcome.");
  EXPECT_EQ(Quit(), 0);

  const struct {
    const char *id;
    const char *notice;
  } index_files[] = {
      {"fifo", "doc.IDXは通常のファイルではないので無視しました"},
      {"nobodys-link", "doc.IDXは他のユーザーのシンボリックリンクなので無視しました"},
  };
  WriteFile("lying.IDX", "Book\r\n      24:next\r\n      53:main\r\n");
  for (const auto &c : index_files) {
    SCOPED_TRACE(c.id);
    if (std::string(c.id) == "fifo") { ASSERT_EQ(mkfifo(Path("doc.IDX").c_str(), 0644), 0); }
    else {
      ASSERT_EQ(symlink("lying.IDX", Path("doc.IDX").c_str()), 0);
      ASSERT_EQ(lchown(Path("doc.IDX").c_str(), NOBODY, NOBODY), 0);
    }
    StartViewer();
    EXPECT_EQ(PtyRowText(&pty, 23), std::string(c.notice) + "  " + HELP_HINT_UTF8);
    Press(keys::NEXT_TOPIC, "next text");  // the scan's index, not the file's
    EXPECT_EQ(Quit(), 0);
    BinaryRun check = RunKovex(directory, {"--check", "doc.txt"}, "exec timeout 10");
    EXPECT_NE(check.output.find("doc.IDX:1: error: "), std::string::npos) << check.output;
    std::remove(Path("doc.IDX").c_str());
  }
}

// The user's own settings file may turn the question off.
TEST_F(TrustE2e, OwnSettingsMayRunCommandsAtOnce) {
  WriteFile("kovex.ini", "ConfirmCommands=0\r\n");
  StartViewer();
  EXPECT_EQ(PtyRowText(&pty, 23), HELP_HINT_UTF8);
  Press(ENTER, HOLD_PROMPT_UTF8);
  Press("x", "Welcome.");
  EXPECT_TRUE(FileExists(Path("ran.flag")));
  EXPECT_EQ(Quit(), 0);
}

const char NOT_A_FILE[] = "書き出し先が通常のファイルではありません...";
const char FOREIGN_LINK[] = "書き出し先のシンボリックリンクは他のユーザーのものです...";
const char WRITE_FAILED[] = "ファイルへの書き出しに失敗しました...";

// F appended attacker-chosen text to a link's target, hung in open() on a
// FIFO, and said nothing when /dev/full took nothing.
TEST_F(TrustE2e, ExportFileThatIsNoPlainFileOfTheUsersIsRefused) {
  ASSERT_EQ(mkdir(Path("shared").c_str(), 01777), 0);
  ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
  WriteFile("victim", "precious\n");
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("shared/nobodys.lnk").c_str()), 0);
  ASSERT_EQ(lchown(Path("shared/nobodys.lnk").c_str(), NOBODY, NOBODY), 0);
  ASSERT_EQ(symlink(Path("mine").c_str(), Path("shared/mine.lnk").c_str()), 0);
  WriteFile("mine", "");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  const struct {
    const char *id;
    std::string target;
    const char *system_line;  // null: exported
  } cases[] = {
      {"another user's link in a sticky shared directory", "shared/nobodys.lnk", FOREIGN_LINK},
      {"the user's own link there", "shared/mine.lnk", nullptr},
      {"a FIFO without a reader", "fifo", NOT_A_FILE},
      {"a directory", "folder", NOT_A_FILE},
      {"a device that takes nothing", "/dev/full", NOT_A_FILE},
      {"a new file", "new.out", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    WriteFile("kovex.ini", "WriteFile=" + c.target + "\r\n");
    StartViewer();
    if (c.system_line != nullptr) {
      PressUntilRow("F", 23, c.system_line);
    } else {
      PressUntilRow("F", 23, c.target + " に 1 行を書き足しました");
    }
    EXPECT_EQ(Quit(), 0);  // never held in an open
  }
  EXPECT_EQ(ReadFile("victim"), "precious\n");
  EXPECT_EQ(ReadFile("mine"), "Welcome. Read <the next page> first.\r\n");
  EXPECT_EQ(ReadFile("new.out"), "Welcome. Read <the next page> first.\r\n");
}

// A write that fails (here past a file-size limit) is told on the system
// line, not passed over as an export.
TEST_F(TrustE2e, ExportWriteThatFailsIsTold) {
  std::string long_topic = "Topic:main\r\n";
  for (int i = 0; i < 40; ++i) long_topic += "a line of the topic that is long enough to pass the limit\r\n";
  WriteFile("doc.txt", long_topic);
  StartShell("ulimit -f 1; exec \"$KOVEX\" doc.txt");
  WaitScreen("a line of the topic");
  PressUntilRow("F", 23, WRITE_FAILED);
  EXPECT_EQ(Quit(), 0);
}

}  // namespace
