// Raw mode and the signals that must give the terminal back. The saved mode
// lives in term_mode alone. Signal handlers only restore the mode and the
// normal look, switch back from the viewer's screen, or set a flag: a
// continue is noticed by the key wait, which takes raw mode and the viewer's
// screen again there and tells the viewer to draw the whole screen anew; a
// change of the window's size is noticed there too, and drawn by the viewer.
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/output.h"
#include "platform/term_mode.h"

static volatile sig_atomic_t raw_wanted = 0;  // raw mode is to be taken again after a stop
static volatile sig_atomic_t continued = 0;   // stopped and continued since last asked
static volatile sig_atomic_t resized = 0;     // the window changed size since last asked
static bool handlers_installed = false;
static int wake_pipe[2] = {-1, -1};  // the continue handler writes here to end a wait

static unsigned char input[4096];  // bytes read and not yet handed out
static size_t input_next = 0;
static size_t input_used = 0;

// Press and release of the buttons and the wheel (1000), reported in the
// SGR form (1006), which holds any row and column. Motion is not asked for:
// nothing in the viewer follows a drag.
static const char MOUSE_ON[] = "\x1b[?1000h\x1b[?1006h";
static const char MOUSE_OFF[] = "\x1b[?1006l\x1b[?1000l";
static volatile sig_atomic_t mouse_wanted = 0;  // the viewer asks for the reports
static volatile sig_atomic_t mouse_on = 0;      // they have been switched on

// Async-signal-safe: written at once, ahead of anything buffered, which the
// callers have flushed or will never write.
static void MouseOffAtOnce() {
  if (!mouse_on) return;
  mouse_on = 0;
  if (write(STDOUT_FILENO, MOUSE_OFF, sizeof MOUSE_OFF - 1) < 0) {
    // nothing to be done inside a signal handler
  }
}

// Through the buffer, after what the viewer drew, when raw mode holds.
static void MouseOnIfWanted() {
  if (!mouse_wanted || mouse_on || !TermModeIsRaw()) return;
  mouse_on = 1;
  OutSequence(MOUSE_ON);
}

void TermMouseReports(bool on) {
  mouse_wanted = on ? 1 : 0;
  if (on) {
    MouseOnIfWanted();
  } else if (mouse_on) {
    // Reports that are off need no flush: the first screen goes out in
    // one write with what came before it.
    OutFlush();
    MouseOffAtOnce();
  }
}

bool TermMouseWanted() { return mouse_wanted != 0; }

void TermRestore() {
  raw_wanted = 0;
  MouseOffAtOnce();
  TermModeGiveBack();
}

// The child program that has the terminal, for the signal handlers.
static volatile sig_atomic_t child_pid = 0;       // 0: none runs
static volatile sig_atomic_t child_terminal = -1;  // the terminal it was given, -1 for none

// How long a child that was passed a hangup is waited for before the viewer
// ends without it: enough for an editor to save its recovery file.
static constexpr int CHILD_GRACE_MS = 3000;

// The foreground of the terminal to the group (async-signal-safe). A
// process outside the foreground may do this only with SIGTTOU held back.
static void GiveForeground(int terminal, pid_t group) {
  sigset_t hold, before;
  sigemptyset(&hold);
  sigaddset(&hold, SIGTTOU);
  sigprocmask(SIG_BLOCK, &hold, &before);
  tcsetpgrp(terminal, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Passes the hangup on, waits for the child a bounded time, and takes the
// terminal and its mode back (async-signal-safe).
static void EndChild() {
  pid_t child = child_pid;
  int terminal = child_terminal;
  child_pid = 0;
  if (child <= 0) return;
  pid_t target = terminal >= 0 ? -child : child;
  kill(target, SIGHUP);
  kill(target, SIGCONT);  // a stopped child must run to take it
  // The whole group is waited for, not only the child: the command
  // processor that ran the editor may end at once and leave the editor
  // saving its text. The child itself is reaped, or it would stay in the
  // group as a zombie.
  bool reaped = false;
  for (int waited = 0; waited < CHILD_GRACE_MS; waited += 10) {
    int status;
    if (!reaped) {
      pid_t got = waitpid(child, &status, WNOHANG);
      reaped = got == child || (got < 0 && errno == ECHILD);
    }
    if (reaped && (terminal < 0 || kill(target, 0) != 0)) break;
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (terminal >= 0) {
    GiveForeground(terminal, getpgrp());
    child_terminal = -1;
  }
  // The child may have left the terminal in a mode of its own.
  TermModeForceBack();
}

static void OnTerminate(int signo) {
  int saved_errno = errno;
  EndChild();
  errno = saved_errno;
  MouseOffAtOnce();
  TermModeGiveBack();
  OutNormalLookAtOnce();
  OutLeaveAlternateAtOnce();
  signal(signo, SIG_DFL);
  raise(signo);  // delivered when the handler returns: the status names the signal
}

// The signals of a fault inside the program, and what was in place for each
// before (the default action, or a sanitizer's report) to hand them on to.
static const int FAULT_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
static struct sigaction fault_before[sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]];

// Async-signal-safe: the mode and the screen back, then the action that was
// there before, raised again (a fault of the same instruction would come
// back by itself; an abort must be raised).
static void OnFault(int signo) {
  MouseOffAtOnce();
  TermModeGiveBack();
  OutNormalLookAtOnce();
  OutLeaveAlternateAtOnce();
  for (size_t i = 0; i < sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]; ++i)
    if (FAULT_SIGNALS[i] == signo) sigaction(signo, &fault_before[i], nullptr);
  raise(signo);
}

static void OnStop(int) {
  MouseOffAtOnce();    // the key wait switches it on again with raw mode
  TermModeGiveBack();  // raw_wanted stays, so the continue takes raw mode again
  OutNormalLookAtOnce();  // the shell writes in its own look while stopped
  OutLeaveAlternateAtOnce();  // the shell gets its own screen back while stopped
  raise(SIGSTOP);
  // Continued: the viewer's screen again at once, so that drawing cut short
  // by the stop goes on there; the key wait then draws the whole screen.
  OutReturnAlternateAtOnce();
}

// Ends a key wait that is under way, so that it notices a flag.
static void Wake() {
  if (wake_pipe[1] >= 0 && write(wake_pipe[1], "c", 1) < 0) {
    // a full pipe already holds a wake-up
  }
}

static void OnContinue(int) {
  int saved_errno = errno;
  continued = 1;
  Wake();
  errno = saved_errno;
}

static void OnResize(int) {
  int saved_errno = errno;
  resized = 1;
  Wake();
  errno = saved_errno;
}

static void InstallHandlers() {
  if (handlers_installed) return;
  handlers_installed = true;
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns to notice a continue
  action.sa_handler = OnTerminate;
  // One terminating signal at a time: a second one during the wait for a
  // child takes effect after the first, which ends the program anyway.
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&action.sa_mask, signo);
  for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(signo, &action, nullptr);
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinue;
  sigaction(SIGCONT, &action, nullptr);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;  // file and child waits go on; the key wait is woken through the pipe
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = OnFault;
  action.sa_flags = SA_NODEFER;  // the raise at its end takes effect at once
  for (size_t i = 0; i < sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0]; ++i)
    sigaction(FAULT_SIGNALS[i], &action, &fault_before[i]);
  std::atexit(TermRestore);
}

bool TermIsTerminal() { return isatty(STDIN_FILENO) == 1; }

const char *TermTypeName() {
  const char *name = std::getenv("TERM");
  return name != nullptr ? name : "";
}

bool TermDrawsSequences() {
  const char *name = TermTypeName();
  return name[0] != '\0' && std::strcmp(name, "dumb") != 0;
}

void TermRaw() {
  InstallHandlers();
  if (!TermIsTerminal()) return;
  if (!TermModeSave()) return;
  raw_wanted = 1;
  if (!TermModeIsRaw()) TermModeSetRaw();
  MouseOnIfWanted();
}

bool TermTakeResize() {
  bool was = resized != 0;
  resized = 0;
  return was;
}

// A size of 0 means the terminal does not know it (a pseudo-terminal nobody
// has sized), so it counts as none.
static bool SizeOf(int fd, int *rows, int *columns) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  *rows = size.ws_row;
  *columns = size.ws_col;
  return true;
}

bool TermWindowSize(int *rows, int *columns) { return SizeOf(STDOUT_FILENO, rows, columns); }

bool TermPending() { return input_next < input_used; }

static void DrainWakePipe() {
  char sink[16];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], sink, sizeof sink) > 0) {
  }
}

int TermReadByte(int timeout_ms) {
  if (input_next < input_used) return input[input_next++];
  OutFlush();
  for (;;) {
    if (continued) {
      continued = 0;
      DrainWakePipe();
      if (raw_wanted && !TermModeIsRaw()) TermModeSetRaw();
      MouseOnIfWanted();
      return TERM_REDRAW;
    }
    if (resized) {
      resized = 0;
      DrainWakePipe();
      return TERM_RESIZE;
    }
    struct pollfd wait_for[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int ready = poll(wait_for, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return TERM_END;
    }
    if (ready == 0) return TERM_TIMEOUT;
    if (wait_for[0].revents == 0) {  // only the wake-up: the flag is seen above
      DrainWakePipe();
      continue;
    }
    ssize_t got = read(STDIN_FILENO, input, sizeof input);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return TERM_END;
    input_used = static_cast<size_t>(got);
    input_next = 1;
    return input[0];
  }
}

bool TermInputWaiting() {
  if (input_next < input_used || continued || resized) return true;
  struct pollfd wait_for = {STDIN_FILENO, POLLIN, 0};
  return poll(&wait_for, 1, 0) > 0;
}

int TermForegroundHandle() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (isatty(fd) == 1 && tcgetpgrp(fd) == getpgrp()) return fd;
  return -1;
}

void TermChildTakesTerminal(int terminal) {
  if (terminal < 0) return;
  setpgid(0, 0);
  GiveForeground(terminal, getpid());
}

void TermChildRuns(int child, int terminal) {
  if (terminal >= 0) {
    setpgid(child, child);
    GiveForeground(terminal, child);
  }
  child_terminal = terminal;
  child_pid = child;
}

void TermChildStopped() {
  pid_t child = child_pid;
  int terminal = child_terminal;
  if (child <= 0) return;
  if (terminal >= 0) GiveForeground(terminal, getpgrp());
  // A shell above the viewer takes the stop as the job's and continues it
  // with "fg"; with none there (the viewer leads its own session) nothing
  // could, so the child goes on at once, as a stop from such a terminal
  // is not delivered at all.
  if (getsid(getppid()) == getsid(0)) raise(SIGTSTP);
  if (terminal >= 0) GiveForeground(terminal, child);
  kill(terminal >= 0 ? -child : child, SIGCONT);
}

void TermChildEnded() {
  int terminal = child_terminal;
  child_pid = 0;
  child_terminal = -1;
  if (terminal >= 0) GiveForeground(terminal, getpgrp());
}

static int16_t screen_rows = TERM_DEFAULT_ROWS;
static int16_t screen_columns = TERM_DEFAULT_COLUMNS;

int16_t TermRows() { return screen_rows; }
int16_t TermColumns() { return screen_columns; }

void TermSetSize(int16_t rows, int16_t columns) {
  screen_rows = rows < 1 ? 1 : rows;
  screen_columns = columns < 1 ? 1 : columns;
}

void TermIgnoreWriteSignals() {
  // A write to a closed pipe or past the file-size limit then fails with
  // EPIPE or EFBIG, which every writer checks, instead of ending the program
  // where the terminal could not be given back.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

// A size from the environment: a whole positive number, or none.
static int EnvironmentSize(const char *name) {
  const char *text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  long value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return 0;
    value = value * 10 + (*text - '0');
    if (value > TERM_SIZE_LIMIT) value = TERM_SIZE_LIMIT;
  }
  return static_cast<int>(value);
}

void TermTakeWindowSize() {
  int rows = 0, columns = 0;
  if (!TermWindowSize(&rows, &columns)) {
    rows = EnvironmentSize("LINES");
    columns = EnvironmentSize("COLUMNS");
  }
  if (rows <= 0) rows = TERM_DEFAULT_ROWS;
  if (columns <= 0) columns = TERM_DEFAULT_COLUMNS;
  if (rows > TERM_SIZE_LIMIT) rows = TERM_SIZE_LIMIT;
  if (columns > TERM_SIZE_LIMIT) columns = TERM_SIZE_LIMIT;
  TermSetSize(static_cast<int16_t>(rows), static_cast<int16_t>(columns));
}
