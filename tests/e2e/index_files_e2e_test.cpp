// Index files as the user meets them: a document edited by hand after -M,
// two documents of one stem, an index that cannot be written, documents past
// 100 MB and past 2 GiB, and names no buffer may cut.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/run_binary.h"
#include "support/test_files.h"
#include "terminal_keys.h"

namespace {

using keys::ENTER;
using keys::NEXT_TOPIC;

struct IndexFilesE2e : E2eTest {
  BinaryRun Run(const std::vector<std::string> &arguments, const std::string &prefix = "exec") {
    return RunKovex(directory, arguments, prefix);
  }
};

const char BOOK[] =
    "Title:Book\r\n"
    "Topic:main\r\n"
    "main text <intro>\r\n"
    "Topic:intro\r\n"
    "intro text\r\n";

// The document edited by hand after -M wrote its index: topics would start
// mid-line with the old offsets. An index file older than the document is
// not read; one that is newer but does not match is found out at the first
// load. Either way the screen is right, the system line says so once, and -M
// writes an index that matches.
TEST_F(IndexFilesE2e, DocumentEditedAfterTheIndexWasWritten) {
  const struct {
    const char *id;
    const char *older;  // the file made older than the other
  } cases[] = {{"index file older", "doc.IDX"}, {"index file newer but wrong", "doc.txt"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    WriteFile("doc.txt", BOOK);
    std::remove(Path("doc.IDX").c_str());
    ASSERT_EQ(Run({"-M", "doc.txt"}).status, 0);
    ASSERT_TRUE(FileExists(Path("doc.IDX")));
    WriteFile("doc.txt", std::string("Title:Book\r\nA new first line, longer than before.\r\n") + (BOOK + 12));
    AgeFile(Path(c.older), 100);

    Start({"-M", "doc.txt"});
    WaitScreen("main text");
    EXPECT_EQ(PtyRowText(&pty, 1), "main text <intro>");  // not a line cut in the middle
    EXPECT_EQ(PtyRowText(&pty, 23), std::string(INDEX_RESCANNED_UTF8) + "  " + HELP_HINT_UTF8);
    Press(ENTER, "intro text");
    EXPECT_EQ(PtyRowText(&pty, 23), SYSTEM_LINE_UTF8);  // once
    EXPECT_EQ(Quit(), 0);

    // The index -M wrote is the document's: no notice on the next start.
    AgeFile(Path("doc.txt"), 200);
    Start({"doc.txt"});
    WaitScreen("main text");
    EXPECT_EQ(PtyRowText(&pty, 23), HELP_HINT_UTF8);
    Press(NEXT_TOPIC, "intro text");
    EXPECT_EQ(Quit(), 0);
  }
}

// notes.v1.txt and notes.v2.txt once shared notes.IDX, and one opened with
// the other's title and offsets.
TEST_F(IndexFilesE2e, TwoDocumentsOfOneStemKeepTheirOwnIndexFiles) {
  WriteFile("notes.v1.txt", "Title:First\r\nTopic:main\r\none\r\n");
  WriteFile("notes.v2.txt", "Title:Second version\r\nTopic:main\r\nlonger text of two\r\n");
  ASSERT_EQ(Run({"-M", "notes.v1.txt"}).status, 0);
  ASSERT_EQ(Run({"-M", "notes.v2.txt"}).status, 0);
  EXPECT_EQ(ReadFile("notes.v1.IDX"), "First\r\n      25:main\r\n");
  EXPECT_EQ(ReadFile("notes.v2.IDX"), "Second version\r\n      34:main\r\n");
  EXPECT_FALSE(FileExists(Path("notes.IDX")));
  Start({"notes.v1.txt"});
  WaitScreen("one");
  EXPECT_EQ(PtyRowText(&pty, 0).compare(0, 7, " First "), 0);
  EXPECT_EQ(Quit(), 0);
}

// -M that cannot write its index says so, with the name and the reason, and
// ends with status 1, leaving the old index file as it was.
TEST_F(IndexFilesE2e, IndexThatCannotBeWrittenEndsWithStatusOne) {
  WriteFile("doc.txt", BOOK);
  BinaryRun missing = Run({"-M", "-Ino_such_directory/doc.IDX", "doc.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("インデックスファイルを書き込めません: no_such_directory/doc.IDX: No such file or "
                                "directory\n"),
            std::string::npos)
      << missing.output;

  // A directory the user may not write to (as nobody, since root may write
  // anything): the old index stays whole and nothing is left beside it.
  ASSERT_EQ(mkdir(Path("shelf").c_str(), 0755), 0);
  WriteFile("shelf/doc.txt", BOOK);
  WriteFile("shelf/doc.IDX", "Book\r\n      24:main\r\n      56:intro\r\n");
  ASSERT_EQ(chmod(Path("").c_str(), 0755), 0);
  BinaryRun refused = Run({"-M", "shelf/doc.txt"}, "exec setpriv --reuid=nobody --regid=nogroup --clear-groups");
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("shelf/doc.IDX: Permission denied\n"), std::string::npos) << refused.output;
  EXPECT_EQ(ReadFile("shelf/doc.IDX"), "Book\r\n      24:main\r\n      56:intro\r\n");
}

// A sparse document with topics past 100 MB (offsets of nine digits and
// more) and past 2 GiB: -M writes them, and the next start reads them back
// and shows each topic. The holes cost no disk space.
TEST_F(IndexFilesE2e, TopicsPast2GiBAreWrittenAndReadBack) {
  const long long FAR_GAP = 2200LL * 1024 * 1024, MID_GAP = 150LL * 1024 * 1024;
  int fd = open(Path("big.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string head = "Title:Big\r\nTopic:main\r\n<mid> <far>\r\nHidden:gap1\r\n";
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(lseek(fd, MID_GAP, SEEK_CUR) >= 0, true);
  std::string mid = "\r\nTopic:mid\r\nmiddle text\r\nHidden:gap2\r\n";
  ASSERT_EQ(write(fd, mid.data(), mid.size()), static_cast<ssize_t>(mid.size()));
  off_t mid_offset = lseek(fd, 0, SEEK_CUR) - static_cast<off_t>(mid.size()) + 13;
  ASSERT_GE(lseek(fd, FAR_GAP, SEEK_CUR), 0);
  std::string far = "\r\nTopic:far\r\nfar text\r\n";
  ASSERT_EQ(write(fd, far.data(), far.size()), static_cast<ssize_t>(far.size()));
  off_t far_offset = lseek(fd, 0, SEEK_CUR) - static_cast<off_t>(far.size()) + 13;
  close(fd);

  BinaryRun made = Run({"-M", "-Tfar", "big.txt"});
  ASSERT_EQ(made.status, 0) << made.output;
  std::string index = ReadFile("big.IDX");
  EXPECT_NE(index.find(std::to_string(mid_offset) + ":mid\r\n"), std::string::npos) << index;
  EXPECT_NE(index.find(std::to_string(far_offset) + ":far\r\n"), std::string::npos) << index;
  ASSERT_GT(far_offset, 2147483647);

  AgeFile(Path("big.txt"), 100);
  Start({"big.txt"});
  WaitScreen("<mid> <far>");
  Press(ENTER, "middle text");
  EXPECT_EQ(PtyRowText(&pty, 23), SYSTEM_LINE_UTF8);  // the index was read, not replaced
  Start({"-Tfar", "big.txt"});
  WaitScreen("far text");
  EXPECT_EQ(Quit(), 0);
  std::remove(Path("big.txt").c_str());
}

// Names past 511 bytes were cut: a path of 512 bytes opened the document
// without its last byte, and a long topic name was looked up cut short. A
// path the host cannot take is refused before anything is opened.
TEST_F(IndexFilesE2e, LongPathsAndNamesAreNeverCut) {
  std::string deep = directory;
  while (deep.size() < 400) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  // A path of 512 bytes whose first 511 name another document.
  std::string base = deep + "/" + std::string(512 - deep.size() - 1 - 5, 'n');
  std::string path = base + ".txt2";
  ASSERT_EQ(path.size(), 512u);
  std::string long_topic(3000, 't');
  WriteBytes(path, "Topic:main\r\nthe long one\r\nTopic:" + long_topic + "\r\nlong topic text\r\n");
  WriteBytes(base + ".txt", "Topic:main\r\nthe short one\r\n");
  Start({path});
  WaitScreen("the long one");
  Press(NEXT_TOPIC, "long topic text");
  EXPECT_EQ(Quit(), 0);
  Start({"-T" + long_topic, "-M", path});
  WaitScreen("long topic text");
  EXPECT_EQ(Quit(), 0);
  EXPECT_NE(ReadBytes(base + ".IDX").find(":" + long_topic + "\r\n"), std::string::npos);
  AgeFile(path, 100);
  Start({"-T" + long_topic, path});  // now through the index file
  WaitScreen("long topic text");
  EXPECT_EQ(PtyRowText(&pty, 23), HELP_HINT_UTF8);
  EXPECT_EQ(Quit(), 0);

  BinaryRun too_long = Run({directory + "/" + std::string(5000, 'x') + ".txt"});
  EXPECT_EQ(too_long.status, 1);
  EXPECT_NE(too_long.output.find("ファイル名が長すぎます(最大4095バイト)\n"), std::string::npos) << too_long.output;
}

// An index file that points into a "Hidden:" line, after a marker word in
// the middle of it, showed the hidden text and its command as a topic that
// --check said does not exist. An offset counts only where the scan makes an
// entry, so the viewer finds no such topic either, by a link or by -T.
TEST_F(IndexFilesE2e, IndexOffsetIntoHiddenTextFindsNoTopic) {
  for (const char *marker : {"Topic:fake", "@fake"}) {
    SCOPED_TRACE(marker);
    const std::string hidden_line = std::string("Hidden:junk ") + marker + "\r\n";
    const std::string text = "Topic:main\r\nmain text <go:fake>\r\n" + hidden_line +
                             "secret <run it:@touch ran.flag>\r\n";
    WriteFile("doc.txt", text);
    WriteFile("doc.IDX", "\r\n      12:main\r\n" + std::to_string(33 + hidden_line.size()) + ":fake\r\n");
    AgeFile(Path("doc.txt"), 100);

    Start({"doc.txt"});
    WaitScreen("main text");
    SendAndSettle(ENTER);
    EXPECT_EQ(PtyRowText(&pty, 0).find("[fake]"), std::string::npos);
    EXPECT_EQ(PtyRowText(&pty, 1), "main text <go>");
    SendAndSettle(ENTER);  // the same hotspot again: still nothing hidden
    EXPECT_EQ(PtyRowText(&pty, 1), "main text <go>");
    EXPECT_EQ(Quit(), 0);
    EXPECT_FALSE(FileExists(Path("ran.flag")));

    WriteFile("doc.IDX", "\r\n      12:main\r\n" + std::to_string(33 + hidden_line.size()) + ":fake\r\n");
    BinaryRun by_name = Run({"-Tfake", "doc.txt"});
    EXPECT_EQ(by_name.status, 1);
    EXPECT_NE(by_name.output.find("トピック[fake]が見つかりませんでした"), std::string::npos) << by_name.output;
    BinaryRun check = Run({"--check", "doc.txt"});
    EXPECT_NE(check.output.find("doc.IDX:3: error: entry \"fake\" names no topic of the document"), std::string::npos)
        << check.output;
  }
}

// A line longer than a piece is read in pieces, and a marker word that
// starts a piece after the first starts a topic (carriage returns before it,
// which the reading drops, do not count); its offset in an index file is
// taken without a rescan. One byte earlier, inside the piece, it is no topic.
TEST_F(IndexFilesE2e, MarkerAtAPieceOfALongLineIsFoundThroughTheIndexFile) {
  const std::string piece(4094, 'x');
  const struct {
    const char *id;
    std::string line;
    bool topic;
  } cases[] = {
      {"at the second piece", piece + "Topic:real\r\n", true},
      {"after a carriage return", piece + "\r\rTopic:real\r\n", true},
      {"inside the first piece", piece.substr(1) + "Topic:real\r\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    const std::string head = "Topic:main\r\nmain text <real>\r\n";
    WriteFile("doc.txt", head + c.line + "real text\r\n");
    std::remove(Path("doc.IDX").c_str());
    ASSERT_EQ(Run({"-M", "doc.txt"}).status, 0);
    std::string index = ReadFile("doc.IDX");
    EXPECT_EQ(index.find(":real\r\n") != std::string::npos, c.topic) << index;
    if (!c.topic) WriteFile("doc.IDX", index + std::to_string(head.size() + c.line.size()) + ":real\r\n");
    AgeFile(Path("doc.txt"), 100);
    BinaryRun check = Run({"--check", "doc.txt"});
    if (c.topic) {
      // The long line is an error of its own; the index file is the document's.
      EXPECT_EQ(check.output.find("doc.IDX"), std::string::npos) << check.output;
      Start({"-Treal", "doc.txt"});
      WaitScreen("real text");
      EXPECT_EQ(PtyRowText(&pty, 23), HELP_HINT_UTF8);  // the index file was taken as it is: no notice
      EXPECT_EQ(Quit(), 0);
    } else {
      EXPECT_NE(check.output.find("entry \"real\" names no topic"), std::string::npos) << check.output;
      BinaryRun by_name = Run({"-Treal", "doc.txt"});
      EXPECT_EQ(by_name.status, 1);
      EXPECT_NE(by_name.output.find("トピック[real]が見つかりませんでした"), std::string::npos) << by_name.output;
    }
  }
}

// An index file given with -I whose entry names another topic than the
// document has at its offset ended with a read error; the default index file
// got a rescan. Both get the rescan and its notice now; a name the document
// does not have is a missing topic, and the file is rewritten only with -M.
TEST_F(IndexFilesE2e, IndexFileThatDoesNotMatchIsScannedAlikeGivenOrNot) {
  const std::string swapped = "Book\r\n      56:main\r\n      24:intro\r\n";
  const std::string no_main = "Book\r\n      24:main\r\n      56:intro\r\n";
  const struct {
    const char *id;
    std::vector<std::string> options;
    const char *index_file;
  } cases[] = {
      {"given with -I", {"-Igiven.idx"}, "given.idx"},
      {"the default", {}, "doc.IDX"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    std::remove(Path("doc.IDX").c_str());
    WriteFile("doc.txt", BOOK);
    WriteFile(c.index_file, swapped);
    AgeFile(Path("doc.txt"), 100);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("doc.txt");
    Start(arguments);
    WaitScreen("main text");
    EXPECT_EQ(PtyRowText(&pty, 23), std::string(INDEX_RESCANNED_UTF8) + "  " + HELP_HINT_UTF8);
    Press(ENTER, "intro text");
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(ReadFile(c.index_file), swapped);  // not rewritten without -M
    arguments.insert(arguments.begin(), "-M");
    Start(arguments);
    WaitScreen("main text");
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(ReadFile(c.index_file), "Book\r\n      24:main\r\n      56:intro\r\n");

    // The document has no main: the index said it had.
    WriteFile("doc.txt", "Title:Book\r\nTopic:home\r\nmain text <intro>\r\nTopic:intro\r\nintro text\r\n");
    WriteFile(c.index_file, no_main);
    AgeFile(Path("doc.txt"), 100);
    BinaryRun run = Run(c.options.empty() ? std::vector<std::string>{"doc.txt"}
                                          : std::vector<std::string>{c.options[0], "doc.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(std::string(INDEX_RESCANNED_UTF8) + "\nトピック[main]が見つかりませんでした"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("読み込み中にエラー"), std::string::npos) << run.output;
  }
}

// A document cut short while it is open: its topics past the new end are
// missing, not shown empty, and -M writes the index of what is left.
TEST_F(IndexFilesE2e, DocumentCutShortWhileOpenHasNoTopicsPastItsEnd) {
  WriteFile("doc.txt", std::string(BOOK) + "Topic:far\r\nfar text\r\n");
  Start({"-M", "doc.txt"});
  WaitScreen("main text");
  ASSERT_EQ(truncate(Path("doc.txt").c_str(), 43), 0);  // main alone is left
  SendAndSettle(NEXT_TOPIC);
  EXPECT_NE(PtyRowText(&pty, 0).find("[main]"), std::string::npos) << PtyRowText(&pty, 0);
  EXPECT_EQ(PtyRowText(&pty, 1), "main text <intro>");
  SendAndSettle(ENTER);
  EXPECT_NE(PtyRowText(&pty, 0).find("[main]"), std::string::npos) << PtyRowText(&pty, 0);
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(ReadFile("doc.IDX"), "Book\r\n      24:main\r\n");
}

}  // namespace
