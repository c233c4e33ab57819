#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// A terminating signal that comes while the document is rewritten waits for
// the rewrite: it ends the program only once it is let through, with the
// signal's own status.
TEST(TermSignals, HeldSignalTakesEffectWhenReleased) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    EXPECT_EXIT(
        {
          TermRaw();  // installs the handlers the viewer runs with
          TermHoldSignals();
          raise(signo);
          std::fputs("still here after the signal", stderr);
          std::fflush(stderr);
          TermReleaseSignals();
          _exit(0);
        },
        ::testing::KilledBySignal(signo), "still here after the signal")
        << signo;
  }
}
