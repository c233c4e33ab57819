// The program killed (SIGKILL, which nothing can catch) at random moments of
// the splice of a large document, over and over: every time, the document's
// name holds the whole old or the whole new text, and the backup name a
// whole old one (the older backup, or the text before this edit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct KilledRun {
  bool flagged;  // the editor had ended before the kill
  int status;    // as waitpid gave it
  Clock::duration after_editor;
};

// Starts the viewer on alpha with "e" as its only key, waits until the editor
// has written the flag file, and kills it `delay` later (never when the delay
// is negative: then it runs to its end).
KilledRun RunAndKill(const std::string &directory, Clock::duration delay) {
  KilledRun run = {false, -1, {}};
  int keys[2];
  if (pipe(keys) != 0) return run;
  pid_t child = fork();
  if (child == 0) {
    dup2(keys[0], STDIN_FILENO);
    close(keys[0]);
    close(keys[1]);
    if (chdir(directory.c_str()) != 0) _exit(125);
    // What the viewer prints, to tell why when it ends before the editor.
    int printed = open("printed.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(printed, STDOUT_FILENO);
    execl(KOVEX_BINARY, KOVEX_BINARY, "-Talpha", "doc.txt", static_cast<char *>(nullptr));
    _exit(126);
  }
  close(keys[0]);
  // The end of the keys after "e": the viewer ends by itself after the edit.
  // A viewer that ended before its key is sent fails the write, not this
  // program (the viewer, forked already, keeps its own disposition).
  void (*before)(int) = signal(SIGPIPE, SIG_IGN);
  if (write(keys[1], "e", 1) != 1) ADD_FAILURE() << "key not sent";
  signal(SIGPIPE, before);
  close(keys[1]);
  const std::string flag = directory + "/edited.flag";
  // A loaded machine (or a sanitizer build) may take its time to start the
  // viewer and scan the document; a viewer that ends first says why.
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
  bool ended = false;
  while (!FileExists(flag) && Clock::now() < deadline) {
    if (waitpid(child, &run.status, WNOHANG) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  Clock::time_point edited = Clock::now();
  run.flagged = FileExists(flag);
  if (run.flagged && !ended && delay >= Clock::duration::zero()) {
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
  }
  if (!ended) {
    if (!run.flagged) kill(child, SIGKILL);
    waitpid(child, &run.status, 0);
  }
  run.after_editor = Clock::now() - edited;
  return run;
}

TEST(SpliceKill, NameAndBackupHoldWholeTextsWheneverTheProgramDies) {
  char pattern[] = "kill-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  auto path = [&](const char *name) { return directory + "/" + name; };

  // About 4 MB around a small topic, so that the copies, the sync
  // and the renames take long enough to be hit in their middle.
  std::string filler;
  for (int i = 0; i < 200; ++i) filler += "a line of filler text that makes the document large, " + std::to_string(i) + "\r\n";
  std::string before = "Title:Big book\r\nTopic:main\r\n";
  std::string after = "Topic:beta\r\n";
  while (before.size() < 2u << 20) before += filler;
  while (after.size() < 2u << 20) after += filler;
  before += "Topic:alpha\r\n";
  const std::string old_text = before + "alpha one\r\n" + after;
  const std::string new_text = before + "alpha one\r\nadded\r\n" + after;
  const std::string older_backup = "Title:Older\r\nTopic:main\r\nolder backup\r\n";
  WriteBytes(path("kovex.ini"), "Editor=sh edit.sh\r\n");
  WriteBytes(path("edit.sh"), "printf 'added\\n' >> \"$1\"\n: > edited.flag\n");

  auto reset = [&] {
    // A kill between the rewrite's two renames leaves the backup a second
    // name of the document: both are written anew as files of their own.
    unlink(path("doc.txt").c_str());
    unlink(path("doc.BAK").c_str());
    // Every round starts from the same files: an index file left by the
    // round before, stamped in the same clock tick as the text written here,
    // would be taken as current or not by chance.
    unlink(path("doc.IDX").c_str());
    WriteBytes(path("doc.txt"), old_text);
    WriteBytes(path("doc.BAK"), older_backup);
    unlink(path("edited.flag").c_str());
  };

  // One run to its end gives the span in which a kill can fall.
  reset();
  KilledRun whole = RunAndKill(directory, Clock::duration(-1));
  ASSERT_TRUE(whole.flagged) << "the viewer never reached the editor; its status " << whole.status
                             << ", it printed:\n" << ReadBytes(path("printed.log"));
  ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << whole.status;
  ASSERT_EQ(ReadBytes(path("doc.txt")), new_text);
  ASSERT_EQ(ReadBytes(path("doc.BAK")), old_text);

  std::mt19937 random(20261220);
  std::uniform_int_distribution<long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(whole.after_editor).count());
  int old_seen = 0, new_seen = 0;
  for (int round = 0; round < 20; ++round) {
    reset();
    long delay = moment(random);
    SCOPED_TRACE("killed " + std::to_string(delay) + " us after the editor");
    KilledRun run = RunAndKill(directory, std::chrono::microseconds(delay));
    ASSERT_TRUE(run.flagged) << "the viewer never reached the editor; its status " << run.status << ", it printed:\n"
                             << ReadBytes(path("printed.log"));
    std::string name = ReadBytes(path("doc.txt"));
    std::string backup = ReadBytes(path("doc.BAK"));
    bool whole_old = name == old_text, whole_new = name == new_text;
    EXPECT_TRUE(whole_old || whole_new) << name.size() << " bytes under the name";
    EXPECT_TRUE(backup == older_backup || backup == old_text) << backup.size() << " bytes under the backup name";
    if (whole_new) {
      EXPECT_EQ(backup, old_text);
    }
    old_seen += whole_old;
    new_seen += whole_new;
  }
  // How the kills fell, for the record: both kinds are expected.
  RecordProperty("old_texts", old_seen);
  RecordProperty("new_texts", new_seen);
  std::printf("killed with the old text under the name %d times, with the new %d times\n", old_seen, new_seen);
}

}  // namespace
