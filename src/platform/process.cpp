#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/output.h"
#include "platform/terminal.h"

// Starts the program with its arguments and waits for its end. The child
// gets the default actions for the keyboard signals back, so Ctrl+C reaches
// it while the viewer sits it out.
static int RunChild(const char *path, char *const arguments[]) {
  OutFlush();
  TermRestore();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_interrupt {}, old_quit {};
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);

  int result = -1;
  pid_t child = fork();
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    execv(path, arguments);
    _exit(127);
  }
  if (child > 0) {
    int status = 0;
    pid_t waited;
    do waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited == child) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    }
  }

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

int RunShell() {
  const char *shell = EnvironmentValue("SHELL");
  if (shell == nullptr) shell = "/bin/sh";
  char *arguments[] = {const_cast<char *>(shell), nullptr};
  return RunChild(shell, arguments);
}

const char *EnvironmentValue(const char *name) {
  const char *value = std::getenv(name);
  return (value == nullptr || value[0] == '\0') ? nullptr : value;
}
