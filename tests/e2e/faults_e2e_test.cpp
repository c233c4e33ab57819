// Deaths the program can see, and the terminal after each: standard output
// into a pipe that closes (SIGPIPE) or on a terminal that goes away (EIO), a
// file-size limit during -M (SIGXFSZ), and the signals of a fault inside the
// program. Before, SIGPIPE and SIGXFSZ killed the viewer and left the
// terminal raw.
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <pty.h>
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

// Standard output on a terminal that goes away while the viewer draws (its
// window closed: the far end of its pseudo-terminal shut) fails with EIO,
// which ends the viewer as a closed pipe does: status 1, the reason on
// standard error, the mode of the terminal the keys come from given back.
// That terminal stays the viewer's controlling one, so no SIGHUP comes
// first to end it another way.
TEST_F(FaultsE2e, OutputTerminalThatGoesAwayEndsWithTheModeRestored) {
  WriteFile("doc.txt", LongDocument(5));
  int output_master = -1, output_slave = -1;
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&output_master, &output_slave, nullptr, nullptr, &size), 0);
  std::string output_name = ttyname(output_slave);
  // Held open until the viewer has drawn, so that reads of the far end wait
  // for its output instead of failing while no one has the terminal open.
  StartShell("exec \"$KOVEX\" doc.txt > " + output_name);
  struct termios before, after;
  ASSERT_TRUE(PtyInitialMode(&pty, &before));
  std::string drawn;
  for (int waited = 0; waited < 5000 && drawn.find("line 2 of topic 0") == std::string::npos; waited += 20) {
    struct pollfd ready {output_master, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) continue;
    char bytes[4096];
    ssize_t got = read(output_master, bytes, sizeof bytes);
    if (got > 0) drawn.append(bytes, static_cast<size_t>(got));
  }
  close(output_slave);
  ASSERT_NE(drawn.find("line 2 of topic 0"), std::string::npos) << drawn;
  EXPECT_LT(pty.status, 0);
  struct termios during;
  ASSERT_TRUE(PtyMode(&pty, &during));
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);  // raw, to be given back
  close(output_master);
  PtySend(&pty, PAGE_DOWN);
  EXPECT_EQ(PtyWaitExit(&pty), 1);
  EXPECT_TRUE(Printed("kovex: standard output: Input/output error")) << pty.output;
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
