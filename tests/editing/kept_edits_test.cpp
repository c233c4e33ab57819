// The records of refused edits: a topic is known by its name and the text
// the edit began from, never by its place, and a work file that changed or
// went since the refusal is no longer offered.
#include "editing/kept_edits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/heap.h"

#include "support/test_files.h"

namespace {

// A heap copy of the text, as the edit reads the copy kept aside.
EditedText Text(const std::string &bytes) {
  EditedText text{static_cast<char *>(HeapAlloc(bytes.size() + 1)), bytes.size()};
  std::memcpy(text.bytes, bytes.data(), bytes.size());
  return text;
}

struct KeptEditsTest : ::testing::Test {
  std::string work = "/tmp/kovex-kept-" + std::to_string(getpid());
  char work_name[EDIT_NAME_SIZE];
  EditFiles files{};
  void SetUp() override {
    WriteBytes(work, "alpha one\nprice \xE2\x82\xAC\n");
    std::strcpy(work_name, work.c_str());
    files.work_name = work_name;
    files.utf8 = true;
  }
  void TearDown() override {
    ForgetKeptEdits();
    unlink(work.c_str());
  }
  void Keep(const char *name, const std::string &topic) {
    EditedText text = Text(topic);
    KeepEdit(name, &files, &text);
    EXPECT_EQ(text.bytes, nullptr);  // taken over by the record
  }
  const KeptEdit *Find(const char *name, const std::string &topic) {
    EditedText text = Text(topic);
    const KeptEdit *kept = FindKeptEdit(name, &text);
    FreeEditedText(&text);
    return kept;
  }
};

TEST_F(KeptEditsTest, TopicIsKnownByItsNameAndTheTextItBeganFrom) {
  long live = HeapLiveBlocks();
  Keep("alpha", "alpha one\n");
  EXPECT_TRUE(TopicHasKeptEdit("alpha"));
  EXPECT_FALSE(TopicHasKeptEdit("alphabet"));
  const KeptEdit *kept = Find("alpha", "alpha one\n");
  ASSERT_NE(kept, nullptr);
  EXPECT_STREQ(kept->work_name, work.c_str());
  EXPECT_TRUE(kept->utf8);
  // Another topic of the same name, or this one after a change elsewhere.
  EXPECT_EQ(Find("alpha", "alpha one\nand more\n"), nullptr);
  EXPECT_EQ(Find("alpha", "alpha on\n"), nullptr);
  EXPECT_EQ(Find("beta", "alpha one\n"), nullptr);
  // An edit that ends another way takes the record with it; keeping the
  // same topic again replaces it.
  Keep("alpha", "alpha one\n");
  Keep("alpha", "alpha one\n");
  EditedText text = Text("alpha one\n");
  ForgetKeptEdit("alpha", &text);
  FreeEditedText(&text);
  EXPECT_FALSE(TopicHasKeptEdit("alpha"));
  EXPECT_EQ(HeapLiveBlocks(), live);
}

TEST_F(KeptEditsTest, WorkFileChangedOrGoneSinceTheRefusalIsDropped) {
  Keep("alpha", "alpha one\n");
  WriteBytes(work, "alpha one\nprice EUR, mended by hand\n");
  EXPECT_EQ(Find("alpha", "alpha one\n"), nullptr);
  EXPECT_FALSE(TopicHasKeptEdit("alpha"));

  WriteBytes(work, "alpha one\nprice \xE2\x82\xAC\n");
  Keep("alpha", "alpha one\n");
  unlink(work.c_str());
  EXPECT_EQ(Find("alpha", "alpha one\n"), nullptr);
  EXPECT_FALSE(TopicHasKeptEdit("alpha"));
}

TEST_F(KeptEditsTest, NothingIsKeptWhenMemoryRunsOut) {
  long live = HeapLiveBlocks();
  for (long n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EditedText text = Text("alpha one\n");
    HeapFailAt(n);
    KeepEdit("alpha", &files, &text);
    HeapFailNever();
    EXPECT_FALSE(TopicHasKeptEdit("alpha"));
    EXPECT_EQ(HeapLiveBlocks(), live);
  }
}

}  // namespace
