#include "document/document.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/reserve.h"
#include "document/topic_index.h"
#include "document/topic_loading.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "support/failing_reads.h"
#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

using Entries = std::vector<std::pair<int64_t, std::string>>;

Entries EntriesOf(Chain *index) {
  Entries entries;
  for (Chain *at = index->link; at != END_MARK; at = at->link)
    entries.emplace_back(RecordOf<IndexEntry>(at)->offset, RecordOf<IndexEntry>(at)->name);
  return entries;
}

std::vector<std::string> LinesOf(Topic *topic) {
  std::vector<std::string> lines;
  for (Chain *at = topic->lines.link; at != END_MARK; at = at->link) lines.push_back(RecordOf<Line>(at)->text);
  return lines;
}

// Topics A to L with one line each; "hub" links to B; ア and ヂ differ only in
// the case of their second bytes.
std::string CacheDocument() {
  std::string bytes;
  for (char name = 'A'; name <= 'L'; ++name) bytes += CrLf({std::string("Topic:") + name, std::string("text of ") + name});
  bytes += CrLf({"Topic:hub", "go to <B>", "Topic:\x83\x41", "katakana a", "@" + std::string(3000, 'N'), "long"});
  return bytes;
}

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    // A file of each test's own: CTest runs these tests side by side in one
    // directory, and a rewrite under a reader would cut its document short.
    std::string file = std::string("cache_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    WriteBytes(file, CacheDocument());
    document = OpenDocument(file.c_str(), "cache_absent.IDX");
    ASSERT_NE(document, nullptr);
  }
  void TearDown() override {
    HeapFailNever();
    ReleaseReserve();
    CloseDocument(document);
  }
  // The cache's names, most recently used first.
  std::string Order() {
    std::string names;
    for (Chain *at = document->topics.link; at != END_MARK; at = at->link) names += RecordOf<Topic>(at)->name;
    return names;
  }
  void Show(const char *names) {
    for (const char *name = names; *name != '\0'; ++name) ASSERT_NE(FindTopic(document, std::string(1, *name).c_str()), nullptr);
  }
  Document *document = nullptr;
};

TEST_F(Cache, NameNotInTheIndex) {
  EXPECT_EQ(FindTopic(document, "absent"), nullptr);  // empty cache
  Show("AB");
  StepBack(document);
  EXPECT_EQ(document->back_count, 1);
  Topic *shown = FindTopic(document, "absent");
  ASSERT_NE(shown, nullptr);
  EXPECT_STREQ(shown->name, "A");  // the one on the screen after the back step
  EXPECT_EQ(document->back_count, 0);
}

TEST_F(Cache, HitIgnoresCaseAndKeepsWindow) {
  Show("ABC");
  Topic *b = FindTopic(document, "B");
  b->top_line = 5;
  Show("D");
  EXPECT_EQ(FindTopic(document, "b"), b);
  EXPECT_EQ(b->top_line, 5);
  EXPECT_EQ(Order(), "BDCA");
  Topic *katakana = FindTopic(document, "\x83\x41");
  ASSERT_NE(katakana, nullptr);
  EXPECT_STREQ(RecordOf<Line>(katakana->lines.link)->text, "katakana a");
  // A second byte never folds: this is another name, which no topic has,
  // so the topic on view stays.
  Topic *d = FindTopic(document, "D");
  EXPECT_EQ(FindTopic(document, "\x83\x61"), d);
}

TEST_F(Cache, ElevenTopicsKeepTheLastTen) {
  Topic *a = FindTopic(document, "A");
  a->top_line = 3;
  Show("BCDEFGHIJK");
  EXPECT_EQ(Count(&document->topics), CACHE_LIMIT);
  EXPECT_EQ(Order(), "KJIHGFEDCB");
  Topic *again = FindTopic(document, "A");
  EXPECT_EQ(again->top_line, 0);  // loaded afresh
  EXPECT_EQ(Order(), "AKJIHGFEDC");
}

TEST_F(Cache, StepBackWalksTheCache) {
  Show("DCBA");
  const char *expected[] = {"BACD", "CBAD", "DCBA", "DCBA", "CDBA", "BCDA", "ABCD", "ABCD"};
  const int counts[] = {1, 2, 3, 0, 1, 2, 3, 0};
  for (int step = 0; step < 8; ++step) {
    Topic *shown = StepBack(document);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::string(1, shown->name[0]), std::string(1, expected[step][0])) << step;
    EXPECT_EQ(Order(), expected[step]) << step;
    EXPECT_EQ(document->back_count, counts[step]) << step;
  }
  StepBack(document);
  StepBack(document);  // CABD
  FindTopic(document, "B");
  EXPECT_EQ(document->back_count, 0);
  EXPECT_STREQ(StepBack(document)->name, "C");  // the walk starts over
}

TEST_F(Cache, StepBackOnOneOrNoTopic) {
  EXPECT_EQ(StepBack(document), nullptr);
  EXPECT_EQ(document->back_count, 0);
  Topic *a = FindTopic(document, "A");
  EXPECT_EQ(StepBack(document), a);
  EXPECT_EQ(document->back_count, 0);
}

TEST_F(Cache, NamesLongerThanTheNameBuffers) {
  std::string name(3000, 'n');
  Topic *topic = FindTopic(document, name.c_str());
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(std::string(topic->name), name);
  EXPECT_STREQ(RecordOf<Line>(topic->lines.link)->text, "long");
}

// A name longer than a line buffer (a marker line is taken whole) is found
// whole by name and by its place alike: a cut copy would name no topic.
TEST(Document, NameLongerThanALineBufferIsFoundByNameAndByPlace) {
  const std::string name(5000, 'L');
  WriteBytes("long_name.txt", CrLf({"Topic:main", "m", "Topic:" + name, "long text", "Topic:z", "z"}));
  Document *document = OpenDocument("long_name.txt", "long_name_absent.IDX");
  ASSERT_NE(document, nullptr);
  int64_t offset = SerchIndex(&document->index, name.c_str());
  ASSERT_NE(offset, 0);
  for (bool by_place : {true, false}) {
    SCOPED_TRACE(by_place ? "by place" : "by name");
    FreeCachedTopics(document);
    ASSERT_NE(FindTopic(document, "main"), nullptr);
    Topic *topic = by_place ? FindTopicAt(document, offset, name.c_str()) : FindTopic(document, name.c_str());
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(std::string(topic->name), name);
    EXPECT_EQ(LinesOf(topic), std::vector<std::string>{"long text"});
  }
  CloseDocument(document);
}

TEST_F(Cache, OutOfMemoryDropsTheLeastRecentlyUsed) {
  Show("ABC");  // cache C B A
  AcquireReserve();
  HeapFailAt(3);  // the first load's first block of records, after the Topic and the line buffer
  Topic *d = FindTopic(document, "D");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Order(), "DCB");
  EXPECT_FALSE(ReserveHeld());
}

TEST_F(Cache, LinkTargetInsideAFreedTopic) {
  Topic *hub = FindTopic(document, "hub");
  ASSERT_NE(hub->current_hotspot, nullptr);
  // The only cached topic is freed by the retry; the name it holds must
  // still name the topic that loads.
  HeapFailAt(3);
  Topic *b = FindTopic(document, hub->current_hotspot->target);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, "B");
  EXPECT_EQ(Order(), "B");
}

// The run cannot go on: the lookup says so, and the driver ends it with the
// message for a topic without memory (run_end_test.cpp).
TEST_F(Cache, OutOfMemoryWithNothingLeftToDropEnds) {
  Show("AB");
  HeapFailFrom(3);
  EXPECT_EQ(FindTopic(document, "C"), nullptr);
  HeapFailNever();
  EXPECT_EQ(document->lookup, READ_NO_MEMORY);
  EXPECT_EQ(Count(&document->topics), 0);  // every topic was dropped to make room
}

TEST(Document, MissingFileAndTitles) {
  std::string out;
  OutSetCapture(&out);
  OpenFailure failure;
  EXPECT_EQ(OpenDocument("no_such_document.txt", "no_such.IDX", &failure), nullptr);
  OutSetCapture(nullptr);
  // The host's reason goes up for the driver to tell (run_end_test.cpp).
  EXPECT_EQ(out, "");
  EXPECT_EQ(failure.read, READ_ERROR);
  EXPECT_EQ(failure.host_error, ENOENT);

  WriteBytes("untitled.txt", CrLf({"Topic:main", "x"}));
  Document *document = OpenDocument("untitled.txt", "untitled_absent.IDX");
  ASSERT_NE(document, nullptr);
  EXPECT_STREQ(DocumentTitle(), "");
  CloseDocument(document);

  WriteBytes("titled.txt", CrLf({"Title:" + std::string(300, 'T'), "Topic:main"}));
  document = OpenDocument("titled.txt", "titled_absent.IDX");
  EXPECT_EQ(std::string(DocumentTitle()), std::string(300, 'T'));
  CloseDocument(document);
}

TEST(Document, RecordThatCannotBeHad) {
  WriteBytes("record.txt", CrLf({"Topic:main"}));
  std::string out;
  OutSetCapture(&out);
  HeapFailAt(1);
  OpenFailure failure;
  EXPECT_EQ(OpenDocument("record.txt", "record_absent.IDX", &failure), nullptr);
  HeapFailNever();
  OutSetCapture(nullptr);
  // Told by the driver (run_end_test.cpp), not here.
  EXPECT_EQ(out, "");
  EXPECT_EQ(failure.read, READ_NO_MEMORY);
  EXPECT_TRUE(failure.no_record);
}

TEST(Document, IndexFileThatCannotBeCreated) {
  WriteBytes("saved.txt", CrLf({"Topic:main", "main text"}));
  Document *document = OpenDocument("saved.txt", "saved_absent.IDX");
  ASSERT_NE(document, nullptr);
  std::string out;
  OutSetCapture(&out);
  SaveIndexFile(document, "no_such_directory/saved.IDX");
  OutSetCapture(nullptr);
  // nothing to see, nothing made, and the document reads on as before
  EXPECT_EQ(out, "");
  EXPECT_FALSE(FileExists("no_such_directory"));
  Topic *main_topic = FindTopic(document, "main");
  ASSERT_NE(main_topic, nullptr);
  EXPECT_STREQ(RecordOf<Line>(main_topic->lines.link)->text, "main text");
  CloseDocument(document);
}

// The document's reads fail once it is open: a topic that runs past what
// the stream holds is not shown cut short; the topic on view stays.
TEST(Document, ReadErrorKeepsTheTopicOnView) {
  std::string bytes = CrLf({"Title:Cut", "Topic:main", "main text", "Topic:long"});
  for (int i = 0; i < 2000; ++i) bytes += "a line of the long topic " + std::to_string(i) + "\r\n";
  WriteBytes("cut.txt", bytes);
  int fd = NextDescriptor();
  Document *document = OpenDocument("cut.txt", "cut_absent.IDX");
  ASSERT_NE(document, nullptr);
  Topic *main_topic = FindTopic(document, "main");  // the buffer holds the start again
  ASSERT_NE(main_topic, nullptr);
  EXPECT_EQ(document->lookup, READ_OK);
  ASSERT_TRUE(FailReadsOn(fd));
  EXPECT_EQ(FindTopic(document, "long"), main_topic);
  EXPECT_EQ(document->lookup, READ_ERROR);
  EXPECT_EQ(Count(&document->topics), 1);
  EXPECT_EQ(FindTopic(document, "main"), main_topic);  // a cached topic needs no read
  EXPECT_EQ(document->lookup, READ_OK);
  FreeCachedTopics(document);
  EXPECT_EQ(FindTopic(document, "long"), nullptr);  // nothing on view: nothing to show
  EXPECT_EQ(document->lookup, READ_ERROR);
  CloseDocument(document);
}

// A lookup for the screen may give a long topic paused after its first
// Lines. When the rest cannot be read, the topic is replaced as a load that
// failed the same way: after a read error by the topic before it, with
// `lookup` READ_ERROR; out of memory by the topic loaded again whole.
TEST(Document, CutPausedTopicIsReplacedAsAFailedLoad) {
  std::string bytes = CrLf({"Title:Cut", "Topic:main", "main text", "Topic:long"});
  for (int i = 0; i < 30000; ++i) bytes += "a line of the long topic " + std::to_string(i) + "\r\n";
  WriteBytes("paused.txt", bytes);
  for (bool read_error : {true, false}) {
    SCOPED_TRACE(read_error ? "read error" : "out of memory");
    int fd = NextDescriptor();
    Document *document = OpenDocument("paused.txt", "paused_absent.IDX");
    ASSERT_NE(document, nullptr);
    Topic *main_topic = FindTopic(document, "main");
    Topic *paused = FindTopic(document, "long", true);
    ASSERT_NE(paused, nullptr);
    ASSERT_TRUE(TopicLoadPaused(paused));
    int64_t offset = paused->offset;
    AcquireReserve();
    if (read_error) {
      ASSERT_TRUE(FailReadsOn(fd));
    } else {
      HeapFailAt(1);  // the rest's reading fails, the whole load after it does not
    }
    Topic *shown = FinishShownTopic(document, paused);
    HeapFailNever();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(document->lookup, read_error ? READ_ERROR : READ_OK);
    if (read_error) {
      EXPECT_EQ(shown, main_topic);
      EXPECT_EQ(Count(&document->topics), 1);
    } else {
      EXPECT_STREQ(shown->name, "long");
      EXPECT_EQ(shown->offset, offset);
      EXPECT_FALSE(TopicLoadPaused(shown));
      EXPECT_EQ(shown->line_count, 30000);
      EXPECT_EQ(RecordOf<Topic>(document->topics.link), shown);
    }
    ReleaseReserve();
    CloseDocument(document);
    EXPECT_EQ(HeapLiveBlocks(), 0);
  }
}

// Opened to be scanned later, the document is read by the first lookup for
// the screen no further than that topic's marker line: a topic near the end
// is found late, a missing one when all is read. The rest is read
// whole before anything else, by the scan or by any walk of the index, and a
// read error in it is the document's: part of an index is no index, so no
// lookup answers from it.
TEST(Document, ScanLaterStopsAtTheFirstTopicAndReadsTheRestWhole) {
  std::string bytes = CrLf({"Title:First", "Topic:main", "main text", "@second", "text"});
  // More than the stream reads at once, so that the rest needs reads of its own.
  for (int i = 0; i < 5000; ++i) bytes += "Topic:t" + std::to_string(i) + "\r\nsome text of the topic\r\n";
  bytes += CrLf({"Title:Later", "Topic:last", "last text"});
  WriteBytes("scan_later.txt", bytes);
  Document *whole = OpenDocument("scan_later.txt", "scan_later_absent.IDX");
  ASSERT_NE(whole, nullptr);
  const Entries entries = EntriesOf(DocumentIndex(whole));
  CloseDocument(whole);
  ASSERT_EQ(entries.size(), 5003u);
  enum Rest { READ_BY_SCAN, READ_BY_WALK, READ_FAILS };
  const struct {
    const char *first;
    bool stops;
    const char *title;  // when the lookup is done
    Rest rest;
  } cases[] = {
      {"MAIN", true, "First", READ_BY_SCAN}, {"second", true, "First", READ_BY_WALK},
      {"main", true, "First", READ_FAILS},   {"last", true, "Later", READ_BY_WALK},
      {"absent", false, "Later", READ_BY_SCAN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.first) + (c.rest == READ_FAILS ? ", reads fail" : ""));
    int fd = NextDescriptor();
    Document *document = OpenDocument("scan_later.txt", "scan_later_absent.IDX", nullptr, true);
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(DocumentTitle(), "");  // nothing read yet
    Topic *topic = FindTopic(document, c.first, true);
    EXPECT_EQ(topic != nullptr, std::string(c.first) != "absent");
    EXPECT_EQ(DocumentScanPaused(document), c.stops);
    EXPECT_STREQ(DocumentTitle(), c.title);
    if (c.rest == READ_FAILS) {
      ASSERT_TRUE(FailReadsOn(fd));
      EXPECT_EQ(FinishDocumentScan(document), READ_ERROR);
      EXPECT_EQ(DocumentScanFailure(document), READ_ERROR);
      EXPECT_FALSE(DocumentHasTopic(document, "main"));
      EXPECT_EQ(FindTopic(document, "second"), topic);
      EXPECT_EQ(document->lookup, READ_ERROR);
    } else {
      if (c.rest == READ_BY_SCAN) {
        EXPECT_EQ(FinishDocumentScan(document), READ_OK);
      }
      EXPECT_EQ(EntriesOf(DocumentIndex(document)), entries);
      EXPECT_STREQ(DocumentTitle(), "Later");
      EXPECT_FALSE(DocumentScanPaused(document));
      EXPECT_EQ(DocumentScanFailure(document), READ_OK);
    }
    CloseDocument(document);
    EXPECT_EQ(HeapLiveBlocks(), 0);
  }
  std::remove("scan_later.txt");
}

TEST(Document, ReadErrorsWhileOpening) {
  // The scan cannot read the document: it ends as a document that cannot be opened.
  std::string out;
  OutSetCapture(&out);
  OpenFailure failure;
  EXPECT_EQ(OpenDocument(UNREADABLE_FILE, "unreadable_absent.IDX", &failure), nullptr);
  EXPECT_EQ(failure.read, READ_ERROR);
  EXPECT_EQ(failure.host_error, 0);  // opened, but not read to its end
  OutSetCapture(nullptr);
  EXPECT_EQ(out, "");  // told by the driver (run_end_test.cpp)
  // An index file that cannot be read: the document is scanned instead.
  WriteBytes("indexed.txt", CrLf({"Title:Scanned", "Topic:main", "text"}));
  Document *document = OpenDocument("indexed.txt", UNREADABLE_FILE);
  ASSERT_NE(document, nullptr);
  EXPECT_STREQ(DocumentTitle(), "Scanned");
  EXPECT_EQ(SerchIndex(DocumentIndex(document), "main"), 27);
  EXPECT_EQ(Count(DocumentIndex(document)), 1);
  CloseDocument(document);
}

// An index file is looked through for the topics asked for until a lookup
// goes far into it; its entries are read when something needs them all. A
// file cut while the document is open, or one whose reads then fail, gives
// what can be read, or the scan, never a signal.
TEST(Document, IndexFileIsReadAsItIsNeeded) {
  std::string bytes = "Title:Lazy\r\nTopic:main\r\nmain text\r\n";
  for (int i = 0; i < 8000; ++i) bytes += "Topic:t" + std::to_string(i) + "\r\ntext " + std::to_string(i) + "\r\n";
  WriteBytes("lazy.txt", bytes);
  std::remove("lazy.IDX");
  Document *scanned = OpenDocument("lazy.txt", "lazy.IDX");
  ASSERT_NE(scanned, nullptr);
  Entries all = EntriesOf(DocumentIndex(scanned));
  ASSERT_EQ(SaveIndexFile(scanned, "lazy.IDX"), 0);
  CloseDocument(scanned);
  ASSERT_EQ(all.size(), 8001u);

  HeapResetCounts();
  Document *document = OpenDocument("lazy.txt", "lazy.IDX");
  ASSERT_NE(document, nullptr);
  EXPECT_STREQ(DocumentTitle(), "Lazy");
  Topic *main_topic = FindTopic(document, "main");
  ASSERT_NE(main_topic, nullptr);
  Topic *far = FindTopic(document, "T7999");  // the first lookup that goes far
  ASSERT_NE(far, nullptr);
  EXPECT_STREQ(RecordOf<Line>(far->lines.link)->text, "text 7999");
  EXPECT_LT(HeapAllocations(), 20);  // no entry was made
  EXPECT_EQ(FindTopic(document, "t4000")->offset, SerchIndex(DocumentIndex(document), "t4000"));
  EXPECT_EQ(EntriesOf(DocumentIndex(document)), all);
  EXPECT_FALSE(document->index_scanned);
  CloseDocument(document);

  // Cut to its first half while open: the entries that are left.
  document = OpenDocument("lazy.txt", "lazy.IDX");
  ASSERT_NE(document, nullptr);
  std::string index = ReadBytes("lazy.IDX");
  std::string half = index.substr(0, index.find('\n', index.size() / 2) + 1);
  WriteBytes("lazy.IDX", half);
  EXPECT_EQ(FindTopic(document, "t7999"), nullptr);  // not in what is left, nothing on view
  Entries left = EntriesOf(DocumentIndex(document));
  EXPECT_EQ(left, Entries(all.begin(), all.begin() + static_cast<long>(left.size())));
  EXPECT_LT(left.size(), all.size());
  CloseDocument(document);
  WriteBytes("lazy.IDX", index);

  // Reads of the index file fail once it is open: the document is scanned.
  int document_fd = NextDescriptor();
  document = OpenDocument("lazy.txt", "lazy.IDX");
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(FailReadsOn(document_fd + 1));
  Topic *last = FindTopic(document, "t7999");
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(RecordOf<Line>(last->lines.link)->text, "text 7999");
  EXPECT_TRUE(document->index_scanned);
  EXPECT_EQ(EntriesOf(DocumentIndex(document)), all);
  CloseDocument(document);
}

// An index file that cannot be read to its end is replaced by a scan; when
// that scan runs out of memory for its entries, the index holds part of the
// document, and every caller is told so (the driver ends the run) rather
// than walking it as if it were whole. Nor is it written as an index file.
TEST(Document, ScanInsteadOfAnIndexFileThatRunsOutOfMemoryIsTold) {
  std::string bytes = "Title:Short\r\nTopic:main\r\nmain text\r\n";
  for (int i = 0; i < 2000; ++i) bytes += "Topic:t" + std::to_string(i) + "\r\ntext\r\n";
  WriteBytes("short_memory.txt", bytes);
  std::remove("short_memory.IDX");
  Document *scanned = OpenDocument("short_memory.txt", "short_memory.IDX");
  ASSERT_NE(scanned, nullptr);
  ASSERT_EQ(SaveIndexFile(scanned, "short_memory.IDX"), 0);
  CloseDocument(scanned);
  const std::string index = ReadBytes("short_memory.IDX");

  int document_fd = NextDescriptor();
  Document *document = OpenDocument("short_memory.txt", "short_memory.IDX");
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(FailReadsOn(document_fd + 1));
  HeapFailFrom(1);
  Chain *partial = DocumentIndex(document);
  HeapFailNever();
  EXPECT_LT(Count(partial), 2001);
  EXPECT_EQ(DocumentScanFailure(document), READ_NO_MEMORY);
  EXPECT_EQ(FindTopic(document, "t1999"), nullptr);
  EXPECT_EQ(document->lookup, READ_NO_MEMORY);
  errno = 0;
  EXPECT_EQ(SaveIndexFile(document, "short_memory.IDX"), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(ReadBytes("short_memory.IDX"), index);
  CloseDocument(document);
}

// Writing the index over the document itself would leave the index where the
// text was: a document named like its index file (-M on MANUAL.IDX), or -I
// naming the document, or another name of the same file.
TEST(Document, IndexFileThatIsTheDocumentIsNotWritten) {
  const std::string text = CrLf({"Topic:main", "text"});
  WriteBytes("self.IDX", text);
  ASSERT_EQ(link("self.IDX", "self_link.txt"), 0);
  Document *document = OpenDocument("self.IDX", "absent.IDX");
  ASSERT_NE(document, nullptr);
  SaveIndexFile(document, "self.IDX");
  SaveIndexFile(document, "self_link.txt");
  EXPECT_EQ(ReadBytes("self.IDX"), text);
  SaveIndexFile(document, "other.IDX");  // any other name is written as always
  EXPECT_EQ(ReadBytes("other.IDX"), "\r\n      12:main\r\n");
  CloseDocument(document);
  unlink("self_link.txt");
}

// Offsets that follow no marker line of their topic's name (a hand-made
// index, or one the document no longer matches): the first load that meets
// one replaces the index with a scan, once, and says so on the next screen.
TEST(Document, IndexThatMissesItsMarkerLinesIsReplacedByAScan) {
  const std::string text = CrLf({"Topic:first", "first text", "Topic:second", "second text"});
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"negative", "t\r\n      -7:first\r\n"},
      {"beyond the end", "t\r\n 9999999:first\r\n"},
      {"least", "t\r\n-9223372036854775808:first\r\n"},
      {"one byte off", "t\r\n      12:first\r\n"},
      {"another topic's offset", "t\r\n      39:first\r\n      13:second\r\n"},
  };
  for (const auto &[id, index] : cases) {
    SCOPED_TRACE(id);
    WriteBytes("handmade.txt", text);
    WriteBytes("handmade.IDX", index);
    AgeFile("handmade.txt", 100);  // the index file is the newer one
    Document *document = OpenDocument("handmade.txt", "handmade.IDX");
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->rescan_untold);
    Topic *first = FindTopic(document, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LinesOf(first), std::vector<std::string>{"first text"});
    ASSERT_TRUE(document->rescan_untold);
    document->rescan_untold = false;  // told, as the next screen tells it
    EXPECT_EQ(SerchIndex(DocumentIndex(document), "second"), 39);
    Topic *second = FindTopic(document, "second");  // through the new entries
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(LinesOf(second), std::vector<std::string>{"second text"});
    EXPECT_FALSE(document->rescan_untold);  // once
    CloseDocument(document);
  }
}

// An index that matches is read alone, and a load checks it where it reads
// anyway: LF and CR LF lines, "@" and "Topic:" in any case, a name in other
// letter case, the last marker line without a line end.
TEST(Document, IndexThatMatchesIsKept) {
  const std::string text = "topic:Main\nmain text\r\n@at\r\nat text\r\nTOPIC:end";
  WriteBytes("matching.txt", text);
  const std::string index = "From the file\r\n" + std::to_string(text.find("main text")) + ":Main\r\n" +
                            std::to_string(text.find("at text")) + ":at\r\n" + std::to_string(text.size()) + ":end\r\n";
  WriteBytes("matching.IDX", index);
  AgeFile("matching.txt", 100);
  Document *document = OpenDocument("matching.txt", "matching.IDX");
  ASSERT_NE(document, nullptr);
  for (const char *name : {"MAIN", "at", "end"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(FindTopic(document, name), nullptr);
  }
  EXPECT_FALSE(document->rescan_untold);
  EXPECT_STREQ(DocumentTitle(), "From the file");
  CloseDocument(document);
}

// A document past 4 GiB with its index file: the file is sparse, its hole a
// topic of zero bytes that nothing reads. Every offset past 2^32 comes
// through the first screen's look-up in the index file, the entries read
// whole, the loads, the marker check and the index file written again.
TEST(Document, OffsetsPastFourGigabytes) {
  const int64_t far_at = int64_t{5} << 30;
  const std::string head = CrLf({"Topic:main", "main text", "Topic:hole"});
  // The hole's zeros end in a line end, so "Topic:far" begins a line.
  const std::string tail = CrLf({"", "Topic:far", "far text <main>", "Topic:end", "last"});
  {
    FILE *file = std::fopen("far.txt", "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(head.data(), 1, head.size(), file);
    int made = ftruncate(fileno(file), static_cast<off_t>(far_at));
    bool written = made == 0 && pwrite(fileno(file), tail.data(), tail.size(), static_cast<off_t>(far_at)) ==
                                    static_cast<ssize_t>(tail.size());
    std::fclose(file);
    struct stat info {};
    // A file system without holes would hold gigabytes of zeros here.
    if (!written || stat("far.txt", &info) != 0 || info.st_blocks > 32768) {
      unlink("far.txt");
      GTEST_SKIP() << "no sparse files here";
    }
  }
  const int64_t far = far_at + 2 + 11, end = far + 17 + 11;
  ASSERT_GT(far, int64_t{1} << 32);
  const std::string index = "Far\r\n      12:main\r\n      35:hole\r\n" + std::to_string(far) + ":far\r\n" +
                            std::to_string(end) + ":end\r\n";
  WriteBytes("far.IDX", index);
  AgeFile("far.txt", 100);
  Document *document = OpenDocument("far.txt", "far.IDX");
  ASSERT_NE(document, nullptr);
  Topic *topic = FindTopic(document, "end");  // found in the file, no entry made
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(topic->offset, end);
  EXPECT_EQ(LinesOf(topic), std::vector<std::string>{"last"});
  topic = FindTopic(document, "far");
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(LinesOf(topic), std::vector<std::string>{"far text <main>"});
  EXPECT_EQ(EntriesOf(DocumentIndex(document)),
            (Entries{{12, "main"}, {35, "hole"}, {far, "far"}, {end, "end"}}));
  EXPECT_FALSE(document->index_scanned);
  topic = FindTopicAt(document, end, "end");
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(LinesOf(topic), std::vector<std::string>{"last"});
  ASSERT_EQ(SaveIndexFile(document, "far2.IDX"), 0);
  EXPECT_EQ(ReadBytes("far2.IDX"), "Far\r\n      12:main\r\n      35:hole\r\n" + std::to_string(far) + ":far\r\n" +
                                       std::to_string(end) + ":end\r\n");
  CloseDocument(document);
  unlink("far.txt");
}

// A document changed after its index file was written: the index is not
// read at all, the document is scanned, and the next screen says so.
TEST(Document, IndexFileOlderThanTheDocumentIsNotRead) {
  WriteBytes("older.txt", CrLf({"Title:New", "Topic:inserted", "x", "Topic:main", "main text"}));
  WriteBytes("older.IDX", "Old\r\n      12:main\r\n");
  AgeFile("older.IDX", 100);
  Document *document = OpenDocument("older.txt", "older.IDX");
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(document->rescan_untold);
  EXPECT_STREQ(DocumentTitle(), "New");
  EXPECT_EQ(SerchIndex(DocumentIndex(document), "inserted"), 27);
  Topic *main_topic = FindTopic(document, "main");
  ASSERT_NE(main_topic, nullptr);
  EXPECT_EQ(LinesOf(main_topic), std::vector<std::string>{"main text"});
  CloseDocument(document);
}

// The index is written beside its name and renamed over it; a failure
// leaves the old file as it was and says why.
TEST(Document, SavedIndexReplacesTheOldFileWhole) {
  WriteBytes("saved.txt", CrLf({"Topic:main", "x"}));
  WriteBytes("saved.IDX", "old index\r\n");
  chmod("saved.IDX", 0640);
  Document *document = OpenDocument("saved.txt", "absent.IDX");
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(SaveIndexFile(document, "saved.IDX"), 0);
  EXPECT_EQ(ReadBytes("saved.IDX"), "\r\n      12:main\r\n");
  struct stat info;
  ASSERT_EQ(stat("saved.IDX", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // the replaced file's mode
  EXPECT_EQ(SaveIndexFile(document, "no_such_directory/saved.IDX"), -1);
  EXPECT_EQ(errno, ENOENT);
  CloseDocument(document);
  EXPECT_EQ(LeftoversOf("saved.IDX."), 0);
}

}  // namespace

namespace {

// A large index: the lookup that walks far builds the table of names, and
// the lookups after it find the same topics, the first of a repeated name,
// and nothing for an absent one.
TEST(Document, LookupsInALargeIndex) {
  std::string bytes;
  for (int i = 0; i < 600; ++i) bytes += CrLf({"Topic:t" + std::to_string(i), "text " + std::to_string(i)});
  bytes += CrLf({"Topic:T5", "second t5"});
  WriteBytes("large_index.txt", bytes);
  Document *document = OpenDocument("large_index.txt", "large_index_absent.IDX");
  ASSERT_NE(document, nullptr);
  for (const char *name : {"t599", "t0", "T300", "t5", "t598", "t1"}) {
    Topic *topic = FindTopic(document, name);
    ASSERT_NE(topic, nullptr) << name;
    std::string number = std::string(name).substr(1);
    EXPECT_EQ(std::string(RecordOf<Line>(topic->lines.link)->text), "text " + number) << name;
  }
  EXPECT_NE(document->names.entries, nullptr);  // a lookup after the first walked far
  Topic *shown = FindTopic(document, "t1");
  EXPECT_EQ(FindTopic(document, "absent"), shown);
  CloseDocument(document);
}

}  // namespace
