// The display settings: what the settings store holds reaches the four
// attributes and the system line, read in base 0 and cut to their sizes.
#include "settings/display_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/settings_store.h"
#include "viewer/status_texts.h"
#include "viewer/window.h"

namespace {

struct Look {
  // The order matches the braces in SetUp and the parameters of SetLook. All four are the same
  // type, so a swap would compile unnoticed.
  uint8_t title, system, text, highlight;
};

class DisplaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {TitleLineColor, SystemLineColor, TextColor, HighLightColor};
    std::memcpy(saved_line_, system_line_text, sizeof saved_line_);
    ResetSettings();
  }
  void TearDown() override {
    FreeSettings();
    TitleLineColor = saved_.title;
    SystemLineColor = saved_.system;
    TextColor = saved_.text;
    HighLightColor = saved_.highlight;
    std::memcpy(system_line_text, saved_line_, sizeof saved_line_);
  }
  Look saved_;
  char saved_line_[STATUS_TEXT_SIZE];
};

TEST_F(DisplaySettingsTest, NoSettingsKeepTheBuiltInLook) {
  TitleLineColor = 0x30;
  SystemLineColor = 0x70;
  TextColor = 0x17;
  HighLightColor = 0x70;
  std::string line = system_line_text;
  ApplyDisplaySettings();
  EXPECT_EQ(TitleLineColor, 0x30);
  EXPECT_EQ(SystemLineColor, 0x70);
  EXPECT_EQ(TextColor, 0x17);
  EXPECT_EQ(HighLightColor, 0x70);
  EXPECT_EQ(std::string(system_line_text), line);
}

struct ColourCase {
  const char *key;
  const char *value;
  uint8_t *attribute;
  uint8_t expected;
};

TEST_F(DisplaySettingsTest, EachColourReadsItsNumberInBaseZero) {
  const ColourCase cases[] = {
      {"TitleLineColor", "0x1F", &TitleLineColor, 0x1F},
      {"SystemLineColor", "31", &SystemLineColor, 0x1F},
      {"TextColor", "037", &TextColor, 0x1F},
      {"HighLightColor", "0X17", &HighLightColor, 0x17},
      {"textcolor", "0x70", &TextColor, 0x70},        // keys without regard to case
      {"HighLightColor", "0x1234", &HighLightColor, 0x34},  // only the low 8 bits
      {"TextColor", "blue", &TextColor, 0x00},         // no digits gives 0
      {"SystemLineColor", "-1", &SystemLineColor, 0xFF},
  };
  for (const ColourCase &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    FreeSettings();
    ResetSettings();
    *c.attribute = 0x55;
    AddSetting(c.key, c.value);
    ApplyDisplaySettings();
    EXPECT_EQ(*c.attribute, c.expected);
  }
}

TEST_F(DisplaySettingsTest, OnlyTheColoursThatAreSetChange) {
  TitleLineColor = 0x30;
  SystemLineColor = 0x70;
  TextColor = 0x17;
  HighLightColor = 0x70;
  AddSetting("HighLightColor", "0x17");
  ApplyDisplaySettings();
  EXPECT_EQ(TitleLineColor, 0x30);
  EXPECT_EQ(SystemLineColor, 0x70);
  EXPECT_EQ(TextColor, 0x17);
  EXPECT_EQ(HighLightColor, 0x17);
}

TEST_F(DisplaySettingsTest, SystemLineTakesTheValueCutTo127Bytes) {
  AddSetting("SystemLine", "F1 help  Esc leave");
  ApplyDisplaySettings();
  EXPECT_STREQ(system_line_text, "F1 help  Esc leave");

  FreeSettings();
  ResetSettings();
  AddSetting("SystemLine", "");
  ApplyDisplaySettings();
  EXPECT_STREQ(system_line_text, "");

  FreeSettings();
  ResetSettings();
  std::string long_value(200, 'x');
  AddSetting("SystemLine", long_value.c_str());
  ApplyDisplaySettings();
  EXPECT_EQ(std::string(system_line_text), std::string(127, 'x'));
}

}  // namespace
