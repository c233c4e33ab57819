// Two splices of one document at once, and another program's save between
// the check and the renames: an edit is either in the document or kept in
// its work file with a message, never reported done and then lost.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

const std::string CHANGED = "変更が終了しました";          // the splice's own word that it is done
const std::string DOCUMENT_CHANGED = "ファイルが編集開始時から変更されているため";
const std::string UNDER_WAY = "他の編集が行われているため";

// A directory of its own, removed afterwards.
struct Scratch {
  std::string directory;
  Scratch() {
    char pattern[] = "edits-XXXXXX";
    if (mkdtemp(pattern) != nullptr) directory = pattern;
  }
  ~Scratch() {
    if (!directory.empty()) std::system(("rm -rf '" + directory + "'").c_str());
  }
  std::string Path(const std::string &name) const { return directory + "/" + name; }
  std::vector<std::string> Named(const std::string &prefix) const {
    std::vector<std::string> found;
    DIR *listing = opendir(directory.c_str());
    while (dirent *entry = readdir(listing))
      if (std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0) found.push_back(entry->d_name);
    closedir(listing);
    return found;
  }
};

// About 4 MB around the topics edited, so that a rewrite takes long enough
// for another to begin in its middle.
std::string LargeDocument() {
  std::string filler;
  for (int i = 0; i < 200; ++i) filler += "a line of filler text that makes the document large, " + std::to_string(i) + "\r\n";
  std::string text = "Title:Big book\r\nTopic:main\r\nmain one\r\nTopic:alpha\r\nalpha one\r\nTopic:middle\r\n";
  while (text.size() < 4u << 20) text += filler;
  return text + "Topic:omega\r\nomega one\r\n";
}

// Starts the viewer in the directory on the topic with "e" as its only key,
// its output into the log; TAG names it to the editor.
pid_t StartEdit(const Scratch &scratch, const std::string &topic, const std::string &tag) {
  int keys[2];
  if (pipe(keys) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    dup2(keys[0], STDIN_FILENO);
    close(keys[0]);
    close(keys[1]);
    if (chdir(scratch.directory.c_str()) != 0) _exit(125);
    int printed = open((tag + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(printed, STDOUT_FILENO);
    setenv("TAG", tag.c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(KOVEX_BINARY, KOVEX_BINARY, ("-T" + topic).c_str(), "doc.txt", static_cast<char *>(nullptr));
    _exit(126);
  }
  close(keys[0]);
  void (*before)(int) = signal(SIGPIPE, SIG_IGN);
  if (write(keys[1], "e", 1) != 1) ADD_FAILURE() << "key not sent";
  signal(SIGPIPE, before);
  close(keys[1]);
  return child;
}

int WaitEnd(pid_t child) {
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

TEST(TwoEdits, EachEditIsInTheDocumentOrKeptNeverReportedAndLost) {
  Scratch scratch;
  ASSERT_FALSE(scratch.directory.empty());
  const std::string text = LargeDocument();
  WriteBytes(scratch.Path("kovex.ini"), "Editor=sh edit.sh\r\n");
  // Each editor saves, then waits for the other, so that both viewers check
  // and rewrite the document at the same moment.
  WriteBytes(scratch.Path("edit.sh"),
             "printf 'edited by %s\\n' \"$TAG\" >> \"$1\"\n"
             ": > \"$TAG.ready\"\n"
             "while [ ! -e first.ready ] || [ ! -e last.ready ]; do sleep 0.005; done\n");
  int refused = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const std::string &name : scratch.Named("KV")) std::remove(scratch.Path(name).c_str());
    for (const char *name : {"doc.BAK", "doc.IDX", "first.ready", "last.ready"}) std::remove(scratch.Path(name).c_str());
    WriteBytes(scratch.Path("doc.txt"), text);
    pid_t first = StartEdit(scratch, "alpha", "first");
    pid_t last = StartEdit(scratch, "omega", "last");
    ASSERT_GT(first, 0);
    ASSERT_GT(last, 0);
    int first_status = WaitEnd(first), last_status = WaitEnd(last);
    EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << first_status;
    EXPECT_TRUE(WIFEXITED(last_status) && WEXITSTATUS(last_status) == 0) << last_status;

    const std::string document = ReadBytes(scratch.Path("doc.txt"));
    std::string work;  // every kept work file's text, together
    for (const std::string &name : scratch.Named("KVE")) work += ReadBytes(scratch.Path(name));
    for (const std::string tag : {"first", "last"}) {
      const std::string log = ReadBytes(scratch.Path(tag + ".log"));
      const std::string edit = "edited by " + tag;
      bool in_document = document.find(edit) != std::string::npos;
      if (log.find(CHANGED) != std::string::npos) {
        EXPECT_TRUE(in_document) << tag << " was told its edit is done, and it is not in the document";
      } else {
        ++refused;
        EXPECT_FALSE(in_document) << tag;
        EXPECT_NE(work.find(edit), std::string::npos) << tag << " was refused and its work file is gone";
        EXPECT_TRUE(log.find(UNDER_WAY) != std::string::npos || log.find(DOCUMENT_CHANGED) != std::string::npos)
            << tag << " says nothing of why";
      }
    }
    // Whatever happened, the document holds a whole text: the old one with
    // the edits that were reported done.
    EXPECT_EQ(document.compare(0, 27, text, 0, 27), 0);
    EXPECT_NE(document.find("Topic:omega\r\nomega one\r\n"), std::string::npos);
  }
  std::printf("%d of 12 edits refused and kept\n", refused);
}

// Until a file whose name begins with the prefix is made in the directory.
bool WaitForCreated(int watch, const std::string &prefix, int timeout_ms) {
  pollfd ready = {watch, POLLIN, 0};
  while (poll(&ready, 1, timeout_ms) == 1) {
    alignas(inotify_event) char events[4096];
    ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; got > 0 && at < got;) {
      const inotify_event *event = reinterpret_cast<const inotify_event *>(events + at);
      if (event->len > 0 && std::string(event->name).compare(0, prefix.size(), prefix) == 0) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

// The viewer is stopped as soon as it makes the first file of its rewrite
// (the checks are behind it, the copies and the renames still ahead), the
// document is changed as another program that takes no lock would change
// it, and the viewer continued.
TEST(TwoEdits, ChangeBetweenTheCheckAndTheRenameIsSeenAndTheEditKept) {
  const std::string text = LargeDocument();
  std::string other_text = text;  // "alpha one" changed in place, the size kept
  other_text.replace(other_text.find("alpha one"), 9, "ALPHA ONE");
  struct Way {
    const char *name;
    void (*change)(const std::string &path, const std::string &text);
  } ways[] = {
      {"written in place, same size", [](const std::string &path, const std::string &bytes) {
         int fd = open(path.c_str(), O_WRONLY);
         if (fd >= 0 && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE();
         if (fd >= 0) close(fd);
       }},
      {"appended to", [](const std::string &path, const std::string &) {
         int fd = open(path.c_str(), O_WRONLY | O_APPEND);
         if (fd >= 0 && write(fd, "more\r\n", 6) != 6) ADD_FAILURE();
         if (fd >= 0) close(fd);
       }},
      {"replaced by a rename", [](const std::string &path, const std::string &bytes) {
         WriteBytes(path + ".new", bytes);
         std::rename((path + ".new").c_str(), path.c_str());
       }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    // A stop that comes after the first rename tells nothing: tried again.
    bool stopped_in_time = false;
    for (int attempt = 0; attempt < 5 && !stopped_in_time; ++attempt) {
      Scratch scratch;
      ASSERT_FALSE(scratch.directory.empty());
      WriteBytes(scratch.Path("kovex.ini"), "Editor=sh edit.sh\r\n");
      WriteBytes(scratch.Path("edit.sh"), "printf 'edited by %s\\n' \"$TAG\" >> \"$1\"\n");
      WriteBytes(scratch.Path("doc.txt"), text);
      WriteBytes(scratch.Path("doc.BAK"), "older backup\r\n");
      int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, scratch.directory.c_str(), IN_CREATE), 0);
      pid_t viewer = StartEdit(scratch, "omega", "viewer");
      ASSERT_GT(viewer, 0);
      bool begun = WaitForCreated(watch, "KVB", 60000);
      if (begun) kill(viewer, SIGSTOP);
      close(watch);
      int status = -1;
      waitpid(viewer, &status, WUNTRACED);
      ASSERT_TRUE(begun && WIFSTOPPED(status)) << "the viewer never began its rewrite";
      stopped_in_time = ReadBytes(scratch.Path("doc.BAK")) == "older backup\r\n" &&
                        ReadBytes(scratch.Path("doc.txt")) == text;
      if (stopped_in_time) way.change(scratch.Path("doc.txt"), other_text);
      const std::string changed = ReadBytes(scratch.Path("doc.txt"));
      kill(viewer, SIGCONT);
      status = WaitEnd(viewer);
      if (!stopped_in_time) continue;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

      const std::string log = ReadBytes(scratch.Path("viewer.log"));
      EXPECT_EQ(log.find(CHANGED), std::string::npos) << "told done";
      EXPECT_NE(log.find(DOCUMENT_CHANGED), std::string::npos) << "not told why";
      EXPECT_EQ(ReadBytes(scratch.Path("doc.txt")), changed);  // the other program's save stands
      EXPECT_EQ(ReadBytes(scratch.Path("doc.BAK")), "older backup\r\n");
      std::vector<std::string> work = scratch.Named("KVE");
      ASSERT_EQ(work.size(), 1u);
      EXPECT_EQ(ReadBytes(scratch.Path(work[0])), "omega one\nedited by viewer\n");
      EXPECT_TRUE(scratch.Named("KVN").empty());
      EXPECT_TRUE(scratch.Named("KVB").empty());
    }
    EXPECT_TRUE(stopped_in_time) << "the viewer could not be stopped before its renames";
  }
}

}  // namespace
