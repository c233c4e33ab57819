// The search through a document, without a screen: where it finds, in what
// order, what it never finds, and what it leaves in the cache.
#include "viewer/search.h"

#include <gtest/gtest.h>

#include <string>

#include "document/document.h"
#include "document/topic_index.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "support/test_files.h"

namespace {

struct SearchTest : ::testing::Test {
  void SetUp() override { OutUseCodeset("UTF-8"); }
  void TearDown() override {
    if (document != nullptr) CloseDocument(document);
  }
  void Open(const std::string &bytes, const char *index_file = nullptr) {
    WriteBytes("search.txt", bytes);
    document = OpenDocument("search.txt", index_file);
    ASSERT_NE(document, nullptr);
  }
  // Searches from (line, column) of the named topic; "topic:line:column",
  // with "+" after it when it wrapped, or "none".
  std::string Find(const char *from, const char *text, bool backward, LineIndex line = 0, long column = 0,
                   bool at_start = true) {
    SearchText search;
    PrepareSearchText(&search, text);
    Topic *current = FindTopic(document, from);
    SearchHit hit;
    if (SearchDocument(document, current, &search, backward, line, column, at_start, &hit) != SEARCH_FOUND) return "none";
    return std::string(hit.topic->name) + ":" + std::to_string(hit.line) + ":" + std::to_string(hit.column) +
           (hit.wrapped ? "+" : "");
  }
  Document *document = nullptr;
};

const char BOOK[] =
    "Title:t\r\nkey before any marker\r\n"
    "Topic:a\r\none key\r\ntwo\r\n"
    "Topic:b\r\n<link key:a> x\r\nHidden:h\r\nhidden key\r\n"
    "@c\r\nno\r\n"
    "Topic:d\r\nlast KEY\r\n";

TEST_F(SearchTest, ForwardAndBackwardThroughTheTopicsInIndexOrder) {
  Open(BOOK);
  const struct {
    const char *id, *from, *text;
    bool backward;
    LineIndex line;
    long column;
    bool at_start;
    const char *found;
  } cases[] = {
      {"in-topic-from-top", "a", "key", false, 0, 0, true, "a:0:4"},
      {"after-the-match", "a", "key", false, 0, 4, false, "b:0:6"},
      {"in-hotspot-text", "b", "link key", false, 0, 0, true, "b:0:1"},
      {"target-not-searched", "b", "key:a", false, 0, 0, true, "none"},
      {"hidden-and-before-marker-skipped", "b", "key", false, 0, 6, false, "d:0:5"},
      {"wraps-to-the-first", "d", "key", false, 0, 5, false, "a:0:4+"},
      {"only-the-match-itself", "a", "one", false, 0, 0, false, "a:0:0+"},
      {"backward-from-top-line", "d", "key", true, 0, 0, true, "d:0:5"},
      {"backward-before-the-match", "d", "key", true, 0, 5, false, "b:0:6"},
      {"backward-wraps-to-the-last", "a", "key", true, 0, 4, false, "d:0:5+"},
      {"nowhere", "a", "zebra", false, 0, 0, true, "none"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Find(c.from, c.text, c.backward, c.line, c.column, c.at_start), c.found) << c.id;
}

TEST_F(SearchTest, MissesLeaveTheCacheAloneAndAHitEntersIt) {
  Open(BOOK);
  FindTopic(document, "a");
  EXPECT_EQ(Find("a", "nothing", false), "none");
  EXPECT_EQ(Count(&document->topics), 1);
  EXPECT_EQ(Find("a", "last", false), "d:0:0");
  EXPECT_EQ(Count(&document->topics), 2);
  EXPECT_STREQ(RecordOf<Topic>(document->topics.link)->name, "d");
}

// The walk over the other topics needs the entry array and then the read
// buffer; without either the search has not looked at the document, which is
// not the same as a miss, and it must leave neither a block nor a topic
// behind.
TEST_F(SearchTest, NoRoomForTheWalkIsToldApartFromAMiss) {
  Open(BOOK);
  Topic *current = FindTopic(document, "a");
  SearchText search;
  PrepareSearchText(&search, "last");
  SearchHit hit;
  for (long fail : {1L, 2L}) {
    SCOPED_TRACE(fail);
    long live = HeapLiveBlocks();
    HeapFailAt(fail);
    SearchOutcome outcome = SearchDocument(document, current, &search, false, 0, 0, true, &hit);
    HeapFailNever();
    EXPECT_EQ(outcome, SEARCH_NO_MEMORY);
    EXPECT_EQ(HeapLiveBlocks(), live);
    EXPECT_EQ(Count(&document->topics), 1);
  }
  // A match in the current topic needs no walk, so it is found all the same.
  PrepareSearchText(&search, "two");
  HeapFailFrom(1);
  SearchOutcome outcome = SearchDocument(document, current, &search, false, 0, 0, true, &hit);
  HeapFailNever();
  EXPECT_EQ(outcome, SEARCH_FOUND);
  EXPECT_EQ(Find("a", "last", false), "d:0:0");
}

TEST_F(SearchTest, ASecondTopicOfANameIsFoundByItsOffset) {
  Open("Topic:main\r\nstart\r\nTopic:x\r\nfirst\r\nTopic:x\r\nsecond word\r\n");
  EXPECT_EQ(Find("main", "word", false), "x:0:7");
  Topic *shown = RecordOf<Topic>(document->topics.link);
  EXPECT_TRUE(shown->shadowed);
  // A lookup by the name still gives the first topic of it.
  Topic *first = FindTopic(document, "x");
  EXPECT_NE(first, shown);
  EXPECT_STREQ(RecordOf<Line>(first->lines.link)->text, "first");
}

TEST_F(SearchTest, AnIndexWhoseOffsetsDoNotRiseIsSearchedTopicByTopic) {
  std::string book = "Topic:a\r\nalpha\r\nTopic:b\r\nbeta word\r\nTopic:c\r\ngamma word\r\n";
  WriteBytes("search.txt", book);
  // Written by hand, c before b, after the document (an older one is read anew).
  WriteBytes("search.IDX", "t\r\n       9:a\r\n      45:c\r\n      25:b\r\n");
  document = OpenDocument("search.txt", "search.IDX");
  ASSERT_NE(document, nullptr);
  ASSERT_FALSE(document->index_scanned);
  EXPECT_EQ(Find("a", "word", false), "c:0:6");
  EXPECT_EQ(Find("a", "word", true), "b:0:5+");
}

}  // namespace

namespace {

TEST_F(SearchTest, AnIndexFileThatNoLongerMatchesIsScannedAnew) {
  WriteBytes("search.txt", "Topic:a\r\nalpha\r\nTopic:b\r\nbeta\r\nTopic:c\r\ngamma word\r\n");
  // b and c moved since the index was written.
  WriteBytes("search.IDX", "t\r\n       9:a\r\n      20:b\r\n      30:c\r\n");
  document = OpenDocument("search.txt", "search.IDX");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(Find("a", "word", false), "c:0:6");
  EXPECT_TRUE(document->index_scanned);
}

}  // namespace
