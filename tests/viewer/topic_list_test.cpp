#include "viewer/topic_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/topic_index.h"
#include "document/topic_records.h"
#include "platform/output.h"
#include "viewer/go_to.h"

namespace {

const int16_t BACKSPACE = 8, ENTER = 13, ESC = 0x1B, UP = 0x148, DOWN = 0x150, PAGE_DOWN = 0x151, END = 0x14F;

struct TopicListTest : ::testing::Test {
  void SetUp() override {
    OutUseCodeset("UTF-8");
    InitChain(&index);
    int64_t offset = 10;
    for (const char *name : {"main", "Alpha", "alphabet", "beta", "\x83\x41x", "dup", "dup"}) {
      AddIndexEntry(&index, offset, name);
      offset += 100;
    }
  }
  void TearDown() override { FreeChain(&index); }
  std::vector<std::string> Shown(const TopicList &list) {
    std::vector<std::string> names;
    for (long i = 0; i < list.shown_count; ++i) names.push_back(list.entries[list.shown[i]]->name);
    return names;
  }
  Chain index;
};

TEST_F(TopicListTest, FilterNarrowsAndWidensAndKeepsTheSelection) {
  TopicList list;
  ASSERT_TRUE(OpenTopicList(&list, &index, nullptr, 310, "beta"));
  EXPECT_EQ(list.base_count, 7);
  EXPECT_STREQ(SelectedEntry(&list)->name, "beta");
  TopicListKey(&list, 'A', 22);
  // Compared as names are; "A" never matches the trail byte 0x41 of ア.
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"main", "Alpha", "alphabet", "beta"}));
  EXPECT_STREQ(SelectedEntry(&list)->name, "beta");
  TopicListKey(&list, 'L', 22);
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"Alpha", "alphabet"}));
  EXPECT_STREQ(SelectedEntry(&list)->name, "Alpha");  // beta went: the first
  TopicListKey(&list, 'z', 22);
  EXPECT_TRUE(Shown(list).empty());
  EXPECT_EQ(SelectedEntry(&list), nullptr);
  EXPECT_EQ(TopicListKey(&list, ENTER, 22), LIST_GOING);  // nothing to go to
  TopicListKey(&list, BACKSPACE, 22);
  TopicListKey(&list, BACKSPACE, 22);
  TopicListKey(&list, BACKSPACE, 22);
  EXPECT_EQ(list.shown_count, 7);
  CloseTopicList(&list);
}

TEST_F(TopicListTest, MovesByRowAndPageAndChoosesByOffset) {
  TopicList list;
  ASSERT_TRUE(OpenTopicList(&list, &index, nullptr, 0, "nothing"));
  EXPECT_EQ(list.selected, 0);  // the topic on view is not there: the first
  TopicListKey(&list, UP, 3);
  EXPECT_EQ(list.selected, 0);
  TopicListKey(&list, PAGE_DOWN, 3);  // a page of 3 rows moves by 2
  EXPECT_EQ(list.selected, 2);
  TopicListKey(&list, DOWN, 3);
  EXPECT_EQ(list.selected, 3);
  EXPECT_EQ(list.top, 1);
  TopicListKey(&list, END, 3);
  EXPECT_EQ(list.selected, 6);
  EXPECT_EQ(list.top, 4);
  // The second "dup", by its own offset.
  EXPECT_EQ(TopicListKey(&list, ENTER, 3), LIST_CHOSEN);
  EXPECT_EQ(SelectedEntry(&list)->offset, 610);
  EXPECT_EQ(TopicListKey(&list, 'q', 3), LIST_GOING);  // a letter filters, never quits
  EXPECT_EQ(TopicListKey(&list, ESC, 3), LIST_CANCELLED);
  CloseTopicList(&list);
  // Go-to's candidates: names beginning with the prefix.
  ASSERT_TRUE(OpenTopicList(&list, &index, "ALP", 0, nullptr));
  EXPECT_EQ(Shown(list), (std::vector<std::string>{"Alpha", "alphabet"}));
  CloseTopicList(&list);
}

TEST_F(TopicListTest, CompletionTakesTheSharedPrefixOfWholeCharacters) {
  AddIndexEntry(&index, 900, "\x83\x41\x83\x43");  // アイ, which shares ア with アx
  const struct {
    const char *typed;
    const char *completed;
    long count;
  } cases[] = {
      {"al", "Alpha", 2},          // spelt as the first name spells it
      {"alphab", "alphabet", 1},   // unique: the whole name
      {"b", "beta", 1},
      {"x", "x", 0},               // none: the text stays
      {"", "", 8},
      {"\x83", "\x83\x41", 2},     // アx and アイ share ア, not half of the next
      {"d", "dup", 2},
  };
  for (const auto &c : cases) {
    char completed[INPUT_SIZE];
    EXPECT_EQ(CompleteName(&index, c.typed, completed, sizeof completed), c.count) << c.typed;
    EXPECT_STREQ(completed, c.completed) << c.typed;
  }
}

}  // namespace
