#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/heap.h"
#include "settings/settings_store.h"
#include "support/failing_reads.h"

namespace {
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Stored() {
  Pairs pairs;
  for (Chain *at = SettingRecords()->link; at != END_MARK; at = at->link) {
    Setting *record = RecordOf<Setting>(at);
    pairs.emplace_back(record->key, record->value);
  }
  return pairs;
}

struct SettingsStoreTest : ::testing::Test {
  std::string path = ::testing::TempDir() + "kovex_settings_" + std::to_string(getpid()) + ".ini";
  void SetUp() override {
    HeapFailNever();
    ResetSettings();
  }
  void TearDown() override {
    FreeSettings();
    HeapFailNever();
    std::remove(path.c_str());
  }
  void Store(const std::string &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
};

struct LineCase {
  const char *id;
  std::string line;
  Pairs stored;
};

const LineCase LINE_CASES[] = {
    {"plain", "TextColor=0x1F\n", {{"TextColor", "0x1F"}}},
    {"no-line-feed", "Editor=vi", {{"Editor", "vi"}}},
    {"blanks-second-word-and-value-blank", "  TextColor junk\t= 0x1F\n", {{"TextColor", " 0x1F"}}},
    {"tab-before-key", "\tEXIT_KEY=27\n", {{"EXIT_KEY", "27"}}},
    {"value-keeps-both-blanks", "SystemLine= F1 help \n", {{"SystemLine", " F1 help "}}},
    {"comment-cuts-value", "Editor=vi #my editor\n", {{"Editor", "vi "}}},
    {"value-keeps-later-equals", "WriteFile=a=b.txt\n", {{"WriteFile", "a=b.txt"}}},
    {"empty-value", "Editor=\n", {{"Editor", ""}}},
    {"no-key", "=value\n", {}},
    {"only-blanks-before-equals", " \t=value\n", {}},
    {"comment-line", "#TextColor=1\n", {}},
    {"equals-only-in-comment", "TextColor 1 # = 2\n", {}},
    {"no-equals", "TextColor 0x1F\n", {}},
    {"empty", "\n", {}},
    {"double-byte-value", "SystemLine=\x83\x81\x83\x5C\x83\x62\n", {{"SystemLine", "\x83\x81\x83\x5C\x83\x62"}}},
    {"high-bytes-in-key", "\x8A\xBF=\xFF\x80\n", {{"\x8A\xBF", "\xFF\x80"}}},
};

TEST_F(SettingsStoreTest, LineCases) {
  for (const LineCase &c : LINE_CASES) {
    SCOPED_TRACE(c.id);
    std::string line = c.line;
    ParseSettingsLine(&line[0]);
    EXPECT_EQ(Stored(), c.stored);
    FreeSettings();
  }
}

TEST_F(SettingsStoreTest, FindIgnoresCaseAndTheFirstWins) {
  ASSERT_NE(AddSetting("textcolor", "1"), nullptr);
  ASSERT_NE(AddSetting("TEXTCOLOR", "2"), nullptr);
  Setting *found = FindSetting("TextColor");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->value, "1");
  EXPECT_EQ(FindSetting("TextColour"), nullptr);
  EXPECT_EQ(FindSetting("TextColo"), nullptr);
  // Only a to z fold: "[" (0x5B) is no "{" (0x7B).
  AddSetting("a[", "x");
  EXPECT_EQ(FindSetting("A{"), nullptr);
  EXPECT_NE(FindSetting("A["), nullptr);
}

TEST_F(SettingsStoreTest, GetSettingWritesExactlySizeBytes) {
  AddSetting("Twelve", "123456789012");
  AddSetting("Thirteen", "1234567890123");
  AddSetting("Empty", "");
  struct {
    const char *key;
    uint16_t size;
    const char *text;
  } cases[] = {
      {"Twelve", 13, "123456789012"}, {"Thirteen", 13, "123456789012"}, {"Empty", 13, ""},
      {"Thirteen", 1, ""},            {"twelve", 5, "1234"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "/" + std::to_string(c.size));
    char buffer[32];
    std::memset(buffer, 'Z', sizeof buffer);
    ASSERT_EQ(GetSetting(c.key, buffer, c.size), buffer);
    EXPECT_STREQ(buffer, c.text);
    for (size_t i = std::strlen(c.text); i < c.size; ++i) EXPECT_EQ(buffer[i], '\0') << i;
    EXPECT_EQ(buffer[c.size], 'Z');
  }
  char buffer[13] = "Vz";
  EXPECT_EQ(GetSetting("Editor", buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "Vz");  // a default put there first survives
}

struct FileCase {
  const char *id;
  std::string bytes;
  Pairs stored;
};

TEST_F(SettingsStoreTest, FileCases) {
  const std::string long_line = "SystemLine=" + std::string(499, 'x') + "Editor=vi" + std::string(81, 'y');
  const FileCase cases[] = {
      {"empty-file", "", {}},
      {"crlf-ends", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"last-line-without-feed", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
      {"end-of-file-byte", "A=1\nB=2\x1A\nC=3\n", {{"A", "1"}, {"B", "2"}}},
      {"nul-cuts-line", std::string("A=1\0junk\nB=2\n", 13), {{"A", "1"}, {"B", "2"}}},
      // 600 bytes: the first 510 are one line, the other 90 another.
      {"long-line-in-pieces", long_line + "\n", {{"SystemLine", std::string(499, 'x')}, {"Editor", "vi" + std::string(81, 'y')}}},
      {"very-long-line", std::string(5000, '=') + "\nA=1\n", {{"A", "1"}}},
  };
  for (const FileCase &c : cases) {
    SCOPED_TRACE(c.id);
    Store(c.bytes);
    EXPECT_EQ(LoadSettingsFile(path.c_str()), 1);
    EXPECT_EQ(Stored(), c.stored);
    FreeSettings();
  }
  EXPECT_EQ(long_line.size(), 600u);
}

// A file others may have planted is read only when it is the user's own and
// no one else may write it (the tests run as root, whose files count as the
// user's; nobody's do not).
TEST_F(SettingsStoreTest, OwnSettingsFileIsReadOnlyWhenNoOneElseWroteIt) {
  struct TrustCase {
    const char *id;
    mode_t mode;
    bool owned_by_nobody;
    int result;
  };
  const TrustCase cases[] = {
      {"own, private", 0600, false, 1},
      {"own, readable by all", 0644, false, 1},
      {"own, group may write", 0664, false, SETTINGS_SHARED},
      {"own, every user may write", 0646, false, SETTINGS_SHARED},
      {"another user's", 0644, true, SETTINGS_OTHER_OWNER},
      {"another user's, every user may write", 0666, true, SETTINGS_OTHER_OWNER},
  };
  for (const TrustCase &c : cases) {
    SCOPED_TRACE(c.id);
    Store("Editor=touch planted\nEDIT_TOPIC_KEY=0x150\n");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.owned_by_nobody) { ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0); }
    EXPECT_EQ(LoadOwnSettingsFile(path.c_str()), c.result);
    EXPECT_EQ(Stored().empty(), c.result != 1);
    FreeSettings();
    // The other places keep their rules: a file that is there is read.
    EXPECT_EQ(LoadSettingsFile(path.c_str()), 1);
    FreeSettings();
    std::remove(path.c_str());
  }
  // A link of the user's own to another user's file is that file.
  Store("A=1\n");
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  std::string link_path = path + ".link";
  ASSERT_EQ(symlink(path.c_str(), link_path.c_str()), 0);
  EXPECT_EQ(LoadOwnSettingsFile(link_path.c_str()), SETTINGS_OTHER_OWNER);
  unlink(link_path.c_str());
  EXPECT_EQ(HeapLiveBlocks(), 0);
}

TEST_F(SettingsStoreTest, MissingFileAndDirectory) {
  EXPECT_EQ(LoadSettingsFile((::testing::TempDir() + "kovex_no_such.ini").c_str()), 0);
  std::string directory = ::testing::TempDir() + "kovex_settings_dir_" + std::to_string(getpid()) + ".ini";
  mkdir(directory.c_str(), 0700);
  EXPECT_EQ(LoadSettingsFile(directory.c_str()), SETTINGS_NOT_A_FILE);
  rmdir(directory.c_str());
  EXPECT_EQ(Stored(), Pairs{});
  // There and opened, but its read fails: the defaults, as for the directory.
  EXPECT_EQ(LoadSettingsFile(UNREADABLE_FILE), -1);
  EXPECT_EQ(Stored(), Pairs{});
  EXPECT_EQ(HeapLiveBlocks(), 0);
}

TEST_F(SettingsStoreTest, RecordThatCannotBeHadAddsNothing) {
  Store("A=1\nB=2\nC=3\n");
  HeapResetCounts();
  // The allocations of a load: pool, line buffer, then record, key and value
  // per line. The key copy of "B" fails: B is skipped, the rest is read.
  HeapFailAt(2 + 3 + 2);
  EXPECT_EQ(LoadSettingsFile(path.c_str()), 1);
  EXPECT_EQ(Stored(), (Pairs{{"A", "1"}, {"C", "3"}}));
  FreeSettings();
  EXPECT_EQ(HeapLiveBlocks(), 0);
  for (long n = 1; n <= 3; ++n) {  // record, key or value of a lone setting
    HeapFailAt(n);
    EXPECT_EQ(AddSetting("K", "V"), nullptr) << n;
    EXPECT_EQ(HeapLiveBlocks(), 0) << n;
  }
  HeapFailAt(2);  // no line buffer: the file is there but cannot be read
  EXPECT_EQ(LoadSettingsFile(path.c_str()), -1);
  EXPECT_EQ(HeapLiveBlocks(), 0);
}
}  // namespace
