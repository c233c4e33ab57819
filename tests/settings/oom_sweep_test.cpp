// Out-of-memory sweep of reading the settings file: the 1st, 2nd, ...
// allocation of a load made to fail in turn until the load runs clean. A
// scratch buffer that cannot be had leaves the file unread (-1, defaults in
// force); a record or either copy that cannot be had drops that one line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/heap.h"
#include "settings/settings_store.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Stored() {
  Pairs pairs;
  for (Chain *at = SettingRecords()->link; at != END_MARK; at = at->link)
    pairs.emplace_back(RecordOf<Setting>(at)->key, RecordOf<Setting>(at)->value);
  return pairs;
}

struct SettingsSweep : ::testing::Test {
  std::string path = ::testing::TempDir() + "kovex_settings_sweep_" + std::to_string(getpid()) + ".ini";
  void SetUp() override {
    HeapFailNever();
    ResetSettings();
    // Lines that add a setting, with comments, blank lines, a line without
    // "=", CR LF ends and a key given twice between them.
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const char bytes[] =
        "# colours\r\nTextColor=0x1F\r\n\r\nHighLightColor = 0x70 # reverse\r\nno setting here\r\n"
        "Editor=vi -n\r\nSystemLine= \x83\x77\x83\x8b\x83\x76 \r\ntextcolor=7\r\nEXIT_KEY=0x151";
    std::fwrite(bytes, 1, sizeof bytes - 1, file);
    std::fclose(file);
  }
  void TearDown() override {
    FreeSettings();
    HeapFailNever();
    std::remove(path.c_str());
  }
};

TEST_F(SettingsSweep, EachFailedAllocationDropsWhatItStandsFor) {
  const Pairs whole = {{"TextColor", "0x1F"},  {"HighLightColor", " 0x70 "},
                       {"Editor", "vi -n"},     {"SystemLine", " \x83\x77\x83\x8b\x83\x76 "},
                       {"textcolor", "7"},      {"EXIT_KEY", "0x151"}};
  HeapResetCounts();
  ASSERT_EQ(LoadSettingsFile(path.c_str()), 1);
  ASSERT_EQ(Stored(), whole);
  long allocations = HeapAllocations();
  FreeSettings();
  ASSERT_EQ(HeapLiveBlocks(), 0);
  // The scratch pool and its line buffer, then record, key and value per
  // setting line.
  ASSERT_EQ(allocations, 2 + 3 * static_cast<long>(whole.size()));

  for (long n = 1; n <= allocations + 1; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    HeapResetCounts();
    HeapFailAt(n);
    int result = LoadSettingsFile(path.c_str());
    HeapFailNever();
    if (n <= 2) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(Stored(), Pairs{});
    } else {
      EXPECT_EQ(result, 1);
      Pairs expected = whole;
      if (n <= allocations) expected.erase(expected.begin() + (n - 3) / 3);  // that line adds nothing
      EXPECT_EQ(Stored(), expected);
    }
    FreeSettings();
    EXPECT_EQ(HeapLiveBlocks(), 0);
  }
  // The first of two keys that differ in case wins only while it is there.
  HeapFailAt(3);
  LoadSettingsFile(path.c_str());
  HeapFailNever();
  char value[8] = "";
  ASSERT_NE(GetSetting("TextColor", value, sizeof value), nullptr);
  EXPECT_STREQ(value, "7");
}

}  // namespace
