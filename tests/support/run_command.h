// Runs a shell command line and gives its standard output, its standard
// error and its exit status, for the tests that run installed files and
// outside tools.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_files.h"

struct CommandRun {
  std::string output;
  std::string errors;
  int status;  // -1 when the command did not end by itself
};

inline CommandRun RunCommand(const std::string &command_line) {
  static int serial = 0;
  std::string base = "command-" + std::to_string(++serial);
  std::string full = "(" + command_line + ") >" + base + ".out 2>" + base + ".err";
  int status = std::system(full.c_str());
  CommandRun run{ReadBytes(base + ".out"), ReadBytes(base + ".err"), -1};
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return run;
}

// The text quoted for /bin/sh.
inline std::string ShellQuote(const std::string &text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
