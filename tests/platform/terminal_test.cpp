#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/lifecycle.h"

// A terminating signal that comes while the document is rewritten waits for
// the rewrite: it ends the program only once it is let through, with the
// signal's own status.
TEST(TermSignals, HeldSignalTakesEffectWhenReleased) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    EXPECT_EXIT(
        {
          TermRaw();  // installs the handlers the viewer runs with
          HoldTerminatingSignals();
          raise(signo);
          std::fputs("still here after the signal", stderr);
          std::fflush(stderr);
          ReleaseTerminatingSignals();
          _exit(0);
        },
        ::testing::KilledBySignal(signo), "still here after the signal")
        << signo;
  }
}

// Without a terminal to ask (the tests' standard output is none), the size
// comes from LINES and COLUMNS, each on its own, else 24 x 80; a value that
// is no whole positive number counts as none, and a huge one is bounded.
TEST(TermSize, FromTheEnvironmentWhenTheTerminalCannotTell) {
  int rows, columns;
  if (TermWindowSize(&rows, &columns)) GTEST_SKIP() << "standard output is a terminal";
  struct Case {
    const char *lines, *columns;
    int rows, cols;
  } cases[] = {
      {nullptr, nullptr, 24, 80}, {"30", "100", 30, 100}, {"50", nullptr, 50, 80}, {nullptr, "132", 24, 132},
      {"abc", "0", 24, 80},       {"-5", "12x", 24, 80},  {"99999999999", "7", TERM_SIZE_LIMIT, 7},
  };
  for (const Case &c : cases) {
    if (c.lines != nullptr) setenv("LINES", c.lines, 1);
    else unsetenv("LINES");
    if (c.columns != nullptr) setenv("COLUMNS", c.columns, 1);
    else unsetenv("COLUMNS");
    TermTakeWindowSize();
    EXPECT_EQ(TermRows(), c.rows) << (c.lines ? c.lines : "-") << " " << (c.columns ? c.columns : "-");
    EXPECT_EQ(TermColumns(), c.cols) << (c.lines ? c.lines : "-") << " " << (c.columns ? c.columns : "-");
  }
  unsetenv("LINES");
  unsetenv("COLUMNS");
  TermSetSize(24, 80);
}
