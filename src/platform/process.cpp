// Child programs through fork and exec, with a pipe to tell a program that
// never started from one that failed: the output is flushed and the terminal
// given its normal mode before the child runs, and raw mode taken again
// after, whatever the child did.
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/output.h"
#include "platform/terminal.h"

// Starts the program with its arguments and waits for its end. The child
// gets the default actions for the keyboard signals back, so Ctrl+C reaches
// it while the viewer sits it out. A program named without a "/" is looked up
// in PATH. Whether the program could be started at all comes back through a
// pipe that closes on a successful exec, so that a shell's own status 127 is
// never taken for a shell that is missing.
static int RunChild(const char *program, char *const arguments[]) {
  OutFlush();
  TermRestore();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_interrupt {}, old_quit {};
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);

  int result = RUN_NOT_STARTED;
  int report[2] = {-1, -1};
  if (pipe(report) == 0) {
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
  }
  int terminal = TermForegroundHandle();
  pid_t child = fork();
  if (child == 0) {
    TermChildTakesTerminal(terminal);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    // An ignored signal stays ignored across exec: a pipeline in the shell
    // must see its SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    execvp(program, arguments);
    int error = errno;
    if (report[1] >= 0 && write(report[1], &error, sizeof error) < 0) {
      // the parent then sees status 127 only
    }
    _exit(127);
  }
  if (report[1] >= 0) close(report[1]);
  if (child > 0) {
    TermChildRuns(child, terminal);
    int error = 0;
    bool exec_failed = false;
    if (report[0] >= 0) {
      ssize_t got;
      do got = read(report[0], &error, sizeof error);
      while (got < 0 && errno == EINTR);
      exec_failed = got == static_cast<ssize_t>(sizeof error);
    }
    int status = 0;
    pid_t waited;
    for (;;) {
      waited = waitpid(child, &status, WUNTRACED);
      if (waited < 0 && errno == EINTR) continue;
      if (waited != child || !WIFSTOPPED(status)) break;
      TermChildStopped();
    }
    TermChildEnded();
    if (waited == child && !exec_failed) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    }
  }
  if (report[0] >= 0) close(report[0]);

  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  TermRaw();
  return result;
}

int RunCommand(const char *command_line) {
  char *arguments[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                       const_cast<char *>(command_line), nullptr};
  return RunChild("/bin/sh", arguments);
}

bool CommandNotStarted(int status) { return status == RUN_NOT_STARTED || status == 126 || status == 127; }

const char *ShellProgram() {
  const char *shell = EnvironmentValue("SHELL");
  return shell != nullptr ? shell : "/bin/sh";
}

int RunShell() {
  const char *shell = ShellProgram();
  char *arguments[] = {const_cast<char *>(shell), nullptr};
  return RunChild(shell, arguments);
}

const char *EnvironmentValue(const char *name) {
  const char *value = std::getenv(name);
  return (value == nullptr || value[0] == '\0') ? nullptr : value;
}

bool ProgramOnPath(const char *name) {
  const char *path = std::getenv("PATH");
  char fallback[256];
  if (path == nullptr) {
    size_t length = confstr(_CS_PATH, fallback, sizeof fallback);
    path = length > 0 && length <= sizeof fallback ? fallback : "/usr/bin:/bin";
  }
  size_t name_length = std::strlen(name);
  char candidate[4096];
  for (const char *at = path;;) {
    const char *colon = std::strchr(at, ':');
    size_t length = colon == nullptr ? std::strlen(at) : static_cast<size_t>(colon - at);
    // An empty entry is the current directory, as the shell takes it.
    const char *directory = length == 0 ? "." : at;
    if (length == 0) length = 1;
    if (length + 1 + name_length < sizeof candidate) {
      std::memcpy(candidate, directory, length);
      candidate[length] = '/';
      std::memcpy(candidate + length + 1, name, name_length + 1);
      struct stat info;
      if (stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && access(candidate, X_OK) == 0) return true;
    }
    if (colon == nullptr) return false;
    at = colon + 1;
  }
}
