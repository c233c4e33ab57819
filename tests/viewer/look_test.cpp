// The look's starting texts, and the cuts of the texts set over them.
#include "viewer/look.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/shift_jis.h"

namespace {

// Taken before any test runs, since tests of the title line set the title.
const std::string starting_title = TitleText();

TEST(StatusTexts, StartingTextsAndCuts) {
  EXPECT_EQ(starting_title, Sjis("Taskelo for DOS汎用 Version 1.3"));
  EXPECT_EQ(std::strlen(SystemLineText()), 75u);
  char saved[STATUS_TEXT_SIZE];
  std::memcpy(saved, SystemLineText(), sizeof saved);
  std::string long_text(200, 'z');
  SetTitle(long_text.c_str());
  EXPECT_EQ(std::string(TitleText()), std::string(127, 'z'));
  SetTitle("short");
  EXPECT_STREQ(TitleText(), "short");
  for (int i = 5; i < STATUS_TEXT_SIZE; ++i) EXPECT_EQ(TitleText()[i], '\0') << i;
  SetSystemLine("");
  EXPECT_STREQ(SystemLineText(), "");
  SetSystemLine(saved);
  SetTitle(Sjis("Taskelo for DOS汎用 Version 1.3").c_str());
}

}  // namespace
