// The count of every match in the document and a match's number among them,
// without a screen: what counts, in what order, and that the walk leaves the
// cache as it was.
#include "viewer/search_count.h"

#include <gtest/gtest.h>

#include <string>

#include "document/document.h"
#include "document/match_walk.h"
#include "document/topic_loading.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "support/test_files.h"

namespace {

struct SearchCountTest : ::testing::Test {
  void SetUp() override { OutUseCodeset("UTF-8"); }
  void TearDown() override {
    ForgetSearchCount();
    if (document != nullptr) CloseDocument(document);
  }
  void Open(const std::string &bytes) {
    ForgetSearchCount();
    if (document != nullptr) CloseDocument(document);
    WriteBytes("count.txt", bytes);
    document = OpenDocument("count.txt", nullptr);
    ASSERT_NE(document, nullptr);
  }
  long Count(const char *text) {
    SearchText search;
    PrepareSearchText(&search, text);
    return CountDocumentMatches(document, &search);
  }
  long Number(const char *text, const char *topic, LineIndex line, long column) {
    SearchText search;
    PrepareSearchText(&search, text);
    return MatchNumber(document, &search, FindTopic(document, topic), line, column);
  }
  Document *document = nullptr;
};

// "key" where the viewer shows it and where it never does (before the first
// marker, in a target, after "Hidden:"), and in shapes the parse changes
// (a hotspot's text, an escape, a tab, a carriage return in the line).
const char BOOK[] =
    "Title:t\r\nkey before any marker\r\n"
    "Topic:a\r\none key\r\nkeykey and kkey\r\n"
    "Topic:b\r\n<link key:a> <x:key>\r\nHidden:h\r\nhidden key\r\n"
    "@c\r\nk\\ey\tkey\r\n"
    "Topic:d\r\nlast KEY\r\n";

TEST_F(SearchCountTest, EveryShownMatchInIndexOrderAndNothingHidden) {
  Open(BOOK);
  EXPECT_EQ(Count("key"), 8);
  EXPECT_EQ(Count("keyk"), 1);
  EXPECT_EQ(Count("nowhere"), 0);
  EXPECT_EQ(Count("hidden"), 0);
  // Overlapping places count each, as `n` steps to each.
  Open("Topic:a\r\naaaa\r\n");
  EXPECT_EQ(Count("aa"), 3);
}

TEST_F(SearchCountTest, AMatchsNumberIsItsPlaceInThatOrder) {
  Open(BOOK);
  const struct {
    const char *topic;
    LineIndex line;
    long column;
    long number;
  } cases[] = {
      {"a", 0, 4, 1}, {"a", 1, 0, 2}, {"a", 1, 3, 3}, {"a", 1, 12, 4},
      {"b", 0, 6, 5}, {"c", 0, 0, 6},  {"c", 0, 8, 7}, {"d", 0, 5, 8},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Number("key", c.topic, c.line, c.column), c.number) << c.topic << ":" << c.line << ":" << c.column;
}

// Only Lines whose source can hold the text are parsed; the count is what a
// parse of every Line gives.
TEST_F(SearchCountTest, PassingLinesOverUnparsedCountsWhatTheParseOfAllWouldGive) {
  Open(BOOK);
  const char *texts[] = {"key", "k", "e", "link key", "key k", "y\t", "ey", " "};
  for (const char *text : texts) {
    SearchText search;
    PrepareSearchText(&search, text);
    MatchWalk walk;
    ASSERT_TRUE(StartMatchWalk(&walk, document, &search));
    long entry, by_walk = 0, by_parse = 0;
    for (Topic *topic; (topic = NextWalkTopic(&walk, &entry)) != nullptr;) {
      by_walk += VisitTopicMatches(&walk.raw, &search, topic, 0, INT32_MAX, 0, nullptr, nullptr);
      PutBackTopic(&walk, topic);
    }
    EndMatchWalk(&walk);
    for (IndexEntry *e = FirstIndexEntry(DocumentIndex(document)); e != nullptr;
         e = NextIndexEntry(DocumentIndex(document), e)) {
      Topic *topic = LoadTopicFile(document->file, e->offset, e->name);
      by_parse += VisitTopicMatches(nullptr, &search, topic, 0, INT32_MAX, 0, nullptr, nullptr);
      FreeTopic(topic);
    }
    EXPECT_EQ(by_walk, by_parse) << text;
  }
}

TEST_F(SearchCountTest, TheWalkLeavesTheCacheAndTheHeapAsTheyWere) {
  Open(BOOK);
  Topic *on_view = FindTopic(document, "b");
  long live = HeapLiveBlocks();
  EXPECT_EQ(Count("key"), 8);
  ForgetSearchCount();
  EXPECT_EQ(HeapLiveBlocks(), live);
  EXPECT_EQ(::Count(&document->topics), 1);
  EXPECT_EQ(RecordOf<Topic>(document->topics.link), on_view);
  // Out of memory at any step, the count says so and leaves nothing behind.
  for (long fail = 1; fail <= 8; ++fail) {
    SCOPED_TRACE(fail);
    HeapFailAt(fail);
    long counted = Count("key");
    HeapFailNever();
    EXPECT_TRUE(counted == 8 || counted == -1);
    ForgetSearchCount();
    EXPECT_EQ(HeapLiveBlocks(), live);
    EXPECT_EQ(::Count(&document->topics), 1);
  }
}

TEST_F(SearchCountTest, AnIndexFileThatNoLongerMatchesIsScannedAnew) {
  WriteBytes("count.txt", "Topic:a\r\nalpha\r\nTopic:b\r\nbeta word\r\nTopic:c\r\ngamma word\r\n");
  WriteBytes("count.IDX", "t\r\n       9:a\r\n      20:b\r\n      30:c\r\n");
  document = OpenDocument("count.txt", "count.IDX");
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(Count("word"), 2);
  EXPECT_TRUE(document->index_scanned);
  EXPECT_EQ(Number("word", "c", 0, 6), 2);
}

}  // namespace
