// The program run to its end without a terminal: standard input from a file
// (empty by default, so the viewer draws its first screen and ends), what it
// writes to standard output and standard error collected, and its status.
// The shell text before the program's path (by default "exec"; for example
// "ulimit -f 4; exec" or "exec setpriv ...") can run it under a limit or as
// another user.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct BinaryRun {
  std::string output;  // standard output and standard error
  int status;          // the exit status; 128 + n when signal n ended it; -1 when it could not run
};

inline std::string ShellQuoted(const std::string &text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs argv (argv[0] a path) with standard input empty and LC_ALL set to
// the locale, and collects what it writes to standard output and its status.
inline BinaryRun RunCollected(const std::vector<std::string> &arguments, const char *locale) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {"", -1};
  pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    FILE *empty = std::freopen("/dev/null", "r", stdin);
    (void)empty;
    setenv("LC_ALL", locale, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  BinaryRun run{"", -1};
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipe_ends[0], chunk, sizeof chunk)) > 0) run.output.append(chunk, static_cast<size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
  return run;
}

// Runs `prefix program arguments` through /bin/sh in `directory`.
inline BinaryRun RunKovex(const std::string &directory, const std::vector<std::string> &arguments,
                          const std::string &prefix = "exec", const std::string &input = "/dev/null") {
  std::string command = "cd " + ShellQuoted(directory) + " && " + prefix + " " + ShellQuoted(KOVEX_BINARY);
  for (const std::string &argument : arguments) command += " " + ShellQuoted(argument);
  command += " <" + ShellQuoted(input) + " 2>&1";
  return RunCollected({"/bin/sh", "-c", command}, "C.UTF-8");
}
