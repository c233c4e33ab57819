// Signals from outside while the viewer waits for a key after an edit, while
// a hotspot's command runs and while the editor runs: the terminal mode comes
// back, the document and its backup stay whole, and an edit under way is kept
// in its work file. (The plain signal ends of a viewer waiting for a key are
// in viewer_e2e_test.cpp.)
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/test_files.h"

namespace {

const char DOCUMENT[] =
    "Title:Signal book\r\n"
    "Topic:main\r\n"
    "main text <wait:@printf 'command-%s\\n' started; sleep 30> "
    "<short:@printf 'command-%s\\n' started; sleep 1; printf 'command-%s\\n' done>\r\n"
    "Topic:beta\r\n"
    "beta one\r\n";

// Until a process of that command name runs in the viewer's session. A shell
// that is sent an interrupt between two commands may hold it back until the
// next command ends, so the interrupt waits until the sleep itself runs.
bool WaitForProcess(pid_t session, const std::string &command, int timeout_ms = 5000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat_file(entry.path() / "stat");
      std::string stat;
      if (!std::getline(stat_file, stat)) continue;
      size_t open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      std::string state;
      long parent = 0, group = 0, its_session = 0;
      rest >> state >> parent >> group >> its_session;
      if (its_session == session && stat.substr(open + 1, close - open - 1) == command) return true;
    }
    usleep(20000);
  }
  return false;
}

// The process of the session whose command line holds the text, with its
// process group; 0 when there is none.
pid_t SessionProcess(pid_t session, const std::string &text, pid_t *group = nullptr) {
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) continue;
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long parent = 0, its_group = 0, its_session = 0;
    rest >> state >> parent >> its_group >> its_session;
    if (its_session != session || state == "Z") continue;
    std::ifstream cmdline_file(entry.path() / "cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(cmdline_file)), std::istreambuf_iterator<char>());
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) == std::string::npos) continue;
    if (group != nullptr) *group = static_cast<pid_t>(its_group);
    return static_cast<pid_t>(std::stol(entry.path().filename().string()));
  }
  return 0;
}

struct Signals : E2eTest {
  void SetUp() override {
    E2eTest::SetUp();
    WriteBytes(Path("doc.txt"), DOCUMENT);
    // Appends a line, says so, and takes its time before it ends.
    WriteBytes(Path("slow.sh"), "printf 'added line\\n' >> \"$1\"; echo editor-started; sleep ${PAUSE:-30}\n");
    WriteBytes(Path("append.sh"), "printf 'added line\\n' >> \"$1\"\n");
  }
  void UseEditor(const std::string &command) { WriteBytes(Path("kovex.ini"), "Editor=" + command + "\r\n"); }
  void Start(const std::string &first, const std::string &wait_for) {
    E2eTest::Start({"-T" + first, "doc.txt"});
    ASSERT_TRUE(PtyInitialMode(&pty, &before));
    WaitScreen(wait_for);
  }
  // Files whose names begin with the prefix: the edit's work files.
  std::vector<std::string> FilesNamed(const std::string &prefix) {
    std::vector<std::string> found;
    DIR *listing = opendir(directory.c_str());
    while (dirent *entry = readdir(listing))
      if (std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0) found.push_back(entry->d_name);
    closedir(listing);
    return found;
  }
  void ExpectModeGivenBack(int signo) {
    struct termios after;
    ASSERT_TRUE(PtyMode(&pty, &after));
    EXPECT_TRUE(PtySameMode(before, after)) << signo;
  }
  struct termios before;
};

TEST_F(Signals, WaitingForAKeyAfterAnEditLeavesDocumentAndBackupWhole) {
  UseEditor("sh append.sh");
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    WriteBytes(Path("doc.txt"), DOCUMENT);
    std::remove(Path("doc.BAK").c_str());
    Start("beta", "beta one");
    PtyClearScreen(&pty);
    PtySend(&pty, "e");
    ASSERT_TRUE(PtyWaitText(&pty, "added line")) << PtyDump(&pty);
    PtyWaitQuiet(&pty, 80);
    std::string edited = ReadBytes(Path("doc.txt"));
    ASSERT_NE(edited, DOCUMENT);
    PtySignal(&pty, signo);
    EXPECT_EQ(PtyWaitExit(&pty), 128 + signo);
    ExpectModeGivenBack(signo);
    EXPECT_EQ(ReadBytes(Path("doc.txt")), edited) << signo;
    EXPECT_EQ(ReadBytes(Path("doc.BAK")), DOCUMENT) << signo;
    EXPECT_TRUE(FilesNamed("KVE").empty()) << signo;
    EXPECT_TRUE(FilesNamed("KVO").empty()) << signo;
  }
}

TEST_F(Signals, TerminatingSignalWhileACommandRuns) {
  for (int signo : {SIGTERM, SIGHUP}) {
    Start("main", "main text");
    PtySend(&pty, "\r");  // the first hotspot: the long command
    ASSERT_TRUE(PtyWaitText(&pty, "command-%s")) << PtyDump(&pty);  // asked first
    PtySend(&pty, "y");
    ASSERT_TRUE(PtyWaitText(&pty, "command-started")) << PtyDump(&pty);
    PtySignal(&pty, signo);
    EXPECT_EQ(PtyWaitExit(&pty), 128 + signo) << signo;
    ExpectModeGivenBack(signo);
    EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  }
}

TEST_F(Signals, InterruptFromOutsideWhileACommandRunsIsSatOut) {
  // As a shell does while it waits for a command, the viewer leaves an
  // interrupt to the command and goes on when the command ends.
  Start("main", "main text");
  PtySend(&pty, "\x1b[B\r");  // the second hotspot: the short command
  ASSERT_TRUE(PtyWaitText(&pty, "command-%s")) << PtyDump(&pty);  // asked first
  PtySend(&pty, "y");
  ASSERT_TRUE(PtyWaitText(&pty, "command-started")) << PtyDump(&pty);
  PtySignal(&pty, SIGINT);
  // The command's output is held until a key.
  ASSERT_TRUE(PtyWaitText(&pty, HOLD_PROMPT_UTF8, 8000)) << PtyDump(&pty);
  PtySend(&pty, "x");
  ASSERT_TRUE(PtyWaitText(&pty, "main text", 8000)) << PtyDump(&pty);
  EXPECT_NE(pty.output.find("command-done"), std::string::npos);
  EXPECT_LT(pty.status, 0);
  struct termios during;
  ASSERT_TRUE(PtyMode(&pty, &during));
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);  // raw again for the keys
  PtySend(&pty, "q");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
  ExpectModeGivenBack(SIGINT);
}

TEST_F(Signals, TerminatingSignalWhileTheEditorRunsKeepsTheEditAndTheDocument) {
  UseEditor("sh slow.sh");
  for (int signo : {SIGTERM, SIGHUP}) {
    for (const std::string &name : FilesNamed("KV")) std::remove(Path(name).c_str());
    WriteBytes(Path("doc.BAK"), "an older backup\r\n");
    Start("beta", "beta one");
    PtySend(&pty, "e");
    ASSERT_TRUE(PtyWaitText(&pty, "editor-started")) << PtyDump(&pty);
    PtySignal(&pty, signo);
    EXPECT_EQ(PtyWaitExit(&pty), 128 + signo) << signo;
    ExpectModeGivenBack(signo);
    EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT) << signo;
    EXPECT_EQ(ReadBytes(Path("doc.BAK")), "an older backup\r\n") << signo;
    std::vector<std::string> work = FilesNamed("KVE");
    ASSERT_EQ(work.size(), 1u) << signo;
    EXPECT_EQ(ReadBytes(Path(work[0])), "beta one\nadded line\n") << signo;
  }
}

// The viewer runs under a shell that stays (so that no hangup of the
// terminal's own reaches the child when the viewer ends); SIGTERM comes
// while the editor, the shell or a command has the terminal. The child's
// group is passed a hangup, which each child here notes in a file before it
// ends; the viewer ends with SIGTERM's status after it, and the terminal is
// back in the shell's hands, in its mode of before.
TEST_F(Signals, TerminatingSignalWhileAChildHasTheTerminalIsPassedOnAsAHangup) {
  // No ">" in it: the command stands in a hotspot, which that would end.
  const std::string child = "trap 'touch hup.flag; exit 1' HUP; printf 'child-%s\\n' started; sleep 30";
  WriteBytes(Path("hup-editor.sh"), child + "\n");
  WriteBytes(Path("hup-shell.sh"), "#!/bin/sh\n" + child + "\n");
  chmod(Path("hup-shell.sh").c_str(), 0755);
  WriteBytes(Path("cmd.txt"), "Title:Signal book\r\nTopic:main\r\n<run:@" + child + ">\r\n");
  const struct {
    const char *id;
    const char *document;
    const char *keys;
    std::vector<std::string> environment;
  } cases[] = {
      {"editor", "doc.txt", "e", {}},
      {"shell", "doc.txt", "+", {"SHELL=./hup-shell.sh"}},
      {"command", "cmd.txt", "\ry", {}},
  };
  UseEditor("sh hup-editor.sh");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    std::remove(Path("hup.flag").c_str());
    for (const std::string &name : FilesNamed("KV")) std::remove(Path(name).c_str());
    PtySpawn spawn;
    spawn.environment = c.environment;
    StartShell(std::string("\"$KOVEX\" ") + c.document + "; echo \"viewer-ended $?\"; exec sleep 30", spawn);
    ASSERT_TRUE(PtyInitialMode(&pty, &before));
    WaitScreen("Signal book");
    PtySend(&pty, c.keys);
    ASSERT_TRUE(PtyWaitText(&pty, "child-started")) << PtyDump(&pty);
    pid_t viewer = SessionProcess(pty.pid, KOVEX_BINARY);
    ASSERT_GT(viewer, 0);
    kill(viewer, SIGTERM);
    ASSERT_TRUE(PtyWaitText(&pty, "viewer-ended ", 8000)) << PtyDump(&pty);
    EXPECT_TRUE(PtyWaitText(&pty, "viewer-ended 143", 1000)) << PtyDump(&pty);
    EXPECT_TRUE(FileExists(Path("hup.flag")));
    // Nothing of the child's is left, and the shell has the terminal again.
    EXPECT_EQ(SessionProcess(pty.pid, "hup"), 0);
    EXPECT_EQ(SessionProcess(pty.pid, "sleep 30"), pty.pid);  // only the shell that started the viewer
    EXPECT_EQ(tcgetpgrp(pty.master), pty.pid);
    ExpectModeGivenBack(SIGTERM);
    EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  }
}

TEST_F(Signals, InterruptFromOutsideWhileTheEditorRunsLetsTheEditFinish) {
  UseEditor("PAUSE=1 sh slow.sh");
  Start("beta", "beta one");
  PtySend(&pty, "e");
  ASSERT_TRUE(PtyWaitText(&pty, "editor-started")) << PtyDump(&pty);
  PtySignal(&pty, SIGINT);
  PtyClearScreen(&pty);
  ASSERT_TRUE(PtyWaitText(&pty, "added line", 8000)) << PtyDump(&pty);
  EXPECT_LT(pty.status, 0);
  std::string expected = DOCUMENT;
  expected += "added line\r\n";
  EXPECT_EQ(ReadBytes(Path("doc.txt")), expected);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), DOCUMENT);
  EXPECT_TRUE(FilesNamed("KVE").empty());
  PtySend(&pty, "q");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
  ExpectModeGivenBack(SIGINT);
}

TEST_F(Signals, CtrlCTypedWhileTheEditorRunsStopsTheEditorAndKeepsItsWork) {
  // The terminal is in its own mode while the editor runs, so Ctrl+C there
  // interrupts the editor; its half-done work is kept, never spliced.
  UseEditor("sh slow.sh");
  Start("beta", "beta one");
  PtySend(&pty, "e");
  ASSERT_TRUE(PtyWaitText(&pty, "editor-started")) << PtyDump(&pty);
  ASSERT_TRUE(WaitForProcess(pty.pid, "sleep"));
  PtySend(&pty, "\x03");
  ASSERT_TRUE(PtyWaitText(&pty, HOLD_PROMPT_UTF8, 8000)) << PtyDump(&pty);
  PtySend(&pty, " ");
  ASSERT_TRUE(PtyWaitText(&pty, "beta one", 8000)) << PtyDump(&pty);
  PtyWaitQuiet(&pty, 80);
  EXPECT_LT(pty.status, 0);
  EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  std::vector<std::string> work = FilesNamed("KVE");
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(ReadBytes(Path(work[0])), "beta one\nadded line\n");
  EXPECT_NE(pty.output.find(work[0]), std::string::npos);  // the user is told where it is
  PtySend(&pty, "q");
  EXPECT_EQ(PtyWaitExit(&pty), 0);
  ExpectModeGivenBack(SIGINT);
}

}  // namespace
