#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The environment variable set for one test and put back afterwards.
struct ScopedEnv {
  std::string name;
  std::string old;
  bool had;
  ScopedEnv(const char *n, const char *value) : name(n) {
    const char *was = std::getenv(n);
    had = was != nullptr;
    if (had) old = was;
    if (value == nullptr) unsetenv(n);
    else setenv(n, value, 1);
  }
  ~ScopedEnv() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

TEST(Process, CommandStatusAndCommandsThatNeverRan) {
  struct Case {
    const char *line;
    int status;
    bool not_started;
  } cases[] = {
      {"exit 0", 0, false},
      {"exit 3", 3, false},
      {"kill -TERM $$", 128 + 15, false},
      {"no-such-program-anywhere-kovex", 127, true},
      {"/dev/null", 126, true},  // exists, cannot be executed
  };
  for (const Case &c : cases) {
    int status = RunCommand(c.line);
    EXPECT_EQ(status, c.status) << c.line;
    EXPECT_EQ(CommandNotStarted(status), c.not_started) << c.line;
  }
  EXPECT_TRUE(CommandNotStarted(RUN_NOT_STARTED));
}

// The shell runs with standard input from the test's, so each shell here is
// one that ends by itself: "true" and "false" stand in for a shell.
TEST(Process, ShellIsLookedUpInPathAndAMissingOneNeverRuns) {
  {
    ScopedEnv shell("SHELL", "false");  // a name, found in PATH
    EXPECT_STREQ(ShellProgram(), "false");
    EXPECT_EQ(RunShell(), 1);
  }
  {
    ScopedEnv shell("SHELL", "/bin/true");
    EXPECT_EQ(RunShell(), 0);
  }
  {
    // A shell whose own last status is 127 has run; a missing one has not.
    ScopedEnv shell("SHELL", "no-such-shell-kovex");
    EXPECT_EQ(RunShell(), RUN_NOT_STARTED);
  }
  {
    ScopedEnv shell("SHELL", "");
    EXPECT_STREQ(ShellProgram(), "/bin/sh");
  }
}

}  // namespace
