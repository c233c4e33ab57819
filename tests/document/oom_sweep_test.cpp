// Out-of-memory sweeps of the document store: opening a document (scanned, or
// read from its index file) and finding a topic with a full cache, with the
// 1st, 2nd, ... allocation made to fail in turn until the operation runs
// clean. Each failure must give the result its allocation stands for, and
// every block must go back when the document is closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/reserve.h"
#include "document/document.h"
#include "document/text_format.h"
#include "document/topic_index.h"
#include "document/topic_lines.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "support/test_files.h"

namespace {

// Title, topics of both marker forms, a hidden section and a topic with
// hotspots on several lines.
std::string SweepDocument() {
  return CrLf({"Title:Sweep book", "Topic:main", "first <one> line", "second <two:one> line", "@one", "one's text",
               "Hidden:aside", "never indexed", "Topic:two", "two <main>", "third", "@three", "last"});
}

using Entries = std::vector<std::pair<int32_t, std::string>>;

Entries EntriesOf(Chain *index) {
  Entries entries;
  for (Chain *at = index->link; at != END_MARK; at = at->link)
    entries.emplace_back(RecordOf<IndexEntry>(at)->offset, RecordOf<IndexEntry>(at)->name);
  return entries;
}

struct OpenCase {
  const char *id;
  const char *document;
  const char *index;  // written from the scan when not null
};
void PrintTo(const OpenCase &open_case, std::ostream *out) { *out << open_case.id; }

class OpenSweep : public ::testing::TestWithParam<OpenCase> {
 protected:
  void SetUp() override {
    WriteBytes(GetParam().document, SweepDocument());
    const char *index_name = GetParam().index;
    if (index_name != nullptr) {
      unlink(index_name);
      Document *scanned = OpenDocument(GetParam().document, index_name);
      ASSERT_NE(scanned, nullptr);
      SaveIndexFile(scanned, index_name);
      CloseDocument(scanned);
    } else {
      index_name = "oom_sweep_absent.IDX";
    }
    index_file = index_name;
    // What a clean open gives, and how many allocations it takes.
    HeapResetCounts();
    Document *document = OpenDocument(GetParam().document, index_file.c_str());
    ASSERT_NE(document, nullptr);
    whole = EntriesOf(DocumentIndex(document));
    clean_allocations = HeapAllocations();
    clean_title = DocumentTitle();
    CloseDocument(document);
    ASSERT_EQ(HeapLiveBlocks(), 0);
    ASSERT_EQ(whole.size(), 4u);
  }
  void TearDown() override { HeapFailNever(); }
  std::string index_file;
  long clean_allocations = 0;
  Entries whole;
  std::string clean_title;
};

TEST_P(OpenSweep, EachFailedAllocationGivesItsResultAndLeaksNothing) {
  // The open and the first need of every entry, in order: the Document
  // record, the document's line buffer, which every later read of the
  // document and of its index file uses, then the block of the index's arena
  // that holds every entry. An index file is read for its title at the open
  // and for its entries when they are needed. An entry that cannot be had is
  // never left out in silence: a scan that loses one gives no document, for
  // want of memory, and an index file that loses one is passed over for a
  // scan, as one that cannot be read to its end is.
  const bool scanned = GetParam().index == nullptr;
  const long first_entry = 3;
  ASSERT_EQ(clean_allocations, first_entry);
  for (long n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    HeapResetCounts();
    std::string out;
    OutSetCapture(&out);
    HeapFailAt(n);
    OpenFailure failure{READ_OK, 0, false};
    Document *document = OpenDocument(GetParam().document, index_file.c_str(), &failure);
    Entries entries;
    if (document != nullptr) entries = EntriesOf(DocumentIndex(document));
    HeapFailNever();
    OutSetCapture(nullptr);
    long asked = HeapAllocations();
    EXPECT_EQ(out, "");  // the driver tells (run_end_test.cpp)
    if (n < first_entry || (scanned && n == first_entry)) {
      EXPECT_EQ(document, nullptr);
      EXPECT_EQ(failure.read, READ_NO_MEMORY);
      EXPECT_EQ(failure.no_record, n == 1);
      EXPECT_EQ(HeapLiveBlocks(), 0);
      continue;
    }
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(DocumentTitle(), clean_title);
    EXPECT_EQ(entries, whole);
    EXPECT_EQ(document->index_scanned, scanned || n == first_entry);  // the scan stood in for the file
    CloseDocument(document);
    EXPECT_EQ(HeapLiveBlocks(), 0);
    if (n > asked) break;  // the switch was never reached: the open ran clean
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, OpenSweep,
                         ::testing::Values(OpenCase{"scanned", "oom_sweep_scan.txt", nullptr},
                                           OpenCase{"from_index_file", "oom_sweep_read.txt", "oom_sweep_read.IDX"}),
                         [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.id); });

// Topics t0 to t11 of three lines each, every line with a hotspot, so a load
// asks for many blocks: the Topic, the line buffer, then per line the parser's
// pool and buffers, its Hotspot and the Line.
std::string CacheDocument() {
  std::string bytes;
  for (int topic = 0; topic < 12; ++topic) {
    std::string name = "t" + std::to_string(topic);
    bytes += CrLf({"Topic:" + name, "to <t0> from " + name, "<back:t1> and <on:t2>", "plain " + name});
  }
  return bytes;
}

std::string CacheOrder(Document *document) {
  std::string names;
  for (Chain *at = document->topics.link; at != END_MARK; at = at->link)
    names += std::string(RecordOf<Topic>(at)->name) + " ";
  return names;
}

class FullCacheSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes("oom_sweep_cache.txt", CacheDocument());
    ReleaseReserve();
    baseline = HeapLiveBlocks();
  }
  void TearDown() override {
    HeapFailNever();
    ReleaseReserve();
  }
  // A document with t0 to t9 shown, t9 the most recent: the cache is full.
  Document *OpenWithFullCache() {
    Document *document = OpenDocument("oom_sweep_cache.txt", "oom_sweep_cache_absent.IDX");
    EXPECT_NE(document, nullptr);
    if (document == nullptr) return nullptr;
    for (int topic = 0; topic < CACHE_LIMIT; ++topic) FindTopic(document, ("t" + std::to_string(topic)).c_str());
    EXPECT_EQ(Count(&document->topics), CACHE_LIMIT);
    return document;
  }
  long baseline = 0;
};

TEST_F(FullCacheSweep, EveryFailedAllocationStillShowsTheTopic) {
  // The clean load: its allocations, and the topic and cache it gives.
  Document *document = OpenWithFullCache();
  ASSERT_NE(document, nullptr);
  AcquireReserve();
  long before = HeapAllocations();
  Topic *clean = FindTopic(document, "t11");
  long allocations = HeapAllocations() - before;
  ASSERT_NE(clean, nullptr);
  const std::string order = CacheOrder(document);
  EXPECT_EQ(order, "t11 t9 t8 t7 t6 t5 t4 t3 t2 t1 ");
  EXPECT_TRUE(ReserveHeld());
  CloseDocument(document);
  ReleaseReserve();
  EXPECT_EQ(HeapLiveBlocks(), baseline);
  // The Topic, the block of its arena that its text is read into (and its
  // Hotspots go after), and the array of its Lines.
  ASSERT_EQ(allocations, 3);

  for (long n = 1; n <= allocations + 1; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    document = OpenWithFullCache();
    ASSERT_NE(document, nullptr);
    AcquireReserve();
    HeapFailAt(n);
    Topic *topic = FindTopic(document, "t11");
    HeapFailNever();
    ASSERT_NE(topic, nullptr);
    EXPECT_STREQ(topic->name, "t11");
    // The retry after dropping the least recently used topic loads it whole.
    ASSERT_TRUE(LinkAllHotspots(topic));
    ASSERT_EQ(Count(&topic->lines), 3);
    EXPECT_STREQ(RecordOf<Line>(topic->lines.link)->text, "to <t0> from t11");
    EXPECT_EQ(Count(&topic->hotspots), 3);
    ASSERT_NE(topic->current_hotspot, nullptr);
    EXPECT_STREQ(topic->current_hotspot->target, "t0");
    EXPECT_EQ(CacheOrder(document), order);
    // A Topic record that cannot be had leaves the reserve alone; the blocks
    // of its text and its Lines hand it back; past the last one nothing fails.
    EXPECT_EQ(ReserveHeld(), n == 1 || n > allocations);
    CloseDocument(document);
    ReleaseReserve();
    EXPECT_EQ(HeapLiveBlocks(), baseline);
  }
}

// A scan stopped at the first screen's topic and read on afterwards asks for
// the blocks that the scan made at once asks for, in the same order, with the
// topic's load in between. Each failed in turn: a block of the scan stops
// it where the same failure stops the scan made at once, with the same
// entries and title, and for want of memory (before the topic is found, its
// lookup says so); a block of the load leaves the index whole and the scan
// sound; every block goes back.
struct ScanResult {
  Entries first;
  std::string second;
  ReadResult read;
};

ScanResult ScanAtOnce(const char *path, long failed) {
  TextStream *stream = StreamOpen(path, "r");
  EXPECT_NE(stream, nullptr);
  Chain index;
  InitChain(&index);
  Arena arena;
  InitArena(&arena);
  char title[TITLE_SIZE] = "";
  char line[LINE_BUFFER_SIZE];
  HeapResetCounts();
  if (failed > 0) HeapFailAt(failed);
  ReadResult read = ScanTopics(stream, &index, title, sizeof title, &arena, line);
  HeapFailNever();
  ScanResult result{EntriesOf(&index), title, read};
  FreeArena(&arena);
  StreamClose(stream);
  return result;
}

TEST(PausedScanSweep, EachFailedAllocationStopsWhereTheScanAtOnceStops) {
  const char *path = "oom_sweep_paused.txt";
  const std::string long_name(2 * PIECE_LIMIT, 'n');  // its line is read whole into a block
  WriteBytes(path, CrLf({"Title:Before", "Topic:main", "text", "Topic:two", "two <main> and <three>", "@" + long_name,
                         "text", "Title:After", "@three", "last"}));
  const ScanResult clean = ScanAtOnce(path, 0);
  const long scan_blocks = HeapAllocations();
  ASSERT_EQ(clean.first.size(), 4u);
  // The blocks of the scan up to the topic, and of the open and the load.
  long first_part;
  {
    TextStream *stream = StreamOpen(path, "r");
    Chain index;
    InitChain(&index);
    Arena arena;
    InitArena(&arena);
    char title[TITLE_SIZE] = "", line[LINE_BUFFER_SIZE];
    TopicScan scan;
    StartTopicScan(&scan, stream, &index, title, sizeof title, &arena, line);
    HeapResetCounts();
    ASSERT_EQ(RunTopicScan(&scan, "two"), READ_OK);
    first_part = HeapAllocations();
    DropTopicScan(&scan);
    FreeArena(&arena);
    StreamClose(stream);
  }
  HeapResetCounts();
  Document *document = OpenDocument(path, "oom_sweep_paused_absent.IDX", nullptr, true);
  ASSERT_NE(document, nullptr);
  const long open_blocks = HeapAllocations();
  ASSERT_NE(FindTopic(document, "two", true), nullptr);
  ASSERT_TRUE(DocumentScanPaused(document));
  ASSERT_EQ(FinishDocumentScan(document), READ_OK);
  const long load_blocks = HeapAllocations() - open_blocks - scan_blocks;
  CloseDocument(document);
  ASSERT_EQ(open_blocks, 2);
  ASSERT_GT(load_blocks, 0);
  ASSERT_GT(scan_blocks, first_part);  // the rest asks for blocks of its own

  for (long n = open_blocks + 1; n <= open_blocks + scan_blocks + load_blocks; ++n) {
    long in_scan = n - open_blocks;  // the scan's own count of the failed block, 0: the load's
    if (in_scan > first_part) in_scan = in_scan <= first_part + load_blocks ? 0 : in_scan - load_blocks;
    SCOPED_TRACE("allocation " + std::to_string(n) + ", of the scan " + std::to_string(in_scan));
    const ScanResult expected = in_scan > 0 ? ScanAtOnce(path, in_scan) : clean;
    HeapResetCounts();
    HeapFailAt(n);
    document = OpenDocument(path, "oom_sweep_paused_absent.IDX", nullptr, true);
    ASSERT_NE(document, nullptr);
    Topic *topic = FindTopic(document, "two", true);
    bool found_first = in_scan == 0 || in_scan > first_part;
    EXPECT_EQ(expected.read, in_scan > 0 ? READ_NO_MEMORY : READ_OK);
    if (found_first) {
      EXPECT_EQ(topic == nullptr, in_scan == 0 && document->lookup == READ_NO_MEMORY);
    } else {
      EXPECT_TRUE(topic == nullptr && document->lookup == READ_NO_MEMORY);
    }
    EXPECT_EQ(FinishDocumentScan(document), expected.read);
    HeapFailNever();
    EXPECT_EQ(DocumentScanFailure(document), expected.read);
    EXPECT_EQ(EntriesOf(DocumentIndex(document)), expected.first);
    EXPECT_EQ(DocumentTitle(), expected.second);
    CloseDocument(document);
    ReleaseReserve();
    EXPECT_EQ(HeapLiveBlocks(), 0);
  }
  std::remove(path);
}

}  // namespace
