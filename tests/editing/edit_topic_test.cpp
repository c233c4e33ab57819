// The external edit without a terminal: an "Editor" setting names a small
// shell script, EditTopic runs it on the work file, and the files left behind
// are checked byte for byte. Every failure of the splice is made real.
#include "editing/edit_topic.h"
#include "editing/kept_edits.h"
#include "editing/splice.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "document/document.h"
#include "document/text_format.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "platform/text_stream.h"
#include "settings/settings_store.h"
#include "viewer/status_lines.h"

#include "support/failing_reads.h"
#include "support/shift_jis.h"
#include "support/encodings.h"
#include "support/test_files.h"

namespace {

const char DOCUMENT[] =
    "Title:Edit book\r\n"
    "Topic:main\r\n"
    "main one\r\n"
    "main two\r\n"
    "Topic:alpha\r\n"
    "alpha one\r\n"
    "alpha two\r\n"
    "Topic:beta\r\n"
    "beta one\r\n";

// The same document with "added" appended to alpha.
const char ALPHA_APPENDED[] =
    "Title:Edit book\r\n"
    "Topic:main\r\n"
    "main one\r\n"
    "main two\r\n"
    "Topic:alpha\r\n"
    "alpha one\r\n"
    "alpha two\r\n"
    "added\r\n"
    "Topic:beta\r\n"
    "beta one\r\n";

// Names in the current directory that begin with the prefix.
std::vector<std::string> NamesStarting(const std::string &prefix) {
  std::vector<std::string> names;
  DIR *dir = opendir(".");
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  closedir(dir);
  return names;
}

// The edit's messages, as they must appear.
const std::string NOT_EDITED = Sjis("\nファイルが編集されていません。");
const std::string CHANGING = Sjis("\nファイルを変更します。");
const std::string MAKING_BACKUP = Sjis("\nバックアップを作成します。");
const std::string COPY_FIRST = Sjis("\n前半部分の複写中");
const std::string COPY_EDITED = Sjis("\r編集部分の複写中");
const std::string COPY_REST = Sjis("\r後半部分の複写中");
const std::string CHANGED = Sjis("\r変更が終了しました。");
const std::string DELETING_WORK = Sjis("\n編集一時ファイルを消去します。");
const std::string DELETING_WORK_BACKUP = Sjis("\n編集一時ファイルのバックアップファイルを消去します。");
const std::string REOPENING = Sjis("\nファイルを読み直します。");
const std::string NEW_INDEX = Sjis("\n新インデックスファイルの作成");
const std::string DOCUMENT_CHANGED = Sjis("\nファイルが編集開始時から変更されているため、書き換えを中止しました。");
const std::string DOCUMENT_UNREADABLE = Sjis("\nファイルを開けないか読めないため、書き換えを中止しました。");
const std::string COPY_UNREADABLE =
    Sjis("\n編集前に取っておいた写しを開けないか読めないため、書き換えを中止しました。");
const std::string NO_BACKUP = Sjis("\nバックアップを作成出来ませんでした。ファイルは変更されていません。");
const std::string COPY_FAILED_RESTORED = Sjis("\nファイルの複写にErrorが発生しました。元のファイルに戻しました。");
const std::string EDITOR_FAILED = Sjis("\nエディタが正常に終了しませんでした。");
std::string WorkKept(const std::string &name) {
  return Sjis("\n編集したファイルは[") + name + Sjis("]に残してあります。");
}

// Removes the screen reset's escape sequences, leaving the messages.
std::string Messages(const std::string &captured) {
  std::string out;
  for (size_t i = 0; i < captured.size(); ++i) {
    if (captured[i] == '\x1b') {
      ++i;
      if (i < captured.size() && captured[i] == '[') {
        while (i + 1 < captured.size() && !(captured[i + 1] >= 0x40 && captured[i + 1] <= 0x7E)) ++i;
        ++i;
      }
      continue;
    }
    out += captured[i];
  }
  return out;
}

class EditTopicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kovex-edit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    ResetSettings();
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    WriteBytes("doc.txt", DOCUMENT);
    WriteScript("append.sh", "printf 'added\\n' >> \"$1\"\n");
    WriteScript("leave.sh", "exit 0\n");
  }
  void TearDown() override {
    OutSetCapture(nullptr);
    ForgetKeptEdits();
    FreeSettings();
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    std::string remove = "rm -rf '" + directory_ + "'";
    ASSERT_EQ(system(remove.c_str()), 0);
  }
  void WriteScript(const std::string &name, const std::string &body) { WriteBytes(name, "#!/bin/sh\n" + body); }
  void UseEditor(const std::string &value) { AddSetting("Editor", value.c_str()); }

  // Opens doc.txt (with the index file name given), edits the topic and
  // returns what was printed; the new document stays in `reopened`.
  std::string Edit(const char *topic, const char *index_name = "doc.IDX") {
    Document *document = OpenDocument("doc.txt", index_name);
    EXPECT_NE(document, nullptr);
    std::string captured;
    OutSetCapture(&captured);
    reopened = EditTopic(document, topic, SerchIndex(DocumentIndex(document), topic));
    OutSetCapture(nullptr);
    return Messages(captured);
  }
  void TearDownDocument() {
    if (reopened != nullptr) CloseDocument(reopened);
    reopened = nullptr;
  }
  // A document far larger than a file-size limit of 16 KB, so that the first
  // copy of a splice fails part-way with a write error.
  static std::string BigDocument() {
    std::string big = "Title:Edit book\r\nTopic:main\r\n";
    for (int i = 0; i < 2000; ++i) big += "a line of the main topic, long enough to fill\r\n";
    return big + "Topic:alpha\r\nalpha one\r\nTopic:beta\r\nbeta one\r\n";
  }
  // Edits alpha of doc.txt under that limit (SIGXFSZ ignored, so a write
  // past it fails with an error) and returns what was printed.
  std::string EditUnderFileSizeLimit() {
    Document *document = OpenDocument("doc.txt", "none.IDX");
    EXPECT_NE(document, nullptr);
    if (document == nullptr) return "";
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 16384;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string captured;
    OutSetCapture(&captured);
    reopened = EditTopic(document, "alpha", SerchIndex(DocumentIndex(document), "alpha"));
    OutSetCapture(nullptr);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    return Messages(captured);
  }
  std::string WorkFileName() {
    std::vector<std::string> names = NamesStarting("KVE");
    return names.size() == 1 ? names[0] : std::string();
  }

  std::string directory_;
  std::string previous_;
  Document *reopened = nullptr;
};

TEST_F(EditTopicTest, AppendedLinesAreSplicedWithBackupAndRenewedIndex) {
  UseEditor("sh append.sh");
  Document *first = OpenDocument("doc.txt", "none.IDX");
  SaveIndexFile(first, "doc.IDX");
  CloseDocument(first);
  std::string printed = Edit("alpha");
  EXPECT_EQ(ReadBytes("doc.txt"), ALPHA_APPENDED);
  EXPECT_EQ(ReadBytes("doc.BAK"), DOCUMENT);
  EXPECT_EQ(ReadBytes("doc.IDX"),
            "Edit book\r\n"
            "      29:main\r\n"
            "      62:alpha\r\n"
            "     103:beta\r\n");
  EXPECT_EQ(printed, CHANGING + MAKING_BACKUP + COPY_FIRST + COPY_EDITED + COPY_REST + CHANGED +
                         DELETING_WORK + DELETING_WORK_BACKUP + REOPENING + NEW_INDEX + "\n");
  ASSERT_NE(reopened, nullptr);
  Topic *topic = FindTopic(reopened, "alpha");
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(Count(&topic->lines), 3);
  EXPECT_TRUE(NamesStarting("KVE").empty());
  EXPECT_TRUE(NamesStarting("KVO").empty());
  TearDownDocument();
}

TEST_F(EditTopicTest, WithoutAnIndexFileNoneIsCreated) {
  UseEditor("sh append.sh");
  std::string printed = Edit("alpha");
  EXPECT_EQ(ReadBytes("doc.txt"), ALPHA_APPENDED);
  EXPECT_FALSE(FileExists("doc.IDX"));
  EXPECT_EQ(printed.find(NEW_INDEX), std::string::npos);
  TearDownDocument();
}

TEST_F(EditTopicTest, LastAndFirstTopicsSpliceWithTheirNeighboursUnchanged) {
  UseEditor("sh append.sh");
  Edit("beta");
  EXPECT_EQ(ReadBytes("doc.txt"), std::string(DOCUMENT) + "added\r\n");
  TearDownDocument();
  Edit("main");
  std::string expected = DOCUMENT;
  expected.insert(std::string("Title:Edit book\r\nTopic:main\r\nmain one\r\nmain two\r\n").size(), "added\r\n");
  EXPECT_EQ(ReadBytes("doc.txt"), expected + "added\r\n");
  // The second edit's backup is the document as it was before that edit.
  EXPECT_EQ(ReadBytes("doc.BAK"), std::string(DOCUMENT) + "added\r\n");
  TearDownDocument();
}

// A topic is edited by its own place: the second of two topics of one name
// (reached by its offset, as the topic list and the search reach it) is the
// one that changes, not the first that a lookup by name gives.
TEST_F(EditTopicTest, SecondTopicOfANameIsEditedAsItself) {
  const std::string head = "Topic:main\r\nm\r\nTopic:alpha\r\nfirst\r\nTopic:alpha\r\n";
  WriteBytes("doc.txt", head + "second\r\nTopic:beta\r\nb\r\n");
  UseEditor("sh append.sh");
  Document *document = OpenDocument("doc.txt", "none.IDX");
  ASSERT_NE(document, nullptr);
  std::string captured;
  OutSetCapture(&captured);
  reopened = EditTopic(document, "alpha", static_cast<int64_t>(head.size()));
  OutSetCapture(nullptr);
  EXPECT_EQ(ReadBytes("doc.txt"), head + "second\r\nadded\r\nTopic:beta\r\nb\r\n");
  TearDownDocument();
}

// Only the topic changes: the text around it is copied byte for byte (line
// ends, lone CRs, a 0x1A and all after it), and the edited text takes the
// document's line ends and a final one.
struct SpliceBytesCase {
  const char *id;
  std::string before;  // the document up to alpha's text
  std::string alpha;   // alpha's text
  std::string after;   // from beta's marker line on
  std::string editor;  // the script's body
  std::string edited;  // alpha's text afterwards
};

TEST_F(EditTopicTest, OnlyTheTopicChangesAndTakesTheDocumentsLineEnds) {
  const std::string append = "printf 'added\\n' >> \"$1\"\n";
  const SpliceBytesCase cases[] = {
      {"line-feed document", "Topic:main\nm\nTopic:alpha\n", "a\n", "Topic:beta\nb", append, "a\nadded\n"},
      {"lone CRs outside the topic", "Topic:main\r\nm\rx\r\n\r\rTopic:alpha\r\n", "a\r\n", "Topic:beta\r\nb\rc\r\n",
       append, "a\r\nadded\r\n"},
      {"0x1A after the topic", "Topic:main\r\nm\r\nTopic:alpha\r\n", "a\r\n",
       std::string("Topic:beta\r\nb\r\n\x1A", 16) + "after the end\nTopic:hidden\r\n", append, "a\r\nadded\r\n"},
      {"work file without a final line end", "Topic:main\r\nm\r\nTopic:alpha\r\n", "a\r\n", "Topic:beta\r\nb\r\n",
       "printf 'replaced without final newline' > \"$1\"\n", "replaced without final newline\r\n"},
      {"same in a line-feed document", "Topic:main\nm\nTopic:alpha\n", "a\n", "Topic:beta\nb\n",
       "printf 'one\\r\\ntwo' > \"$1\"\n", "one\ntwo\n"},
      {"emptied topic", "Topic:main\r\nm\r\nTopic:alpha\r\n", "a\r\n", "Topic:beta\r\nb\r\n", ": > \"$1\"\n", ""},
      {"lone CR inside the edit stays", "Topic:main\r\nm\r\nTopic:alpha\r\n", "a\r\n", "Topic:beta\r\nb\r\n",
       "printf 'x\\ry\\n' > \"$1\"\n", "x\ry\r\n"},
      {"last topic", "Topic:main\r\nm\r\nTopic:alpha\r\n", "a\r\n", "", append, "a\r\nadded\r\n"},
  };
  for (const SpliceBytesCase &c : cases) {
    SCOPED_TRACE(c.id);
    FreeSettings();
    ResetSettings();
    unlink("doc.BAK");
    WriteBytes("doc.txt", c.before + c.alpha + c.after);
    WriteScript("edit.sh", c.editor);
    UseEditor("sh edit.sh");
    std::string printed = Edit("alpha");
    EXPECT_NE(printed.find(CHANGED), std::string::npos);
    EXPECT_EQ(ReadBytes("doc.txt"), c.before + c.edited + c.after);
    EXPECT_EQ(ReadBytes("doc.BAK"), c.before + c.alpha + c.after);
    EXPECT_TRUE(NamesStarting("KV").empty());
    TearDownDocument();
  }
}

TEST_F(EditTopicTest, EndOfFileByteInTheEditRefusesTheSpliceAndKeepsTheWorkFile) {
  WriteBytes("doc.BAK", "older backup");
  WriteScript("eof.sh", "printf 'kept\\032lost?\\n' >> \"$1\"\n");
  UseEditor("sh eof.sh");
  std::string printed = Edit("alpha");
  EXPECT_NE(printed.find(Sjis("\n編集したファイルにEOF文字(0x1A)があるため、書き換えを中止しました。")),
            std::string::npos);
  EXPECT_EQ(printed.find(CHANGED), std::string::npos);
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  EXPECT_EQ(ReadBytes("doc.BAK"), "older backup");
  std::string work = WorkFileName();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadBytes(work), std::string("alpha one\nalpha two\nkept\x1A", 25) + "lost?\n");
  EXPECT_NE(printed.find(WorkKept(work)), std::string::npos);
  EXPECT_TRUE(NamesStarting("KVN").empty());
  EXPECT_TRUE(NamesStarting("KVB").empty());
  TearDownDocument();
}

TEST_F(EditTopicTest, SaveWithoutAChangeOfContentIsNoEdit) {
  WriteBytes("doc.BAK", "older backup");
  WriteBytes("doc.IDX", "Edit book\r\n      29:main\r\n      62:alpha\r\n      96:beta\r\n");
  // The editor writes the same bytes again: the time changes, nothing else.
  WriteScript("resave.sh", "cp \"$1\" copy.tmp\nsleep 0.01\ncat copy.tmp > \"$1\"\nrm copy.tmp\n");
  UseEditor("sh resave.sh");
  std::string printed = Edit("alpha");
  EXPECT_EQ(printed, NOT_EDITED + DELETING_WORK + DELETING_WORK_BACKUP + REOPENING + "\n");
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  EXPECT_EQ(ReadBytes("doc.BAK"), "older backup");
  EXPECT_EQ(ReadBytes("doc.IDX"), "Edit book\r\n      29:main\r\n      62:alpha\r\n      96:beta\r\n");
  TearDownDocument();

  // A UTF-8 work file saved with a byte order mark, DOS line ends and no
  // newline at the end holds the same text: no edit either.
  WriteScript("habits.sh", "printf '\\357\\273\\277alpha one\\r\\nalpha two' > \"$1\"\n");
  FreeSettings();
  ResetSettings();
  UseEditor("sh habits.sh");
  AddSetting("EditEncoding", "utf-8");
  printed = Edit("alpha");
  EXPECT_EQ(printed, NOT_EDITED + DELETING_WORK + DELETING_WORK_BACKUP + REOPENING + "\n");
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  EXPECT_EQ(ReadBytes("doc.BAK"), "older backup");
  EXPECT_TRUE(NamesStarting("KV").empty());
  TearDownDocument();
}

// The rewritten document is the same file to its user: its mode, owner and
// group are kept, and a read-only one is not rewritten at all.
struct ModeCase {
  const char *id;
  mode_t mode;
  bool spliced;
};

TEST_F(EditTopicTest, ModeOwnerAndGroupAreKeptAndAReadOnlyDocumentIsRefused) {
  const ModeCase cases[] = {
      {"private", 0600, true},
      {"executable", 0755, true},
      {"group-writable with set-group-id", 02664, true},
      {"read-only for everyone", 0444, false},
      {"writable by the group only", 0464, false},
  };
  const std::string READ_ONLY = Sjis("\nファイルが書き込み禁止になっているため、書き換えを中止しました。");
  UseEditor("sh append.sh");
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(c.id);
    unlink("doc.BAK");
    WriteBytes("doc.txt", DOCUMENT);
    ASSERT_EQ(chown("doc.txt", 65534, 65534), 0);  // nobody, nogroup
    ASSERT_EQ(chmod("doc.txt", c.mode), 0);
    std::string printed = Edit("alpha");
    struct stat info;
    ASSERT_EQ(stat("doc.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    std::string work = WorkFileName();
    if (c.spliced) {
      EXPECT_EQ(ReadBytes("doc.txt"), ALPHA_APPENDED);
      ASSERT_EQ(stat("doc.BAK", &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.mode);  // a private text stays private in its backup
      EXPECT_TRUE(work.empty());
    } else {
      EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
      EXPECT_FALSE(FileExists("doc.BAK"));
      EXPECT_NE(printed.find(READ_ONLY + WorkKept(work)), std::string::npos);
      unlink(work.c_str());
    }
    TearDownDocument();
  }
}

TEST_F(EditTopicTest, SymbolicLinkStaysALinkAndItsTargetTakesTheEdit) {
  ASSERT_EQ(mkdir("real", 0755), 0);
  WriteBytes("real/book.txt", DOCUMENT);
  ASSERT_EQ(chmod("real/book.txt", 0640), 0);
  ASSERT_EQ(unlink("doc.txt"), 0);
  ASSERT_EQ(symlink("real/book.txt", "doc.txt"), 0);
  UseEditor("sh append.sh");
  Edit("alpha");
  struct stat info;
  ASSERT_EQ(lstat("doc.txt", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadBytes("real/book.txt"), ALPHA_APPENDED);
  ASSERT_EQ(stat("real/book.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The backup goes where the name the user gave says, as a file of its own.
  ASSERT_EQ(lstat("doc.BAK", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes("doc.BAK"), DOCUMENT);
  EXPECT_FALSE(FileExists("real/book.BAK"));
  ASSERT_NE(reopened, nullptr);
  Topic *topic = FindTopic(reopened, "alpha");
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(Count(&topic->lines), 3);
  TearDownDocument();
  DIR *dir = opendir("real");
  int entries = 0;
  while (readdir(dir) != nullptr) ++entries;
  closedir(dir);
  EXPECT_EQ(entries, 3);  // ".", ".." and the document: nothing left beside it
}

TEST_F(EditTopicTest, DocumentWithASecondNameIsRefused) {
  ASSERT_EQ(link("doc.txt", "other-name.txt"), 0);
  UseEditor("sh append.sh");
  std::string printed = Edit("alpha");
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  EXPECT_EQ(ReadBytes("other-name.txt"), DOCUMENT);
  EXPECT_TRUE(SameFile("doc.txt", "other-name.txt"));
  EXPECT_FALSE(FileExists("doc.BAK"));
  std::string work = WorkFileName();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadBytes(work), "alpha one\nalpha two\nadded\n");
  EXPECT_NE(printed.find(Sjis("\nファイルに別の名前(ハードリンク)があるため、書き換えを中止しました。") + WorkKept(work)),
            std::string::npos)
      << printed;
  TearDownDocument();
}

// A rewrite killed between its two renames leaves the backup as a second
// name of the document; the next edit is not refused for it, and leaves two
// files of their own.
TEST_F(EditTopicTest, BackupLeftAsASecondNameOfTheDocumentIsMended) {
  ASSERT_EQ(link("doc.txt", "doc.BAK"), 0);
  UseEditor("sh append.sh");
  std::string printed = Edit("alpha");
  EXPECT_NE(printed.find(CHANGED), std::string::npos);
  EXPECT_EQ(ReadBytes("doc.txt"), ALPHA_APPENDED);
  EXPECT_EQ(ReadBytes("doc.BAK"), DOCUMENT);
  EXPECT_FALSE(SameFile("doc.txt", "doc.BAK"));
  struct stat info;
  ASSERT_EQ(stat("doc.BAK", &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);
  EXPECT_TRUE(NamesStarting("KV").empty());
  TearDownDocument();
}

TEST_F(EditTopicTest, OlderBackupStaysWhenTheRewriteFails) {
  const std::string big = BigDocument();
  WriteBytes("doc.txt", big);
  WriteBytes("doc.BAK", "older backup");
  UseEditor("sh append.sh");
  EXPECT_NE(EditUnderFileSizeLimit().find(COPY_FAILED_RESTORED), std::string::npos);
  EXPECT_EQ(ReadBytes("doc.txt"), big);
  EXPECT_EQ(ReadBytes("doc.BAK"), "older backup");
  EXPECT_TRUE(NamesStarting("KVN").empty());
  EXPECT_TRUE(NamesStarting("KVB").empty());
  unlink(WorkFileName().c_str());
  TearDownDocument();
}

// A current directory that cannot take the work file (here one that is
// gone, which stops root as well) sends it to $TMPDIR, then /tmp; when no
// place takes it, the edit is not begun and the document stays open.
TEST_F(EditTopicTest, WorkFileGoesToTheTemporaryDirectoryWhenTheCurrentOneCannotTakeIt) {
  std::string document = directory_ + "/doc.txt";
  ASSERT_EQ(mkdir("temporary", 0700), 0);
  // A temporary directory whose name the shell would split or expand.
  const char *odd = "temp dir $HOME 'q' `x`";
  ASSERT_EQ(mkdir(odd, 0700), 0);
  ASSERT_EQ(mkdir("gone", 0700), 0);
  WriteScript("where.sh", "printf '%s' \"$1\" > " + directory_ + "/where.log\nprintf 'added\\n' >> \"$1\"\n");
  UseEditor("sh " + directory_ + "/where.sh");
  const char *temporary_places[] = {"temporary", odd, nullptr};
  for (const char *place : temporary_places) {
    SCOPED_TRACE(place ? place : "no TMPDIR");
    WriteBytes(document, DOCUMENT);
    unlink((directory_ + "/doc.BAK").c_str());
    if (place) setenv("TMPDIR", (directory_ + "/" + place).c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir((directory_ + "/gone").c_str()), 0);
    Document *opened = OpenDocument(document.c_str(), "none.IDX");
    ASSERT_NE(opened, nullptr);
    std::string captured;
    OutSetCapture(&captured);
    reopened = EditTopic(opened, "alpha", SerchIndex(DocumentIndex(opened), "alpha"));
    OutSetCapture(nullptr);
    ASSERT_EQ(chdir(directory_.c_str()), 0);
    ASSERT_EQ(mkdir("gone", 0700), 0);
    std::string where = ReadBytes("where.log");
    std::string expected_place = place ? directory_ + "/" + place + "/KVE" : "/tmp/KVE";
    EXPECT_EQ(where.compare(0, expected_place.size(), expected_place), 0) << where;
    EXPECT_FALSE(FileExists(where));
    EXPECT_EQ(ReadBytes(document), ALPHA_APPENDED);
    TearDownDocument();
  }
  unsetenv("TMPDIR");

  // Nowhere to go: a message, and the same document goes on.
  WriteBytes(document, DOCUMENT);
  setenv("TMPDIR", (directory_ + "/gone/none").c_str(), 1);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((directory_ + "/gone").c_str()), 0);
  Document *opened = OpenDocument(document.c_str(), "none.IDX");
  ASSERT_NE(opened, nullptr);
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  std::string captured;
  OutSetCapture(&captured);
  // Topic text is written into each place's file, so a zero file-size limit
  // makes every place fail, /tmp included.
  struct rlimit limit = old_limit;
  limit.rlim_cur = 0;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  Document *after = EditTopic(opened, "alpha", SerchIndex(DocumentIndex(opened), "alpha"));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  OutSetCapture(nullptr);
  ASSERT_EQ(chdir(directory_.c_str()), 0);
  EXPECT_EQ(after, opened);
  EXPECT_EQ(Messages(captured), Sjis("編集用ファイルの作成にErrorが発生しました。"));
  EXPECT_NE(FindTopic(after, "alpha"), nullptr);
  EXPECT_EQ(ReadBytes(document), DOCUMENT);
  unsetenv("TMPDIR");
  reopened = after;
  TearDownDocument();
}

TEST_F(EditTopicTest, EditorThatLeavesTheFileAloneChangesNothing) {
  WriteBytes("doc.BAK", "older backup");
  WriteBytes("doc.IDX", "Edit book\r\n      29:main\r\n      62:alpha\r\n      96:beta\r\n");
  UseEditor("sh leave.sh");
  std::string printed = Edit("alpha");
  EXPECT_EQ(printed, NOT_EDITED + DELETING_WORK + DELETING_WORK_BACKUP + REOPENING + "\n");
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  EXPECT_EQ(ReadBytes("doc.BAK"), "older backup");
  EXPECT_EQ(ReadBytes("doc.IDX"), "Edit book\r\n      29:main\r\n      62:alpha\r\n      96:beta\r\n");
  EXPECT_TRUE(NamesStarting("KVE").empty());
  ASSERT_NE(reopened, nullptr);
  EXPECT_NE(FindTopic(reopened, "alpha"), nullptr);
  TearDownDocument();
}

TEST_F(EditTopicTest, SameSizeEditIsSeenThroughTheFullStamp) {
  // Saved at once, within the same second and with the same size.
  WriteScript("swap.sh", "sed -i 's/alpha one/ALPHA ONE/' \"$1\"\n");
  UseEditor("sh swap.sh");
  Edit("alpha");
  std::string expected = DOCUMENT;
  expected.replace(expected.find("alpha one"), 9, "ALPHA ONE");
  EXPECT_EQ(ReadBytes("doc.txt"), expected);
  TearDownDocument();
}

TEST_F(EditTopicTest, CommandLineIsTheValueABlankAndTheWorkFile) {
  // A value well over 12 bytes, run whole; the work file comes last.
  WriteScript("record.sh", "printf '%s|' \"$#\" \"$@\" > args.log\nstat -c %a \"$2\" > mode.log\n");
  UseEditor("sh record.sh first-argument-of-a-long-editor-value");
  Edit("alpha");
  const std::string head = "2|first-argument-of-a-long-editor-value|";
  std::string args = ReadBytes("args.log");
  ASSERT_EQ(args.compare(0, head.size(), head), 0) << args;
  std::string work = args.substr(head.size());
  ASSERT_FALSE(work.empty());
  work.pop_back();
  EXPECT_EQ(work.compare(0, 3, "KVE"), 0);
  EXPECT_EQ(work.find('.'), std::string::npos);
  EXPECT_EQ(work.find('/'), std::string::npos);
  EXPECT_EQ(ReadBytes("mode.log"), "600\n");
  TearDownDocument();
}

struct EditorChoice {
  const char *id;
  const char *setting;  // null: no "Editor" setting
  const char *visual;
  const char *editor;
  const char *expected_log;  // what the chosen editor wrote, "" for none
};

TEST_F(EditTopicTest, EditorComesFromTheSettingThenVisualThenEditor) {
  WriteScript("who.sh", "printf '%s' \"$1\" > who.log\n");
  const EditorChoice cases[] = {
      {"setting wins", "sh who.sh setting", "sh who.sh visual", "sh who.sh editor", "setting"},
      {"visual next", nullptr, "sh who.sh visual", "sh who.sh editor", "visual"},
      {"editor last", nullptr, nullptr, "sh who.sh editor", "editor"},
      {"empty visual skipped", nullptr, "", "sh who.sh editor", "editor"},
      {"empty setting skipped", "", nullptr, "sh who.sh editor", "editor"},
  };
  for (const EditorChoice &choice : cases) {
    SCOPED_TRACE(choice.id);
    FreeSettings();
    ResetSettings();
    unlink("who.log");
    if (choice.setting) UseEditor(choice.setting);
    if (choice.visual) setenv("VISUAL", choice.visual, 1);
    else unsetenv("VISUAL");
    if (choice.editor) setenv("EDITOR", choice.editor, 1);
    else unsetenv("EDITOR");
    std::string printed = Edit("alpha");
    EXPECT_EQ(ReadBytes("who.log"), choice.expected_log);
    EXPECT_NE(printed.find(NOT_EDITED), std::string::npos);
    EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
    TearDownDocument();
  }
  unsetenv("VISUAL");
  unsetenv("EDITOR");
}

// With nothing naming an editor, the PATH decides: the built-in default
// first, then the host's usual editors in order; with none of them there
// the edit makes no file and the system line says how to name one.
TEST_F(EditTopicTest, EditorFallsBackToTheFirstUsualOneOnThePath) {
  const std::string path = directory_ + "/bin";
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  // The PATH comes back however the test ends.
  struct PathGuard {
    std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
    ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
  } guard;
  setenv("PATH", path.c_str(), 1);
  const struct {
    const char *present;  // the editors in the PATH's one directory
    const char *chosen;   // "" when none
  } cases[] = {
      {"Vz sensible-editor editor nano vi", "Vz"},
      {"sensible-editor editor nano vi", "sensible-editor"},
      {"editor nano vi", "editor"},
      {"nano vi", "nano"},
      {"vi", "vi"},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.present);
    std::vector<std::string> programs;
    std::istringstream names(c.present);
    std::string name;
    while (names >> name) {
      programs.push_back(path + "/" + name);
      WriteScript(programs.back(), "printf '" + name + "' > who.log\n");
      ASSERT_EQ(chmod(programs.back().c_str(), 0755), 0);
    }
    unlink("who.log");
    ReleaseSystemMessage();
    std::string printed = Edit("alpha");
    EXPECT_EQ(ReadBytes("who.log"), c.chosen);
    EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
    if (c.chosen[0] == '\0') {
      EXPECT_EQ(printed, "");
      EXPECT_TRUE(NamesStarting("KV").empty());
      EXPECT_TRUE(ReleaseSystemMessage());
    }
    TearDownDocument();
    for (const std::string &program : programs) unlink(program.c_str());
  }
}

// The work file is UTF-8 (LF ends) or the topic's own Shift-JIS bytes: by
// the setting when it names one of the two, else as the terminal takes text.
TEST_F(EditTopicTest, EditEncodingSettingElseTheTerminalDecidesTheWorkFile) {
  WriteScript("seen.sh", "cp \"$1\" seen.txt\n");
  const char *const UTF8 = "alpha one\nalpha two\n";
  const char *const SJIS = "alpha one\r\nalpha two\r\n";
  const struct {
    const char *setting;  // null: none
    const char *codeset;  // the terminal's
    const char *seen;
  } cases[] = {
      {nullptr, "UTF-8", UTF8},        {nullptr, "ANSI_X3.4-1968", UTF8}, {nullptr, "SJIS", SJIS},
      {"sjis", "UTF-8", SJIS},         {"SJIS", "UTF-8", SJIS},          {"utf-8", "Shift_JIS", UTF8},
      {"latin-1", "Shift_JIS", SJIS},  {"document", "UTF-8", SJIS},      {"Document", "EUC-JP", SJIS},
      {"utf8", "SJIS", UTF8},          {"locale", "UTF-8", UTF8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.setting != nullptr ? c.setting : "none") + " under " + c.codeset);
    FreeSettings();
    ResetSettings();
    UseEditor("sh seen.sh");
    if (c.setting != nullptr) AddSetting("EditEncoding", c.setting);
    OutUseCodeset(c.codeset);
    std::string printed = Edit("alpha");
    OutUseCodeset("UTF-8");
    EXPECT_EQ(ReadBytes("seen.txt"), c.seen);
    EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
    EXPECT_NE(printed.find(NOT_EDITED), std::string::npos);
    TearDownDocument();
  }
}

// The edit in each encoding: the editor gets UTF-8 from a UTF-8 terminal
// (a UTF-8 document's own bytes, unconverted), and the document gets the
// new line in its own encoding, every other byte as it was.
TEST_F(EditTopicTest, RoundTripInEachEncodingKeepsUntouchedLines) {
  const std::string document_text =
      "Title:料理\r\nTopic:main\r\n本文\r\nTopic:alpha\r\n天ぷら ｶﾅ\r\nalpha two\r\n揚げ物\r\nTopic:beta\r\nbeta one\r\n";
  const std::string edited_text =
      "Title:料理\r\nTopic:main\r\n本文\r\nTopic:alpha\r\n天ぷら ｶﾅ\r\n天丼\r\n揚げ物\r\nTopic:beta\r\nbeta one\r\n";
  // The editor replaces "alpha two" and leaves a copy of what it was given.
  WriteScript("swap.sh", "cp \"$1\" seen.txt\nsed 's/^alpha two/\xe5\xa4\xa9\xe4\xb8\xbc/' \"$1\" > \"$1.new\" && "
                         "cat \"$1.new\" > \"$1\" && rm \"$1.new\"\n");
  const struct {
    Encoding encoding;
    const char *setting;
    std::string seen;  // the work file the editor got
  } cases[] = {
      {ENC_SJIS, nullptr, "天ぷら ｶﾅ\nalpha two\n揚げ物\n"},
      {ENC_EUC_JP, nullptr, "天ぷら ｶﾅ\nalpha two\n揚げ物\n"},
      {ENC_EUC_JP, "utf-8", "天ぷら ｶﾅ\nalpha two\n揚げ物\n"},
      // A UTF-8 host's editor takes line feeds, as from the other encodings.
      {ENC_UTF8, nullptr, "天ぷら ｶﾅ\nalpha two\n揚げ物\n"},
      {ENC_UTF8, "document", "天ぷら ｶﾅ\r\nalpha two\r\n揚げ物\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(EncodingName(c.encoding)) + " " + (c.setting ? c.setting : "-"));
    FreeSettings();
    ResetSettings();
    UseEditor("sh swap.sh");
    if (c.setting != nullptr) AddSetting("EditEncoding", c.setting);
    std::string before = Encoded(c.encoding, document_text);
    WriteBytes("doc.txt", before);
    std::remove("doc.BAK");
    SetDocumentEncoding(c.encoding);
    OutUseCodeset("UTF-8");
    Edit("alpha");
    SetDocumentEncoding(ENC_SJIS);
    EXPECT_EQ(ReadBytes("seen.txt"), c.seen);
    EXPECT_EQ(ReadBytes("doc.txt"), Encoded(c.encoding, edited_text));
    EXPECT_EQ(ReadBytes("doc.BAK"), before);
    TearDownDocument();
  }
}

struct FailingEditor {
  const char *id;
  const char *script;
  bool keeps_work;  // the file changed: it is kept and named
};

TEST_F(EditTopicTest, EditorThatIsMissingFailsOrIsKilledIsNotSpliced) {
  const FailingEditor cases[] = {
      {"missing", "exec ./no-such-editor \"$1\"\n", false},
      {"fails untouched", "exit 3\n", false},
      {"fails after a change", "printf 'half\\n' >> \"$1\"\nexit 3\n", true},
      {"killed after a change", "printf 'half\\n' >> \"$1\"\nkill -9 $$\n", true},
  };
  for (const FailingEditor &editor : cases) {
    SCOPED_TRACE(editor.id);
    WriteScript("fail.sh", editor.script);
    FreeSettings();
    ResetSettings();
    UseEditor("sh fail.sh");
    std::string printed = Edit("alpha");
    EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
    EXPECT_FALSE(FileExists("doc.BAK"));
    EXPECT_EQ(printed.find(CHANGING), std::string::npos);
    // A file that was changed was edited: the message says the editor failed.
    EXPECT_EQ(printed.find(NOT_EDITED) != std::string::npos, !editor.keeps_work);
    std::string work = WorkFileName();
    if (editor.keeps_work) {
      ASSERT_FALSE(work.empty());
      EXPECT_EQ(ReadBytes(work), "alpha one\nalpha two\nhalf\n");
      EXPECT_NE(printed.find(EDITOR_FAILED + WorkKept(work)), std::string::npos);
      EXPECT_EQ(printed.find(DELETING_WORK), std::string::npos);
      unlink(work.c_str());
    } else {
      EXPECT_TRUE(work.empty());
      EXPECT_NE(printed.find(DELETING_WORK), std::string::npos);
    }
    TearDownDocument();
  }
}

TEST_F(EditTopicTest, FailedRenameLeavesTheDocumentAndKeepsTheEdit) {
  // Root ignores read-only modes, but no file can replace a directory.
  ASSERT_EQ(mkdir("doc.BAK", 0755), 0);
  WriteBytes("doc.IDX", "Edit book\r\n      29:main\r\n      62:alpha\r\n      96:beta\r\n");
  UseEditor("sh append.sh");
  std::string printed = Edit("alpha");
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  EXPECT_EQ(ReadBytes("doc.IDX"), "Edit book\r\n      29:main\r\n      62:alpha\r\n      96:beta\r\n");
  std::string work = WorkFileName();
  ASSERT_FALSE(work.empty());
  // The work file as the editor left it: UTF-8 with LF ends.
  EXPECT_EQ(ReadBytes(work), "alpha one\nalpha two\nadded\n");
  EXPECT_EQ(printed, CHANGING + MAKING_BACKUP + NO_BACKUP + WorkKept(work) + DELETING_WORK_BACKUP +
                         REOPENING + "\n");
  TearDownDocument();
}

TEST_F(EditTopicTest, CopyThatFailsPartWayPutsTheDocumentBack) {
  const std::string big = BigDocument();
  WriteBytes("doc.txt", big);
  WriteBytes("doc.IDX", "stale? no: kept as it was\r\n");
  UseEditor("sh append.sh");
  std::string printed = EditUnderFileSizeLimit();

  EXPECT_EQ(ReadBytes("doc.txt"), big);
  EXPECT_FALSE(FileExists("doc.BAK"));
  EXPECT_EQ(ReadBytes("doc.IDX"), "stale? no: kept as it was\r\n");
  std::string work = WorkFileName();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadBytes(work), "alpha one\nadded\n");
  EXPECT_EQ(printed, CHANGING + MAKING_BACKUP + COPY_FIRST + "Error doc.txt" + COPY_FAILED_RESTORED +
                         WorkKept(work) + DELETING_WORK_BACKUP + REOPENING + "\n");
  EXPECT_EQ(printed.find(CHANGED), std::string::npos);
  TearDownDocument();
}

// What the editor (or anyone) leaves under the work file's name is read
// only as a regular file of the user's own: a FIFO would hang the viewer,
// a link would splice its target's text in.
TEST_F(EditTopicTest, WorkFileReplacedByTheEditorIsKeptAndNotRead) {
  WriteBytes("secret.txt", "secret text\n");
  const struct {
    const char *id;
    const char *script;
    const std::string message;
    bool root_only;
  } cases[] = {
      {"FIFO", "rm \"$1\"\nmkfifo \"$1\"\n", Sjis("\n編集したファイルが通常のファイルでないため"), false},
      {"symbolic link", "rm \"$1\"\nln -s secret.txt \"$1\"\n",
       Sjis("\n編集したファイルがシンボリックリンクに置き換えられているため"), false},
      {"directory", "rm \"$1\"\nmkdir \"$1\"\n", Sjis("\n編集したファイルが通常のファイルでないため"), false},
      {"another user's file", "printf 'added\\n' >> \"$1\"\nchown nobody \"$1\"\n",
       Sjis("\n編集したファイルが他のユーザーのものであるため"), true},
  };
  for (const auto &c : cases) {
    if (c.root_only && geteuid() != 0) continue;
    for (const char *encoding : {"sjis", "utf-8"}) {
      SCOPED_TRACE(std::string(c.id) + ", " + encoding);
      FreeSettings();
      ResetSettings();
      WriteScript("swap.sh", c.script);
      UseEditor("sh swap.sh");
      AddSetting("EditEncoding", encoding);
      std::string printed = Edit("alpha");
      EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
      EXPECT_FALSE(FileExists("doc.BAK"));
      EXPECT_NE(printed.find(c.message), std::string::npos);
      EXPECT_EQ(printed.find(CHANGING), std::string::npos);
      std::string work = WorkFileName();
      ASSERT_FALSE(work.empty());
      EXPECT_NE(printed.find(WorkKept(work)), std::string::npos);  // kept where it stands, and named
      EXPECT_EQ(ReadBytes("secret.txt"), "secret text\n");
      EXPECT_TRUE(NamesStarting("KVO").empty());
      TearDownDocument();
      if (rmdir(work.c_str()) != 0) unlink(work.c_str());
    }
  }
}

// Another edit of the same document holds its lock (here another open of
// it in this process, which conflicts as another viewer's would): this one
// does not wait, keeps its work file and says why; once the lock is let go
// the next edit goes through.
TEST_F(EditTopicTest, EditOfADocumentThatAnotherEditHoldsIsKept) {
  UseEditor("sh append.sh");
  int other = open("doc.txt", O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  std::string printed = Edit("alpha");
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  EXPECT_FALSE(FileExists("doc.BAK"));
  EXPECT_NE(printed.find(Sjis("\n他の編集が行われているため、書き換えを中止しました。")), std::string::npos);
  std::string work = WorkFileName();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadBytes(work), "alpha one\nalpha two\nadded\n");
  EXPECT_NE(printed.find(WorkKept(work)), std::string::npos);
  TearDownDocument();
  unlink(work.c_str());

  close(other);
  printed = Edit("alpha");
  EXPECT_EQ(ReadBytes("doc.txt"), ALPHA_APPENDED);
  EXPECT_NE(printed.find(CHANGED), std::string::npos);
  TearDownDocument();
}

struct StaleCase {
  const char *id;
  const char *index_file;  // used for opening; the document stays DOCUMENT
};

TEST_F(EditTopicTest, StaleIndexNeverSplicesIntoTheWrongPlace) {
  const StaleCase cases[] = {
      // alpha's offset in the middle of a line
      {"mid-line", "Edit book\r\n      29:main\r\n      66:alpha\r\n      96:beta\r\n"},
      // at a line start that follows a text line, not a marker line
      {"after a text line", "Edit book\r\n      29:main\r\n      39:alpha\r\n      96:beta\r\n"},
      // at the start of the file
      {"zero", "Edit book\r\n      29:main\r\n       0:alpha\r\n      96:beta\r\n"},
      // at the marker line itself
      {"at the marker", "Edit book\r\n      29:main\r\n      49:alpha\r\n      96:beta\r\n"},
  };
  WriteScript("append.sh", "printf 'added\\n' >> \"$1\"\n");
  UseEditor("sh append.sh");
  // No marker line of the name ends at the offset the edit is given: the
  // editor never sees a text from there, and nothing is made.
  for (const StaleCase &stale : cases) {
    SCOPED_TRACE(stale.id);
    WriteBytes("stale.IDX", stale.index_file);
    ReleaseSystemMessage();
    std::string printed = Edit("alpha", "stale.IDX");
    EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
    EXPECT_FALSE(FileExists("doc.BAK"));
    EXPECT_TRUE(NamesStarting("KV").empty());
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(ReleaseSystemMessage());
    TearDownDocument();
  }
}

TEST_F(EditTopicTest, DocumentChangedWhileEditingIsNotSpliced) {
  // The editor also rewrites the document's topic text under its name.
  WriteScript("both.sh", "printf 'added\\n' >> \"$1\"\nsed -i 's/alpha two/alpha 2/' doc.txt\n");
  UseEditor("sh both.sh");
  std::string printed = Edit("alpha");
  std::string expected = DOCUMENT;
  expected.replace(expected.find("alpha two"), 9, "alpha 2");
  EXPECT_EQ(ReadBytes("doc.txt"), expected);
  EXPECT_FALSE(FileExists("doc.BAK"));
  EXPECT_NE(printed.find(DOCUMENT_CHANGED), std::string::npos);
  TearDownDocument();
}

TEST_F(EditTopicTest, DocumentReplacedSinceOpeningIsNotSpliced) {
  // The file under the name is another one than the open stream reads: a
  // line was added before the topic, so the offsets no longer fit it.
  WriteScript("both.sh",
              "printf 'added\\n' >> \"$1\"\nsed 's/^main one/main one\\nmain 1.5/' doc.txt > new.txt\n"
              "mv new.txt doc.txt\n");
  UseEditor("sh both.sh");
  std::string printed = Edit("alpha");
  EXPECT_EQ(ReadBytes("doc.txt").find("added"), std::string::npos);
  EXPECT_NE(printed.find(DOCUMENT_CHANGED), std::string::npos);
  TearDownDocument();
}

TEST_F(EditTopicTest, CopyKeptAsideThatIsGoneIsNamedAsTheReason) {
  // The editor saves its change and takes the copy the check compares with.
  WriteScript("take.sh", "printf 'added\\n' >> \"$1\"\nrm -f KVO*\n");
  UseEditor("sh take.sh");
  // A UTF-8 work file is converted back against that copy before any check.
  AddSetting("EditEncoding", "sjis");
  std::string printed = Edit("alpha");
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  EXPECT_FALSE(FileExists("doc.BAK"));
  std::string work = WorkFileName();
  ASSERT_FALSE(work.empty());
  EXPECT_NE(printed.find(COPY_UNREADABLE + WorkKept(work)), std::string::npos);
  EXPECT_EQ(printed.find(DOCUMENT_CHANGED), std::string::npos);
  unlink(work.c_str());
  TearDownDocument();
}

TEST_F(EditTopicTest, IndexGivenAtStartUpIsNeitherDeletedNorWritten) {
  Document *first = OpenDocument("doc.txt", "none.IDX");
  SaveIndexFile(first, "custom.IDX");
  CloseDocument(first);
  std::string custom = ReadBytes("custom.IDX");
  UseEditor("sh append.sh");
  Edit("alpha", "custom.IDX");
  EXPECT_EQ(ReadBytes("doc.txt"), ALPHA_APPENDED);
  EXPECT_EQ(ReadBytes("custom.IDX"), custom);
  EXPECT_FALSE(FileExists("doc.IDX"));
  TearDownDocument();
}

TEST_F(EditTopicTest, DocumentThatCannotBeOpenedAgainEndsWithStatusOne) {
  WriteScript("gone.sh", "rm doc.txt\n");
  UseEditor("sh gone.sh");
  Document *document = OpenDocument("doc.txt", "doc.IDX");
  ASSERT_NE(document, nullptr);
  // The edit closed it and gives none back: the driver ends the run, status 1
  // (run_end_test.cpp), with the open's reason.
  OpenFailure reopen{READ_OK, 0, false};
  EXPECT_EQ(EditTopic(document, "alpha", SerchIndex(DocumentIndex(document), "alpha"), &reopen), nullptr);
  EXPECT_EQ(reopen.read, READ_ERROR);
  EXPECT_EQ(reopen.host_error, ENOENT);
}

// CopyFileRange on its own: ranges of a CR LF file, and its failures.
struct RangeCase {
  const char *id;
  int32_t start;
  int32_t end;
  ReadResult result;
  const char *copied;
};

TEST(CopyFileRangeTest, CopiesWholeLinesUpToTheEndOffset) {
  char pattern[] = "/tmp/kovex-copy-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string source = dir + "/source";
  WriteBytes(source, "one\r\ntwo\r\nthree\r\nlast");
  const RangeCase cases[] = {
      {"whole file", 0, -1, READ_OK, "one\r\ntwo\r\nthree\r\nlast"},
      {"up to a line end", 0, 10, READ_OK, "one\r\ntwo\r\n"},
      {"middle lines", 5, 17, READ_OK, "two\r\nthree\r\n"},
      {"from the last line", 17, -1, READ_OK, "last"},
      {"at the end", 21, -1, READ_OK, ""},
      {"empty range", 5, 5, READ_OK, ""},
      {"end offset inside a line", 0, 7, READ_ERROR, "one\r\ntwo\r\n"},
      {"end offset past the file", 0, 40, READ_ERROR, "one\r\ntwo\r\nthree\r\nlast"},
  };
  for (const RangeCase &range : cases) {
    SCOPED_TRACE(range.id);
    std::string destination = dir + "/destination";
    unlink(destination.c_str());
    std::string captured;
    OutSetCapture(&captured);
    EXPECT_EQ(CopyFileRange(destination.c_str(), source.c_str(), range.start, range.end), range.result);
    OutSetCapture(nullptr);
    EXPECT_EQ(ReadBytes(destination), range.copied);
    EXPECT_EQ(captured, range.result == READ_OK ? "" : "Error " + source);
  }
  // Appends to what the destination holds.
  std::string destination = dir + "/destination";
  WriteBytes(destination, "before\r\n");
  EXPECT_EQ(CopyFileRange(destination.c_str(), source.c_str(), 0, 5), READ_OK);
  EXPECT_EQ(ReadBytes(destination), "before\r\none\r\n");

  std::string captured;
  OutSetCapture(&captured);
  // Without its line buffer nothing is done and nothing said: the caller ends the run.
  HeapFailFrom(1);
  EXPECT_EQ(CopyFileRange(destination.c_str(), source.c_str(), 0, -1), READ_NO_MEMORY);
  HeapFailNever();
  EXPECT_EQ(captured, "");
  EXPECT_EQ(ReadBytes(destination), "before\r\none\r\n");
  std::string missing = dir + "/missing";
  EXPECT_EQ(CopyFileRange(destination.c_str(), missing.c_str(), 0, -1), READ_ERROR);
  EXPECT_EQ(captured, "Error " + missing);
  captured.clear();
  EXPECT_EQ(CopyFileRange(dir.c_str(), source.c_str(), 0, -1), READ_ERROR);
  EXPECT_EQ(captured, "Error " + dir);
  captured.clear();
  EXPECT_EQ(CopyFileRange(destination.c_str(), UNREADABLE_FILE, 0, -1), READ_ERROR);  // opens, and its read fails
  EXPECT_EQ(captured, std::string("Error ") + UNREADABLE_FILE);
  OutSetCapture(nullptr);
  EXPECT_EQ(ReadBytes(destination), "before\r\none\r\n");
  std::string remove = "rm -rf '" + dir + "'";
  ASSERT_EQ(system(remove.c_str()), 0);
}

TEST(FileTimeTest, SecondsOfTheModificationTimeOrMinusOne) {
  char pattern[] = "/tmp/kovex-time-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string file = std::string(pattern) + "/f";
  EXPECT_EQ(FileTime(file.c_str()), -1);
  WriteBytes(file, "x");
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(FileTime(file.c_str()), static_cast<int32_t>(info.st_mtime));
  unlink(file.c_str());
  rmdir(pattern);
}

}  // namespace

namespace {

// The splice checks on their own: a document file against the text copied
// out of it, with the two offsets.
struct IntactCase {
  const char *id;
  const char *document;
  const char *copied_out;
  int32_t start;
  int32_t end;
  SpliceCheck found;
};

TEST(CheckSpliceRangeTest, OffsetsAndTextMustMatchTheDocument) {
  // "Topic:a\r\n" is 9 bytes, "x\r\n" and "y\r\n" 3 each.
  const IntactCase cases[] = {
      {"intact, next marker", "Topic:a\r\nx\r\ny\r\nTopic:b\r\nz\r\n", "x\r\ny\r\n", 9, 15, SPLICE_INTACT},
      {"intact, to the end", "Topic:a\r\nx\r\ny", "x\r\ny", 9, 13, SPLICE_INTACT},
      {"intact, empty topic", "Topic:a\r\n@b\r\n", "", 9, 9, SPLICE_INTACT},
      {"line-feed document", "Topic:a\nx\ny\nTopic:b\n", "x\r\ny\r\n", 8, 12, SPLICE_INTACT},
      {"start inside a line", "Topic:a\r\nx\r\ny\r\nTopic:b\r\n", "\r\ny\r\n", 10, 15, SPLICE_START_NOT_AFTER_MARKER},
      {"start after a text line", "Topic:a\r\nx\r\ny\r\nTopic:b\r\n", "y\r\n", 12, 15, SPLICE_START_NOT_AFTER_MARKER},
      {"start at zero", "x\r\nTopic:b\r\n", "x\r\n", 0, 3, SPLICE_BAD_OFFSETS},
      {"start past the end", "Topic:a\r\n", "", 20, 20, SPLICE_START_NOT_AFTER_MARKER},
      {"text differs", "Topic:a\r\nx\r\nY\r\nTopic:b\r\n", "x\r\ny\r\n", 9, 15, SPLICE_TEXT_DIFFERS},
      {"text longer in the document", "Topic:a\r\nx\r\ny\r\nw\r\nTopic:b\r\n", "x\r\ny\r\n", 9, 15, SPLICE_END_NOT_AT_MARKER},
      {"end offset elsewhere", "Topic:a\r\nx\r\ny\r\nTopic:b\r\n", "x\r\ny\r\n", 9, 14, SPLICE_TEXT_DIFFERS},
      {"end before start", "Topic:a\r\nx\r\n", "x\r\n", 9, 5, SPLICE_BAD_OFFSETS},
  };
  char pattern[] = "/tmp/kovex-intact-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string document = std::string(pattern) + "/doc";
  std::string copied = std::string(pattern) + "/copied";
  std::vector<char> line(LINE_BUFFER_SIZE), other(LINE_BUFFER_SIZE);
  for (const IntactCase &c : cases) {
    SCOPED_TRACE(c.id);
    WriteBytes(document, c.document);
    WriteBytes(copied, c.copied_out);
    EXPECT_EQ(CheckSpliceRange(document.c_str(), c.start, c.end, copied.c_str(), line.data(), other.data()),
              c.found);
  }
  EXPECT_EQ(CheckSpliceRange((document + "-missing").c_str(), 9, 15, copied.c_str(), line.data(), other.data()),
            SPLICE_DOCUMENT_UNREADABLE);
  EXPECT_EQ(CheckSpliceRange(document.c_str(), 9, 15, (copied + "-missing").c_str(), line.data(), other.data()),
            SPLICE_COPY_UNREADABLE);
  std::string remove = std::string("rm -rf '") + pattern + "'";
  ASSERT_EQ(system(remove.c_str()), 0);
}

// A read that fails after the first buffer of either file came in: the text
// agrees as far as it was read, and the rest that could not be read is no
// change of the document.
TEST(CheckSpliceRangeTest, ReadFailingPartWayIsToldAsThatFileUnreadable) {
  char pattern[] = "/tmp/kovex-partway-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string document_name = std::string(pattern) + "/doc";
  std::string copied_name = std::string(pattern) + "/copied";
  std::string topic;
  for (int i = 0; i < 30000; ++i) topic += "x\r\n";  // past the first buffer of a stream
  WriteBytes(document_name, "Topic:a\r\n" + topic + "Topic:b\r\n");
  WriteBytes(copied_name, topic);
  const int64_t start = 9, end = 9 + static_cast<int64_t>(topic.size());
  std::vector<char> line(LINE_BUFFER_SIZE), other(LINE_BUFFER_SIZE);
  EXPECT_EQ(CheckSpliceRange(document_name.c_str(), start, end, copied_name.c_str(), line.data(), other.data()),
            SPLICE_INTACT);
  for (bool document_fails : {true, false}) {
    SCOPED_TRACE(document_fails ? "document" : "copy");
    int document_fd = NextDescriptor();
    TextStream *document = StreamOpen(document_name.c_str(), "r");
    int copy_fd = NextDescriptor();
    TextStream *copy = StreamOpen(copied_name.c_str(), "r");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(copy, nullptr);
    TextStream *failing = document_fails ? document : copy;
    ASSERT_EQ(StreamNextLine(failing, line.data(), PIECE_LIMIT, false).status, READ_OK);  // its first buffer
    ASSERT_EQ(StreamSeek(failing, 0), 0);
    ASSERT_TRUE(FailReadsOn(document_fails ? document_fd : copy_fd));
    EXPECT_EQ(CheckSpliceStreams(document, copy, start, end, line.data(), other.data()),
              document_fails ? SPLICE_DOCUMENT_UNREADABLE : SPLICE_COPY_UNREADABLE);
    StreamClose(copy);
    StreamClose(document);
  }
  std::string remove = std::string("rm -rf '") + pattern + "'";
  ASSERT_EQ(system(remove.c_str()), 0);
}

TEST(SpliceCheckMessageTest, AFileThatCannotBeReadIsToldFromAChangedOne) {
  char pattern[] = "/tmp/kovex-unreadable-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string document = std::string(pattern) + "/doc";
  std::string copied = std::string(pattern) + "/copied";
  WriteBytes(document, "Topic:a\r\nx\r\nTopic:b\r\n");
  WriteBytes(copied, "x\r\n");
  std::string missing = std::string(pattern) + "/missing";
  struct Case {
    const char *id;
    std::string document;
    std::string copied;
    SpliceCheck found;
    const std::string &message;
  } cases[] = {
      {"document gone", missing, copied, SPLICE_DOCUMENT_UNREADABLE, DOCUMENT_UNREADABLE},
      {"document read fails", UNREADABLE_FILE, copied, SPLICE_DOCUMENT_UNREADABLE, DOCUMENT_UNREADABLE},
      {"copy gone", document, missing, SPLICE_COPY_UNREADABLE, COPY_UNREADABLE},
      {"copy read fails", document, UNREADABLE_FILE, SPLICE_COPY_UNREADABLE, COPY_UNREADABLE},
      {"both readable", document, copied, SPLICE_INTACT, std::string()},
  };
  std::vector<char> line(LINE_BUFFER_SIZE), other(LINE_BUFFER_SIZE);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    SpliceCheck found = CheckSpliceRange(c.document.c_str(), 9, 12, c.copied.c_str(), line.data(), other.data());
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(SpliceCheckMessage(found), c.message);
  }
  // The document's own checks see a name with no file under it the same way.
  EXPECT_EQ(CheckDocumentFile(missing.c_str(), (missing + ".BAK").c_str()), SPLICE_DOCUMENT_UNREADABLE);
  // Offsets that no longer fit keep the message that the document changed.
  WriteBytes(copied, "y\r\n");
  EXPECT_EQ(SpliceCheckMessage(CheckSpliceRange(document.c_str(), 9, 12, copied.c_str(), line.data(), other.data())),
            DOCUMENT_CHANGED);
  std::string remove = std::string("rm -rf '") + pattern + "'";
  ASSERT_EQ(system(remove.c_str()), 0);
}

}  // namespace

TEST_F(EditTopicTest, BuffersThatCannotBeHadLeaveTheDocumentAsItWas) {
  UseEditor("sh append.sh");
  Document *document = OpenDocument("doc.txt", "doc.IDX");
  ASSERT_NE(document, nullptr);
  // The pool and its buffers are the edit's first ten allocations.
  for (long n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    long live = HeapLiveBlocks();
    std::string captured;
    OutSetCapture(&captured);
    HeapFailAt(n);
    Document *result = EditTopic(document, "alpha", SerchIndex(DocumentIndex(document), "alpha"));
    HeapFailNever();
    OutSetCapture(nullptr);
    EXPECT_EQ(result, document);
    EXPECT_EQ(captured, "");
    EXPECT_EQ(HeapLiveBlocks(), live);
    EXPECT_TRUE(NamesStarting("KVE").empty());
  }
  EXPECT_EQ(ReadBytes("doc.txt"), DOCUMENT);
  reopened = document;
  TearDownDocument();
}

// A document named like its own backup or index file: the splice would delete
// it as the old backup, or delete the rewritten text as the old index file.
// No edit is begun, the editor does not run, and the document is as it was.
TEST_F(EditTopicTest, DocumentNamedLikeItsBackupOrIndexIsNotEdited) {
  const std::string NAME_IS_DOCUMENT =
      Sjis("\n編集に使うバックアップかインデックスのファイルが文書そのものなので、編集を中止しました。");
  UseEditor("sh append.sh");
  for (const char *name : {"book.BAK", "book.IDX", "BOOK.IDX"}) {
    WriteBytes(name, DOCUMENT);
    Document *document = OpenDocument(name, "none.IDX");
    ASSERT_NE(document, nullptr) << name;
    std::string captured;
    OutSetCapture(&captured);
    Document *after = EditTopic(document, "alpha", SerchIndex(DocumentIndex(document), "alpha"));
    OutSetCapture(nullptr);
    EXPECT_EQ(after, document) << name;
    EXPECT_EQ(Messages(captured), NAME_IS_DOCUMENT) << name;
    EXPECT_EQ(ReadBytes(name), DOCUMENT) << name;
    EXPECT_TRUE(NamesStarting("KVE").empty()) << name;
    CloseDocument(after);
    std::remove(name);
  }
}
