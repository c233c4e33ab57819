// What every end-to-end test sets up the same way: a directory of its own
// for the document and what the program writes beside it, the program (or
// a shell or another program that starts it) started there in a
// pseudo-terminal, keys sent with a wait for the screen
// they should bring, and everything removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_screen.h"

struct E2eTest : ::testing::Test {
  std::string directory;  // the test's own, made fresh for each test
  // The state directory the program is given ($XDG_STATE_HOME) unless the
  // spawn names one: apart from `directory`, so that what a test finds
  // there is what it made, and made fresh too, so that no test reads the
  // marks or last positions another left.
  std::string state_directory;
  PtyScreen pty;

  void SetUp() override;
  // Ends the program if it still runs and removes the directory.
  void TearDown() override;

  std::string Path(const std::string &name) const;
  void WriteFile(const std::string &name, const std::string &bytes) const;
  std::string ReadFile(const std::string &name) const;

  // Starts the program in the directory with these arguments after its own
  // path; the spawn's other fields are kept. A program still running from an
  // earlier start in the same test is ended first.
  void Start(const std::vector<std::string> &arguments, PtySpawn spawn = {});
  // Starts the spawn's own program instead (a shell, setpriv) in the same
  // way: in the test's directory unless the spawn names another, after the
  // end of an earlier start.
  void StartSpawn(PtySpawn spawn);
  // Runs the command line with /bin/sh -c, the program's path in $KOVEX.
  void StartShell(const std::string &command_line, PtySpawn spawn = {});
  // Until some row holds the text, then until the drawing has settled.
  void WaitScreen(const std::string &text, int timeout_ms = 5000);
  // Sends the keys on a forgotten screen and waits for the text they draw.
  void Press(const std::string &keys, const std::string &wait_for);
  // Sends the keys and waits until the row is exactly the text.
  void PressUntilRow(const std::string &keys, int row, const std::string &text);
  // Sends the keys and waits for the drawing to settle: for keys whose
  // screen the test cannot name in advance.
  void SendAndSettle(const std::string &keys, int timeout_ms = 5000);
  // Presses q and waits for the end: the exit status, -1 if it did not end.
  int Quit(int timeout_ms = 5000);
  // True when the program wrote the bytes at some point.
  bool Printed(const std::string &bytes) const;
};
