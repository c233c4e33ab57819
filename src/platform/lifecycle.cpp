// The one way out. It puts back what the program changed on the terminal in
// the order the terminal needs (the screen, then the look, then the buffered
// output, then the mode) and leaves with _exit, so that nothing registered
// for the normal end runs on an abnormal one.
#include "platform/lifecycle.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/output.h"
#include "platform/terminal.h"

void ExitProgram(int status) {
  static bool leaving = false;
  if (!leaving) {
    leaving = true;
    OutAlternateScreen(false);  // the end's message, if any, already switched back
    OutNormalLook();            // on the normal screen, a look the viewer left set
    OutFlush();
    TermRestore();
  }
  // These ends leave at once and release nothing on purpose, so they skip
  // the exit handlers (and with them a leak check that would count what the
  // normal shut-down frees). Output is flushed and the mode restored above.
  _exit(status);
}

static void MaskTerminatingSignals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set, signo);
  sigprocmask(how, &set, nullptr);
}

void HoldTerminatingSignals() { MaskTerminatingSignals(SIG_BLOCK); }
void ReleaseTerminatingSignals() { MaskTerminatingSignals(SIG_UNBLOCK); }

const char *ScanFormFromEnvironment() { return std::getenv("KOVEX_SCAN_FORM"); }
