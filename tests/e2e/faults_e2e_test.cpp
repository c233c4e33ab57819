// Deaths the program can see, and the terminal after each: standard output
// into a pipe that closes (SIGPIPE), a file-size limit during -M (SIGXFSZ),
// and the signals of a fault inside the program. Before, SIGPIPE and SIGXFSZ
// killed the viewer and left the terminal raw.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "support/run_binary.h"
#include "support/test_files.h"
#include "terminal_keys.h"

namespace {

using keys::PAGE_DOWN;

#if defined(__SANITIZE_ADDRESS__)
const bool SANITIZER_REPORTS_FAULTS = true;
#else
const bool SANITIZER_REPORTS_FAULTS = false;
#endif

std::string LongDocument(int topics) {
  std::string bytes = "Title:Long\r\n";
  for (int i = 0; i < topics; ++i) {
    bytes += (i == 0 ? std::string("Topic:main") : "Topic:topic number " + std::to_string(i)) + "\r\n";
    for (int line = 0; line < 3; ++line) bytes += "line " + std::to_string(line) + " of topic " + std::to_string(i) + "\r\n";
  }
  return bytes;
}

struct FaultsE2e : E2eTest {};

// Standard output into `head -c 300` while the keys come from the terminal:
// the first write after head has gone fails with EPIPE, and the viewer ends
// with status 1 and the terminal's mode given back.
TEST_F(FaultsE2e, ClosedPipeOnStandardOutputEndsWithTheModeRestored) {
  WriteFile("doc.txt", LongDocument(5));
  StartShell("{ \"$KOVEX\" doc.txt; echo $? > status; } | head -c 300 >/dev/null; sleep 5");
  struct termios before, after;
  ASSERT_TRUE(PtyInitialMode(&pty, &before));
  for (int i = 0; i < 100 && ReadFile("status").empty(); ++i) {
    PtySend(&pty, PAGE_DOWN);
    usleep(50 * 1000);
  }
  EXPECT_EQ(ReadFile("status"), "1\n");
  ASSERT_TRUE(PtyMode(&pty, &after));
  EXPECT_TRUE(PtySameMode(before, after));
}

// -M under a file-size limit: the index's writes fail with EFBIG instead of
// SIGXFSZ ending the program; the old index file stays whole, the message
// names the file and the reason, the status is 1 and the mode is restored.
TEST_F(FaultsE2e, FileSizeLimitDuringTheIndexWriteEndsWithStatusOne) {
  WriteFile("doc.txt", LongDocument(2000));
  const std::string old_index = "Long\r\n      12:main\r\n";
  WriteFile("doc.IDX", old_index);
  AgeFile(Path("doc.txt"), 100);
  StartShell("ulimit -f 8; exec \"$KOVEX\" -M doc.txt");
  struct termios before, after;
  ASSERT_TRUE(PtyInitialMode(&pty, &before));
  WaitScreen("line 0 of topic 0");
  PtySend(&pty, "q");
  EXPECT_EQ(PtyWaitExit(&pty), 1);
  EXPECT_TRUE(Printed("doc.IDX: File too large")) << PtyDump(&pty);
  EXPECT_EQ(ReadFile("doc.IDX"), old_index);
  ASSERT_TRUE(PtyMode(&pty, &after));
  EXPECT_TRUE(PtySameMode(before, after));
  EXPECT_EQ(LeftoversOf("doc.IDX."), 0);

  // Without a terminal the same: the index stays, status 1.
  BinaryRun run = RunKovex(directory, {"-M", "doc.txt"}, "ulimit -f 8; exec");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile("doc.IDX"), old_index);
}

// A fault inside the program (here sent from outside while it waits for a
// key) gives the mode back and then takes its own action: the status names
// the signal.
TEST_F(FaultsE2e, FaultSignalsRestoreTheModeAndTakeTheirAction) {
  WriteFile("doc.txt", LongDocument(3));
  for (int signo : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(signo);
    Start({"doc.txt"});
    struct termios before, after;
    ASSERT_TRUE(PtyInitialMode(&pty, &before));
    WaitScreen("line 0 of topic 0");
    PtySignal(&pty, signo);
    int status = PtyWaitExit(&pty);
    if (SANITIZER_REPORTS_FAULTS) {
      // The sanitizer's report is the action that was there before; it ends
      // the program with a status of its own.
      EXPECT_TRUE(status == 128 + signo || status == 1) << status;
    } else {
      EXPECT_EQ(status, 128 + signo);
    }
    ASSERT_TRUE(PtyMode(&pty, &after));
    EXPECT_TRUE(PtySameMode(before, after));
  }
}

}  // namespace
