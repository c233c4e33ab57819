#include "platform/command_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/output.h"
#include "platform/process.h"
#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

// A character of each second byte the shell could read as its own, as the
// table of what the shell must never see: "`", "|", "\" substitute, pipe and
// quote; the brackets, braces, "^", "~" and "@" only shape a word.
struct Trail {
  const char *character;  // in UTF-8
  unsigned char trail;
  bool shell_syntax;      // refused where the bytes pass unchanged
};
const Trail TRAILS[] = {
    {"Ａ", 0x60, true},  {"～", 0x60, true}, {"ポ", 0x7C, true},  {"表", 0x5C, true},  {"ソ", 0x5C, true},
    {"ボ", 0x7B, false}, {"マ", 0x7D, false}, {"ー", 0x5B, false}, {"ゾ", 0x5D, false}, {"タ", 0x5E, false},
    {"ミ", 0x7E, false}, {"　", 0x40, false}, {"ァ", 0x40, false},
};

struct CommandText : ::testing::Test {
  void TearDown() override { OutUseCodeset("UTF-8"); }
};

std::string HostForm(const std::string &sjis, CommandCheck *check, HostCommand *command) {
  *check = CommandForHost(sjis.data(), sjis.size(), command);
  std::string text = command->text != nullptr ? command->text : "";
  FreeHostCommand(command);
  return text;
}

TEST_F(CommandText, TrailBytesAreChosenRight) {
  for (const Trail &t : TRAILS) {
    SCOPED_TRACE(t.character);
    std::string sjis = Sjis(t.character);
    ASSERT_EQ(sjis.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(sjis[1]), t.trail);
    EXPECT_EQ(ShellSyntaxTrail(t.trail), t.shell_syntax);
  }
}

// Under a UTF-8 locale the shell gets the text the screen shows, whatever
// the second bytes are; under a Shift-JIS locale the bytes pass as they are,
// and a command with a character whose second byte is shell syntax is
// refused, naming that character.
TEST_F(CommandText, EachTrailByteUnderBothLocales) {
  for (const Trail &t : TRAILS) {
    SCOPED_TRACE(t.character);
    std::string shown = std::string("echo \"") + t.character + "touch RAN #" + t.character + "\"; sleep 2";
    std::string sjis = Sjis(shown);
    HostCommand command;
    CommandCheck check;

    OutUseCodeset("UTF-8");
    EXPECT_EQ(HostForm(sjis, &check, &command), shown);
    EXPECT_EQ(check, COMMAND_READY);

    OutUseCodeset("SJIS");
    std::string passed = HostForm(sjis, &check, &command);
    if (t.shell_syntax) {
      EXPECT_EQ(check, COMMAND_SHELL_TRAIL);
      EXPECT_EQ(passed, "");
      EXPECT_EQ(command.refused_at, 6u);  // the first of the two
      EXPECT_EQ(command.refused_length, 2u);
    } else {
      EXPECT_EQ(check, COMMAND_READY);
      EXPECT_EQ(passed, sjis);
    }
  }
}

// A code with no Unicode form has none in the UTF-8 locale: refused at it.
// Half-width katakana and plain ASCII convert; an empty line is empty.
TEST_F(CommandText, CharactersWithoutAFormAreRefusedAtTheirPlace) {
  OutUseCodeset("UTF-8");
  const struct {
    std::string sjis;
    CommandCheck check;
    std::string host;
    size_t at, length;
  } cases[] = {
      {"ls \x85\x40 x", COMMAND_NO_FORM, "", 3, 2},  // an unassigned double-byte code
      {"ls \xA0", COMMAND_NO_FORM, "", 3, 1},        // a byte that is no character
      {"ls \x81", COMMAND_NO_FORM, "", 3, 1},        // a lead byte that ends the line
      {"echo \xB1\xB2", COMMAND_READY, "echo ｱｲ", 0, 0},
      {"", COMMAND_READY, "", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.host);
    HostCommand command;
    CommandCheck check;
    EXPECT_EQ(HostForm(c.sjis, &check, &command), c.host);
    EXPECT_EQ(check, c.check);
    EXPECT_EQ(command.refused_at, c.at);
    EXPECT_EQ(command.refused_length, c.length);
  }
}

// The attack itself, run: the second bytes of Ａ are backquotes, and the
// shell that got the raw bytes ran "touch". The converted line echoes the
// text the confirmation showed and runs nothing else.
TEST_F(CommandText, TheShellRunsWhatTheScreenShows) {
  OutUseCodeset("UTF-8");
  char pattern[] = "kovex-command-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  std::string directory = std::string(here) + "/" + pattern;
  for (const Trail &t : TRAILS) {
    SCOPED_TRACE(t.character);
    std::string shown = std::string("cd ") + directory + " && echo \"" + t.character + "touch RAN #" + t.character +
                        "\" > said; echo " + t.character + "|tr -d x >> said";
    std::string sjis = Sjis(shown);
    HostCommand command;
    ASSERT_EQ(CommandForHost(sjis.data(), sjis.size(), &command), COMMAND_READY);
    EXPECT_EQ(RunCommand(command.text), 0);
    FreeHostCommand(&command);
    EXPECT_FALSE(FileExists(directory + "/RAN"));
    EXPECT_EQ(ReadBytes(directory + "/said"),
              std::string(t.character) + "touch RAN #" + t.character + "\n" + t.character + "\n");
    std::remove((directory + "/said").c_str());
  }
  rmdir(directory.c_str());
}

}  // namespace
