// A document's command and the "Editor" setting reach the shell as the text
// the screen shows them: the second byte of a Shift-JIS character can be a
// backquote, a bar or a backslash, and a shell given the raw bytes ran a
// command that the confirmation never showed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e_fixture.h"
#include "support/shift_jis.h"
#include "support/test_files.h"
#include "terminal_keys.h"

namespace {

using keys::ENTER;

const char CONFIRM[] = "コマンドを実行しますか? [y/N] ";

// "Ａ" is 0x82 0x60: with the raw bytes the shell saw `touch RAN #`.
const char ATTACK[] = "echo \"\x82`touch RAN #\x82`\"; sleep 2";
const char ATTACK_SHOWN[] = "echo \"Ａtouch RAN #Ａ\"; sleep 2";

std::string Book(const std::string &command) {
  return "Topic:main\r\nRead <hello:@" + command + "> now.\r\n";
}

struct CommandE2e : E2eTest {
  void StartOn(const std::string &command, PtySpawn spawn = {}) {
    WriteFile("doc.txt", Book(command));
    Start({"doc.txt"}, spawn);
    WaitScreen("now.");
  }
};

TEST_F(CommandE2e, TheConfirmedCommandIsTheOneThatRuns) {
  StartOn(ATTACK);
  Press(ENTER, CONFIRM);
  EXPECT_EQ(PtyRowText(&pty, 23), std::string(CONFIRM) + ATTACK_SHOWN);
  Press("y", "Ａtouch RAN #Ａ");
  // The command's output is held until a key.
  WaitScreen("何かキーを押してください");
  Press(ENTER, "now.");
  EXPECT_FALSE(FileExists(Path("RAN")));
  EXPECT_EQ(Quit(), 0);
}

// A code with no form in the terminal's encoding cannot be shown as it
// runs: refused, even with the question turned off, and named.
TEST_F(CommandE2e, ACharacterWithoutAFormRefusesTheCommand) {
  WriteFile("kovex.ini", "ConfirmCommands=0\r\n");
  const struct {
    const char *name;
    const char *named;
  } cases[] = {
      {"ran\x85\x40", "文字[〓](0x8540)"},  // an unassigned code
      {"ran\xA0", "文字[?](0xA0)"},         // a byte that is no character
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.named);
    StartOn(std::string("touch ") + c.name);
    Press(ENTER, "コマンドを実行しません");
    EXPECT_EQ(PtyRowText(&pty, 23), std::string(c.named) + "は端末の文字コードにないので、コマンドを実行しません");
    EXPECT_FALSE(FileExists(Path(c.name)));
    EXPECT_EQ(Quit(), 0);
  }
}

// The editor setting goes through the same conversion; the work file's
// name is the host's and is appended as it is.
TEST_F(CommandE2e, TheEditorSettingReachesTheShellAsShown) {
  // Raw, the shell ran `touch RAN\x82`; shown, it is "touch Ａtouch RANＡx".
  WriteFile("kovex.ini", "Editor=touch \x82`touch RAN\x82`x\r\n");
  StartOn("true");
  SendAndSettle("e");
  // The key after the edit is read once the edit is over.
  EXPECT_EQ(Quit(), 0);
  EXPECT_FALSE(FileExists(Path("RAN\x82")));
  EXPECT_TRUE(FileExists(Path("Ａtouch")));
  EXPECT_TRUE(FileExists(Path("RANＡx")));
}

// A Shift-JIS locale made for the test (the host may have none installed):
// there the bytes pass as they are, so a command holding a character whose
// second byte is "`", "|" or "\" is refused, whatever ConfirmCommands says;
// ー (0x5B), the full-width space (0x40) and the like run.
struct ShiftJisCommandE2e : CommandE2e {
  std::string locales;
  void SetUp() override {
    CommandE2e::SetUp();
    locales = Path("locales");
    std::string make = "mkdir -p '" + locales + "' && localedef --no-warnings=ascii -f SHIFT_JIS -i ja_JP '" +
                       locales + "/ja_JP.SJIS' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no Shift-JIS locale can be made here";
    WriteFile("kovex.ini", "ConfirmCommands=0\r\n");
  }
  PtySpawn ShiftJis() {
    PtySpawn spawn;
    spawn.environment = {"LC_ALL=ja_JP.SJIS", "LOCPATH=" + locales};
    return spawn;
  }
};

TEST_F(ShiftJisCommandE2e, ShellSyntaxInASecondByteRefusesTheCommand) {
  const struct {
    const char *character;  // UTF-8
    bool refused;
  } cases[] = {
      {"Ａ", true},  {"～", true},   {"ポ", true},  {"表", true},  {"ソ", true},  {"ボ", false}, {"マ", false},
      {"ー", false}, {"ゾ", false}, {"タ", false}, {"ミ", false}, {"　", false}, {"ァ", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.character);
    std::string character = Sjis(c.character);
    std::string name = "ran" + character + ".flag";
    StartOn("touch '" + name + "'", ShiftJis());
    if (c.refused) {
      SendAndSettle(ENTER);
      EXPECT_TRUE(Printed(Sjis("の2バイト目がシェルの記号になるので、コマンドを実行しません")));
      EXPECT_TRUE(Printed(Sjis("文字[") + character + "]"));
      EXPECT_FALSE(FileExists(Path(name)));
    } else {
      SendAndSettle(ENTER);
      EXPECT_TRUE(FileExists(Path(name)));
      SendAndSettle(ENTER);  // past the command's held output
    }
    EXPECT_EQ(Quit(), 0);
    std::remove(Path(name).c_str());
  }
}

// The attack of the UTF-8 test, where the raw bytes would reach the shell.
TEST_F(ShiftJisCommandE2e, TheBackquoteAttackIsRefused) {
  StartOn(ATTACK, ShiftJis());
  SendAndSettle(ENTER);
  EXPECT_TRUE(Printed(Sjis("文字[Ａ](0x8260)の2バイト目がシェルの記号になるので、コマンドを実行しません")));
  EXPECT_FALSE(FileExists(Path("RAN")));
  EXPECT_EQ(Quit(), 0);
}

}  // namespace
