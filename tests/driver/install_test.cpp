// The install: what `cmake --install` puts under a DESTDIR, and the manual
// page it installs, rendered by the tools a user reads it with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

#include "support/run_command.h"
#include "support/test_files.h"

namespace {

std::string CurrentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
}

struct InstallTest : ::testing::Test {
  static std::string stage;  // the DESTDIR, shared by the tests of this file
  static void SetUpTestSuite() {
    stage = CurrentDirectory() + "/stage";
    CommandRun install = RunCommand("DESTDIR=" + ShellQuote(stage) + " " + ShellQuote(CMAKE_COMMAND) +
                                    " --install " + ShellQuote(KOVEX_BINARY_DIR) + " --prefix /opt/kv");
    ASSERT_EQ(install.status, 0) << install.output << install.errors;
  }
  static std::string Page() { return stage + "/opt/kv/share/man/man1/kovex.1"; }
};
std::string InstallTest::stage;

TEST_F(InstallTest, PutsEachFileInItsPlace) {
  CommandRun listing = RunCommand("cd " + ShellQuote(stage) + " && find . -type f | LC_ALL=C sort");
  EXPECT_EQ(listing.output,
            "./opt/kv/bin/kovex\n"
            "./opt/kv/share/kovex/guide.txt\n"
            "./opt/kv/share/kovex/kovex.ini\n"
            "./opt/kv/share/man/man1/kovex.1\n");
  for (const char *sample : {"guide.txt", "kovex.ini"})
    EXPECT_EQ(ReadBytes(stage + "/opt/kv/share/kovex/" + sample),
              ReadBytes(std::string(KOVEX_SOURCE_DIR) + "/samples/" + sample))
        << sample;
  CommandRun version = RunCommand(ShellQuote(stage + "/opt/kv/bin/kovex") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.compare(0, 6 + sizeof KOVEX_VERSION, std::string("kovex ") + KOVEX_VERSION + "\n"), 0);
}

TEST_F(InstallTest, ManualPageRendersWithoutAWarning) {
  CommandRun groff = RunCommand("groff -ww -man -Tutf8 " + ShellQuote(Page()));
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.errors, "");
  CommandRun man = RunCommand("MANWIDTH=80 MANPAGER=cat man --warnings -E UTF-8 -l " + ShellQuote(Page()));
  EXPECT_EQ(man.status, 0);
  EXPECT_EQ(man.errors, "");
  EXPECT_NE(man.output.find("KOVEX(1)"), std::string::npos);
  // The sections a reader looks for, in the order man pages keep them.
  size_t at = 0;
  for (const char *section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"}) {
    size_t found = man.output.find(std::string("\n") + section + "\n", at);
    EXPECT_NE(found, std::string::npos) << section;
    if (found != std::string::npos) at = found;
  }
}

// The README's sections for the user of the program (not those on building,
// testing and the source tree), joined.
std::string ReadmeForUsers() {
  std::string readme = "\n" + ReadBytes(std::string(KOVEX_SOURCE_DIR) + "/README.md");
  const std::regex for_builders("^(Set-up|Install|Testing|Layout|Benchmarks|Source|Building)\\b.*");
  std::string kept;
  size_t at = readme.find("\n## ");
  while (at != std::string::npos) {
    size_t next = readme.find("\n## ", at + 1);
    std::string section = readme.substr(at + 4, next == std::string::npos ? std::string::npos : next - at - 4);
    if (!std::regex_match(section.substr(0, section.find('\n')), for_builders)) kept += section;
    at = next;
  }
  return kept;
}

// The page and the README describe one program: every option, setting key
// and environment variable the README names for its users is in the page too.
TEST_F(InstallTest, ManualPageNamesWhatTheReadmeNames) {
  CommandRun page = RunCommand("groff -man -Tutf8 -P-cbou -rLL=2000n " + ShellQuote(Page()) + " | tr -d '\\n '");
  std::string readme = ReadmeForUsers();
  const std::regex quoted("`([^`\\s]+)`");
  const std::regex named("^(--?[A-Za-z?]+|[A-Z][A-Z_]*_KEY|\\$[A-Z_]+)$");
  const std::regex table_key("\n\\| `([A-Za-z]+)` \\|");
  int checked = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), quoted); it != std::sregex_iterator(); ++it) {
    std::string token = (*it)[1];
    if (!std::regex_match(token, named)) continue;
    ++checked;
    EXPECT_NE(page.output.find(token), std::string::npos) << token;
  }
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), table_key); it != std::sregex_iterator(); ++it) {
    ++checked;
    EXPECT_NE(page.output.find((*it)[1]), std::string::npos) << (*it)[1];
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
