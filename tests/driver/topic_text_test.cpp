// `kovex --text`: a topic's text for a pipe, as the window shows it, and
// nothing else on standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/run_command.h"
#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

struct TopicTextTest : ::testing::Test {
  void SetUp() override {
    WriteBytes("text_doc.txt", CrLf({"Title:Text", "Topic:main", "Welcome. See <Installation> or <the options:options>.",
                                     "Run <@dir:@dir /w> to list files. \\<x\\>", "Esc a\x1b[2Jb and a\ttab",
                                     Sjis("Topic:options"), Sjis("日本語の <戻る:main> です"), "@empty"}));
  }
  void TearDown() override {
    std::remove("text_doc.txt");
    std::remove("text_doc.IDX");
  }
  static CommandRun Text(const std::string &arguments, const char *locale = "C.UTF-8") {
    return RunCommand(std::string("LC_ALL=") + locale + " " + ShellQuote(KOVEX_BINARY) + " --text " + arguments +
                      " </dev/null");
  }
};

TEST_F(TopicTextTest, TopicsAreWrittenAsTheWindowShowsThem) {
  const struct {
    const char *id;
    std::string arguments;
    std::string output;
  } cases[] = {
      // Hotspots keep their brackets and lose their targets; escapes are
      // taken, tabs expanded, and a control byte is the screen's placeholder.
      {"main by default", "text_doc.txt",
       "Welcome. See <Installation> or <the options>.\n"
       "Run <@dir> to list files. <x>\n"
       "Esc a?[2Jb and a        tab\n"},
      {"named, after the document", "text_doc.txt -Toptions", "日本語の <戻る> です\n"},
      {"named in small letters, first", "-tOPTIONS text_doc.txt", "日本語の <戻る> です\n"},
      {"a topic without lines", "-Tempty text_doc.txt", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    CommandRun run = Text(c.arguments);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 0);
  }
  EXPECT_FALSE(FileExists("text_doc.IDX"));  // nothing is written beside the document
}

TEST_F(TopicTextTest, MissingTopicOrDocumentIsToldOnStandardError) {
  CommandRun missing = Text("-Tnone text_doc.txt");
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors,
            "トピック[none]が見つかりませんでした\n文書 text_doc.txt のトピックは 3 個です: main, options, empty\n"
            "-T名前 で最初のトピックを選べます。文書の検査は kovex --check text_doc.txt\n");
  EXPECT_EQ(missing.status, 1);

  CommandRun no_document = Text("no_such_text_doc.txt");
  EXPECT_EQ(no_document.output, "");
  EXPECT_EQ(no_document.errors, "ファイルをオープン出来ません: no_such_text_doc.txt: No such file or directory\n");
  EXPECT_EQ(no_document.status, 1);

  CommandRun two = Text("text_doc.txt other.txt");
  EXPECT_EQ(two.output, "");
  EXPECT_EQ(two.errors, "usage: kovex --text [-TNAME] DOCUMENT\n");
  EXPECT_EQ(two.status, 2);
}

}  // namespace
