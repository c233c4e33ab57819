#include "e2e_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

// Where the harness cannot see the program wait for its next key (a shell
// in between), this much quiet counts as the drawing being over; the waits
// on text are what the tests rely on, this only lets the last rows arrive.
static const int SETTLE_MS = 80;

void E2eTest::SetUp() {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) base = ".";
  std::string pattern = (base / "kovex-e2e-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  directory = pattern;
  std::string state_pattern = (base / "kovex-e2e-state-XXXXXX").string();
  ASSERT_NE(mkdtemp(state_pattern.data()), nullptr);
  state_directory = state_pattern;
}

void E2eTest::TearDown() {
  PtyStop(&pty);
  std::error_code error;
  if (!state_directory.empty()) fs::remove_all(state_directory, error);
  if (directory.empty()) return;
  // A test may have taken away the owner's rights on something it made.
  for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::end(it);
       it.increment(error))
    if (it->is_directory(error)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(directory, error);
  EXPECT_FALSE(error) << directory << ": " << error.message();
}

std::string E2eTest::Path(const std::string &name) const { return directory + "/" + name; }

void E2eTest::WriteFile(const std::string &name, const std::string &bytes) const {
  std::ofstream file(Path(name), std::ios::binary);
  file << bytes;
}

std::string E2eTest::ReadFile(const std::string &name) const {
  std::ifstream file(Path(name), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void E2eTest::Start(const std::vector<std::string> &arguments, PtySpawn spawn) {
  spawn.args.assign(1, KOVEX_BINARY);
  spawn.args.insert(spawn.args.end(), arguments.begin(), arguments.end());
  // Cleared so that StartSpawn fills in the test's directory, whatever the spawn named.
  spawn.directory.clear();
  StartSpawn(spawn);
}

void E2eTest::StartSpawn(PtySpawn spawn) {
  if (pty.master >= 0 || pty.pid >= 0) {
    PtyStop(&pty);
    pty = PtyScreen();
  }
  if (spawn.directory.empty()) spawn.directory = directory;
  bool state_named = false;
  for (const std::string &entry : spawn.environment) state_named = state_named || entry.rfind("XDG_STATE_HOME=", 0) == 0;
  if (!state_named) spawn.environment.push_back("XDG_STATE_HOME=" + state_directory);
  ASSERT_TRUE(PtyStart(&pty, spawn)) << spawn.args[0];
}

void E2eTest::StartShell(const std::string &command_line, PtySpawn spawn) {
  spawn.args = {"/bin/sh", "-c", command_line};
  spawn.environment.push_back(std::string("KOVEX=") + KOVEX_BINARY);
  StartSpawn(spawn);
}

void E2eTest::WaitScreen(const std::string &text, int timeout_ms) {
  ASSERT_TRUE(PtyWaitText(&pty, text, timeout_ms)) << "waiting for " << text << "\n" << PtyDump(&pty);
  PtyWaitIdle(&pty, SETTLE_MS);
}

void E2eTest::Press(const std::string &keys, const std::string &wait_for) {
  PtyWaitIdle(&pty, SETTLE_MS);
  PtyClearScreen(&pty);
  PtySend(&pty, keys);
  ASSERT_TRUE(PtyWaitText(&pty, wait_for)) << "after " << testing::PrintToString(keys) << ":\n" << PtyDump(&pty);
  PtyWaitIdle(&pty, SETTLE_MS);
}

void E2eTest::PressUntilRow(const std::string &keys, int row, const std::string &text) {
  PtySend(&pty, keys);
  ASSERT_TRUE(PtyWaitRow(&pty, row, text))
      << "after " << testing::PrintToString(keys) << ", row " << row << " should be " << text << ":\n"
      << PtyDump(&pty);
  PtyWaitIdle(&pty, SETTLE_MS);
}

void E2eTest::SendAndSettle(const std::string &keys, int timeout_ms) {
  PtySend(&pty, keys);
  PtyWaitIdle(&pty, SETTLE_MS, timeout_ms);
}

int E2eTest::Quit(int timeout_ms) {
  PtySend(&pty, "q");
  return PtyWaitExit(&pty, timeout_ms);
}

bool E2eTest::Printed(const std::string &bytes) const { return pty.output.find(bytes) != std::string::npos; }
