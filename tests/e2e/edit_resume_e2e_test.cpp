// What the edit tells the user and what it offers next time: a rewrite
// reports itself and its backup on the system line, and a refusal the user
// can mend in the work file is offered to be taken up again by the next
// edit of the topic, while a refusal whose text would overwrite another
// change never is.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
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

const char RESUME_QUESTION[] = "前回の編集の続きをしますか? [y/N]";
const char REWRITTEN[] = "書き換えました(バックアップ: doc.BAK)";
// Appends a character that Shift-JIS cannot hold: the splice is refused.
const char ADD_EURO[] = "printf 'price \\342\\202\\254\\n' >> \"$1\"\n";

struct EditResumeE2e : E2eTest {
  void SetUp() override {
    E2eTest::SetUp();
    WriteBytes(Path("doc.txt"), DOCUMENT);
    // The editor keeps what it was given in seen.txt, then runs the step
    // the test wrote for this edit.
    WriteBytes(Path("editor.sh"), "cp \"$1\" seen.txt\n. ./step.sh\n");
    WriteBytes(Path("kovex.ini"), "Editor=sh editor.sh\r\n");
    Start({"-Tbeta", "doc.txt"});
    WaitScreen("beta one");
  }
  void Step(const std::string &commands) { WriteBytes(Path("step.sh"), commands); }
  // An edit refused for the euro sign: its messages wait for a key.
  void RefuseWithEuro() {
    Step(ADD_EURO);
    Press("e", HOLD_PROMPT_UTF8);
    Press(" ", "beta one");
    ASSERT_NE(PtyRowText(&pty, 23).find("U+20AC"), std::string::npos) << PtyRowText(&pty, 23);
  }
  std::string WorkFile() {
    std::string found;
    DIR *dir = opendir(directory.c_str());
    while (dirent *entry = readdir(dir))
      if (std::string(entry->d_name).compare(0, 3, "KVE") == 0) found += entry->d_name;
    closedir(dir);
    return found;
  }
  size_t TimesPrinted(const std::string &text) const {
    size_t count = 0;
    for (size_t at = pty.output.find(text); at != std::string::npos; at = pty.output.find(text, at + 1)) ++count;
    return count;
  }
};

TEST_F(EditResumeE2e, RewriteIsReportedWithItsBackupUntilTheNextKey) {
  Step("printf 'added line\\n' >> \"$1\"\n");
  Press("e", REWRITTEN);
  EXPECT_EQ(PtyRowText(&pty, 23), REWRITTEN);
  EXPECT_EQ(PtyRowText(&pty, 2), "added line");
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), DOCUMENT);
  // A rewrite that went well is not held: the messages are on the normal
  // screen, and the viewer came back at once.
  EXPECT_FALSE(Printed(HOLD_PROMPT_UTF8));
  EXPECT_TRUE(Printed("\nファイルを読み直します。"));
  PressUntilRow(keys::DOWN, 23, SYSTEM_LINE_UTF8);
  EXPECT_EQ(Quit(), 0);
}

TEST_F(EditResumeE2e, RefusedEditTakenUpWithYesGoesInOnceMended) {
  RefuseWithEuro();
  std::string work = WorkFile();
  ASSERT_FALSE(work.empty());
  // The user mends the text in the editor this time.
  Step("sed -i 's/\\xe2\\x82\\xac/EUR/' \"$1\"\n");
  PressUntilRow("e", 23, RESUME_QUESTION);
  Press("y", REWRITTEN);
  EXPECT_EQ(ReadBytes(Path("seen.txt")), "beta one\nprice €\n");
  std::string expected = DOCUMENT;
  expected.insert(expected.find("Topic:gamma"), "price EUR\r\n");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), expected);
  EXPECT_EQ(ReadBytes(Path("doc.BAK")), DOCUMENT);
  EXPECT_EQ(PtyRowText(&pty, 2), "price EUR");
  EXPECT_TRUE(WorkFile().empty());
  EXPECT_EQ(Quit(), 0);
}

TEST_F(EditResumeE2e, RefusedEditTakenUpAndLeftAsItWasIsRefusedAndOfferedAgain) {
  RefuseWithEuro();
  std::string work = WorkFile();
  // The editor quits without saving: the kept text is still the edit.
  Step("");
  PressUntilRow("e", 23, RESUME_QUESTION);
  Press("y", HOLD_PROMPT_UTF8);
  Press(" ", "beta one");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), DOCUMENT);
  EXPECT_EQ(WorkFile(), work);
  PressUntilRow("e", 23, RESUME_QUESTION);
  EXPECT_EQ(TimesPrinted("U+20AC"), 4u);  // twice per refusal: the message and the system line
}

TEST_F(EditResumeE2e, DeclinedOfferStartsFromTheDocumentAndKeepsTheOldFile) {
  RefuseWithEuro();
  std::string work = WorkFile();
  ASSERT_FALSE(work.empty());
  Step("printf 'fresh line\\n' >> \"$1\"\n");
  PressUntilRow("e", 23, RESUME_QUESTION);
  Press("n", REWRITTEN);
  EXPECT_EQ(ReadBytes(Path("seen.txt")), "beta one\n");
  std::string expected = DOCUMENT;
  expected.insert(expected.find("Topic:gamma"), "fresh line\r\n");
  EXPECT_EQ(ReadBytes(Path("doc.txt")), expected);
  EXPECT_EQ(ReadBytes(Path(work)), "beta one\nprice €\n");
  // The last edit of the topic went in: nothing is offered any more.
  Step("");
  Press("e", "fresh line");
  EXPECT_TRUE(Printed("ファイルが編集されていません。"));
  EXPECT_EQ(TimesPrinted(RESUME_QUESTION), 1u);
}

struct NotOffered {
  const char *id;
  std::string first_step;                        // the first edit, which is refused
  std::function<void(EditResumeE2e *)> before;   // before the first edit
  std::function<void(EditResumeE2e *)> between;  // after it, before the second
};

// Each refusal leaves the work file named, and the next edit starts from the
// document at once: the document changed (the kept text would overwrite that
// change, even where the change was taken back since), another edit held it,
// or the topic or the kept file is no longer as the refusal left it.
TEST_F(EditResumeE2e, KeptFileThatWouldLoseAnotherChangeIsNeverOffered) {
  int lock = -1;
  auto put_back = [](EditResumeE2e *test) { WriteBytes(test->Path("doc.txt"), DOCUMENT); };
  const NotOffered cases[] = {
      {"document changed while editing", "printf 'added\\n' >> \"$1\"\nsed -i 's/^beta one/beta 1/' doc.txt\n",
       nullptr, put_back},
      {"another edit held the document", "printf 'added\\n' >> \"$1\"\n",
       [&lock](EditResumeE2e *test) {
         lock = open(test->Path("doc.txt").c_str(), O_RDONLY);
         ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
       },
       [&lock](EditResumeE2e *) { close(lock); }},
      {"topic changed after the refusal", ADD_EURO, nullptr,
       [](EditResumeE2e *test) {
         std::string changed = DOCUMENT;
         changed.replace(changed.find("beta one"), 8, "beta two");
         WriteBytes(test->Path("doc.txt"), changed);
       }},
      {"kept file changed after the refusal", ADD_EURO, nullptr,
       [](EditResumeE2e *test) {
         std::string work = test->WorkFile();
         WriteBytes(test->Path(work), ReadBytes(test->Path(work)) + "by hand\n");
       }},
  };
  for (const NotOffered &refusal : cases) {
    SCOPED_TRACE(refusal.id);
    WriteBytes(Path("doc.txt"), DOCUMENT);
    Start({"-Tbeta", "doc.txt"});
    WaitScreen("beta one");
    if (refusal.before) refusal.before(this);
    Step(refusal.first_step);
    Press("e", HOLD_PROMPT_UTF8);
    Press(" ", "beta");
    std::string work = WorkFile();
    ASSERT_FALSE(work.empty());
    EXPECT_TRUE(Printed("編集したファイルは[" + work + "]に残してあります。"));
    refusal.between(this);
    // The second edit's editor runs on a fresh copy and leaves it alone.
    Step("");
    Press("e", "beta");
    EXPECT_TRUE(Printed("ファイルが編集されていません。"));
    EXPECT_EQ(ReadBytes(Path("seen.txt")).find("added"), std::string::npos);
    EXPECT_EQ(ReadBytes(Path("seen.txt")).find("price"), std::string::npos);
    EXPECT_FALSE(Printed(RESUME_QUESTION));
    EXPECT_EQ(Quit(), 0);
    unlink(Path(work).c_str());
  }
}

}  // namespace
