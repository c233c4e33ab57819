// The display settings: what the settings store holds reaches the four
// attributes and the system line, read in base 0 and cut to their sizes.
#include "driver/display_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/settings_store.h"
#include "viewer/look.h"

namespace {

struct SavedLook {
  uint8_t title, system, text, highlight;
};

void SetLook(uint8_t title, uint8_t system, uint8_t text, uint8_t highlight) {
  SetTitleLineColor(title);
  SetSystemLineColor(system);
  SetTextColor(text);
  SetHighLightColor(highlight);
}

class DisplaySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {TitleLineColor(), SystemLineColor(), TextColor(), HighLightColor()};
    saved_line_ = SystemLineText();
    ResetSettings();
  }
  void TearDown() override {
    FreeSettings();
    SetLook(saved_.title, saved_.system, saved_.text, saved_.highlight);
    SetSystemLine(saved_line_.c_str());
  }
  SavedLook saved_;
  std::string saved_line_;
};

TEST_F(DisplaySettingsTest, NoSettingsKeepTheBuiltInLook) {
  SetLook(0x30, 0x70, 0x17, 0x70);
  std::string line = SystemLineText();
  ApplyDisplaySettings();
  EXPECT_EQ(TitleLineColor(), 0x30);
  EXPECT_EQ(SystemLineColor(), 0x70);
  EXPECT_EQ(TextColor(), 0x17);
  EXPECT_EQ(HighLightColor(), 0x70);
  EXPECT_EQ(std::string(SystemLineText()), line);
}

struct ColourCase {
  const char *key;
  const char *value;
  uint8_t (*attribute)();
  void (*set)(int16_t);
  uint8_t expected;
};

TEST_F(DisplaySettingsTest, EachColourReadsItsNumberInBaseZero) {
  const ColourCase cases[] = {
      {"TitleLineColor", "0x1F", TitleLineColor, SetTitleLineColor, 0x1F},
      {"SystemLineColor", "31", SystemLineColor, SetSystemLineColor, 0x1F},
      {"TextColor", "037", TextColor, SetTextColor, 0x1F},
      {"HighLightColor", "0X17", HighLightColor, SetHighLightColor, 0x17},
      {"textcolor", "0x70", TextColor, SetTextColor, 0x70},                // keys without regard to case
      {"HighLightColor", "0x1234", HighLightColor, SetHighLightColor, 0x34},  // only the low 8 bits
      {"TextColor", "blue", TextColor, SetTextColor, 0x00},                // no digits gives 0
      {"SystemLineColor", "-1", SystemLineColor, SetSystemLineColor, 0xFF},
  };
  for (const ColourCase &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    FreeSettings();
    ResetSettings();
    c.set(0x55);
    AddSetting(c.key, c.value);
    ApplyDisplaySettings();
    EXPECT_EQ(c.attribute(), c.expected);
  }
}

TEST_F(DisplaySettingsTest, OnlyTheColoursThatAreSetChange) {
  SetLook(0x30, 0x70, 0x17, 0x70);
  AddSetting("HighLightColor", "0x17");
  ApplyDisplaySettings();
  EXPECT_EQ(TitleLineColor(), 0x30);
  EXPECT_EQ(SystemLineColor(), 0x70);
  EXPECT_EQ(TextColor(), 0x17);
  EXPECT_EQ(HighLightColor(), 0x17);
}

TEST_F(DisplaySettingsTest, SystemLineTakesTheValueCutTo127Bytes) {
  AddSetting("SystemLine", "F1 help  Esc leave");
  ApplyDisplaySettings();
  EXPECT_STREQ(SystemLineText(), "F1 help  Esc leave");

  FreeSettings();
  ResetSettings();
  AddSetting("SystemLine", "");
  ApplyDisplaySettings();
  EXPECT_STREQ(SystemLineText(), "");

  FreeSettings();
  ResetSettings();
  std::string long_value(200, 'x');
  AddSetting("SystemLine", long_value.c_str());
  ApplyDisplaySettings();
  EXPECT_EQ(std::string(SystemLineText()), std::string(127, 'x'));
}

}  // namespace
