// The first screen of a document without an index file comes as soon as
// its topic is found, before the rest of the document is read; the keys
// typed meanwhile are carried out once the rest is read, on the whole index,
// and the title line takes the title that a later "Title:" line gives. The
// program's reads are slowed from outside it (strace delays each one), so
// that the rest takes seconds and no test races a scan of milliseconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "e2e_fixture.h"
#include "terminal_keys.h"

#include "support/test_files.h"

namespace {

// strace is there and may trace a child here (a container may forbid ptrace).
bool ReadsCanBeSlowed() {
  return std::system("strace -f -o /dev/null -e trace=read -e inject=read:delay_enter=1:when=1+ true "
                     ">/dev/null 2>&1") == 0;
}

// About a megabyte after the first topic: sixteen reads of the stream.
std::string ManualAfterMain(const std::string &first_title) {
  std::string document = "Title:" + first_title + "\r\nTopic:main\r\nmain text <t1>\r\n";
  for (int topic = 1; topic < 20000; ++topic)
    document += "Topic:t" + std::to_string(topic) + "\r\ntext of a topic in the middle of the manual\r\n";
  return document;
}

struct FirstScreenE2e : E2eTest {
  std::string Row(int row) const { return PtyRowText(&pty, row); }
  // The program traced by strace with its arguments; the leak check of a
  // sanitizer build cannot run under a tracer and would end the run with 1.
  void StartTraced(const std::string &strace_options) {
    StartShell("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec strace -f " + strace_options +
               " \"$KOVEX\" doc.txt");
  }
};

TEST_F(FirstScreenE2e, KeysTypedBeforeTheRestIsReadSeeTheWholeIndexAndTheLaterTitle) {
  if (!ReadsCanBeSlowed()) GTEST_SKIP() << "strace cannot trace a program here";
  // Each read of the rest held back a fifth of a second.
  std::string document = ManualAfterMain("First") + "Title:Later\r\nTopic:zlast\r\nthe last topic's text\r\n";
  WriteBytes(Path("doc.txt"), document);
  StartTraced("-o /dev/null -e trace=read -e inject=read:delay_enter=200000:when=6+");
  WaitScreen("main text", 30000);
  // The title of the part read so far: the rest is still to come.
  EXPECT_EQ(Row(0).find("Later"), std::string::npos) << PtyDump(&pty);
  EXPECT_NE(Row(0).find("First"), std::string::npos) << PtyDump(&pty);
  // A topic past the part read, by name, typed at once.
  PtySend(&pty, "gzlast" + std::string(keys::ENTER));
  WaitScreen("the last topic's text", 60000);
  EXPECT_NE(Row(0).find("Later"), std::string::npos) << PtyDump(&pty);
  EXPECT_NE(Row(0).find(":[zlast]"), std::string::npos) << PtyDump(&pty);
  // The next topic after the first is the second, not the last of a part.
  PtySend(&pty, "\t");
  WaitScreen("main text", 30000);
  PtySend(&pty, keys::NEXT_TOPIC);
  WaitScreen(":[t1]", 30000);
  EXPECT_EQ(Quit(30000), 0);
}

// The rest of the document cannot be read once the first screen is drawn:
// the run ends as it ends for a document that cannot be read at all, with
// the same message and status. The read that fails is the first one after
// the first screen's write, counted in a run traced in full beforehand.
TEST_F(FirstScreenE2e, ReadErrorAfterTheFirstScreenEndsAsAnUnreadableDocument) {
  if (!ReadsCanBeSlowed()) GTEST_SKIP() << "strace cannot trace a program here";
  WriteBytes(Path("doc.txt"), ManualAfterMain("Manual"));
  StartTraced("-s 100000 -e trace=read,write -o trace.log");
  WaitScreen("main text", 30000);
  ASSERT_EQ(Quit(30000), 0);
  std::istringstream trace(ReadFile("trace.log"));
  const std::regex read_call("^[0-9]+ +read\\(");
  long reads = 0, first_after_screen = 0;
  for (std::string line; first_after_screen == 0 && std::getline(trace, line);) {
    if (std::regex_search(line, read_call)) ++reads;
    else if (line.find(" write(") != std::string::npos && line.find("main text") != std::string::npos)
      first_after_screen = reads + 1;
  }
  ASSERT_GT(first_after_screen, 0) << "no write of the first screen in the trace";
  StartTraced("-o /dev/null -e trace=read -e inject=read:error=EIO:when=" + std::to_string(first_after_screen) + "+");
  EXPECT_EQ(PtyWaitExit(&pty, 30000), 1) << PtyDump(&pty);
  EXPECT_TRUE(Printed("main text")) << pty.output;
  EXPECT_TRUE(Printed("ファイルをオープン出来ません")) << pty.output;
}

}  // namespace
