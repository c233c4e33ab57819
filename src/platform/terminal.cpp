// Raw mode and the signals that must give the terminal back. The saved mode
// lives here alone; signal handlers only restore it or set a flag.
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/output.h"

static struct termios saved_mode;           // the mode before the first TermRaw
static volatile sig_atomic_t have_saved = 0; // saved_mode holds a mode
static volatile sig_atomic_t raw_on = 0;     // the terminal is in raw mode now
static volatile sig_atomic_t continued = 0;  // stopped and continued since last asked
static bool handlers_installed = false;

static unsigned char input[4096];  // bytes read and not yet handed out
static size_t input_next = 0;
static size_t input_used = 0;

static void SetRawMode() {
  struct termios raw = saved_mode;
  raw.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK);  // keys as bytes
  raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);  // no echo, no line editing, no signal keys
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;  // block for one byte; timeouts use poll
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  raw_on = 1;
}

void TermRestore() {
  if (have_saved && raw_on) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_mode);
    raw_on = 0;
  }
}

static void OnTerminate(int signo) {
  TermRestore();
  signal(signo, SIG_DFL);
  raise(signo);
}

static void OnStop(int signo) {
  int was_raw = raw_on;
  TermRestore();
  raw_on = was_raw;  // remembered, so that SIGCONT knows to take raw mode again
  signal(signo, SIG_DFL);
  raise(SIGSTOP);
}

static void OnContinue(int) {
  signal(SIGTSTP, OnStop);
  if (have_saved && raw_on) {
    raw_on = 0;
    SetRawMode();
  }
  continued = 1;
}

static void InstallHandlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns to notice a continue
  action.sa_handler = OnTerminate;
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(signo, &action, nullptr);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
  std::atexit(TermRestore);
}

bool TermIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void TermRaw() {
  InstallHandlers();
  if (!TermIsTerminal()) return;
  if (!have_saved) {
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    have_saved = 1;
  }
  if (!raw_on) SetRawMode();
}

bool TermPending() { return input_next < input_used; }

int TermReadByte(int timeout_ms) {
  if (input_next < input_used) return input[input_next++];
  OutFlush();
  for (;;) {
    if (continued) {
      continued = 0;
      return TERM_REDRAW;
    }
    struct pollfd wait_for{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&wait_for, 1, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return TERM_END;
    }
    if (ready == 0) return TERM_TIMEOUT;
    ssize_t got = read(STDIN_FILENO, input, sizeof input);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return TERM_END;
    input_used = static_cast<size_t>(got);
    input_next = 1;
    return input[0];
  }
}
