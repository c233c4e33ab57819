#include "document/topic_loading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/reserve.h"
#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_lines.h"
#include "platform/heap.h"
#include "support/failing_reads.h"
#include "support/test_files.h"

namespace {

class Loading : public ::testing::Test {
 protected:
  void TearDown() override {
    HeapFailNever();
    if (file != nullptr) StreamClose(file);
  }
  // A test may open several documents in turn: each closes the one before.
  void Open(const std::string &bytes) {
    if (file != nullptr) StreamClose(file);
    WriteBytes("loading.txt", bytes);
    file = StreamOpen("loading.txt", "r");
    ASSERT_NE(file, nullptr);
  }
  std::vector<std::string> Lines(int64_t offset, size_t *hotspots = nullptr) {
    std::vector<std::string> lines;
    Topic *topic = LoadTopicFile(file, offset, "t");
    EXPECT_NE(topic, nullptr);
    if (topic == nullptr) return lines;
    EXPECT_TRUE(LinkAllHotspots(topic));
    for (Chain *at = topic->lines.link; at != END_MARK; at = at->link) lines.push_back(RecordOf<Line>(at)->text);
    if (hotspots != nullptr) *hotspots = static_cast<size_t>(Count(&topic->hotspots));
    FreeTopic(topic);
    return lines;
  }
  TextStream *file = nullptr;
};

TEST_F(Loading, StopsAtEveryMarkerFormButNotAtTitle) {
  Open(CrLf({"one", "Title:kept", "@x", "two", "HIDDEN:y", "three", "topic:z", "four", " Topic:text"}));
  EXPECT_EQ(Lines(0), (std::vector<std::string>{"one", "Title:kept"}));
  EXPECT_EQ(Lines(21), std::vector<std::string>{"two"});
  EXPECT_EQ(Lines(36), std::vector<std::string>{"three"});
  EXPECT_EQ(Lines(52), (std::vector<std::string>{"four", " Topic:text"}));
}

TEST_F(Loading, TopicWithoutTextLines) {
  Open(CrLf({"Topic:a", "Topic:b"}));
  EXPECT_TRUE(Lines(9).empty());   // followed at once by a marker
  EXPECT_TRUE(Lines(18).empty());  // the marker was the last line
}

TEST_F(Loading, OffsetsFromHandMadeIndexFiles) {
  Open(CrLf({"Topic:a", "text"}));
  EXPECT_TRUE(Lines(-5).empty());
  EXPECT_TRUE(Lines(1000000).empty());
  EXPECT_EQ(Lines(0), std::vector<std::string>{});  // stops at its own marker
}

TEST_F(Loading, OnlyHotspotFarDownIsCurrent) {
  std::vector<std::string> lines(30, "filler");
  lines.push_back("see <far>");
  std::string bytes;
  for (auto &line : lines) bytes += line + "\r\n";
  Open(bytes);
  Topic *topic = LoadTopicFile(file, 0, "t");
  ASSERT_NE(topic->current_hotspot, nullptr);
  EXPECT_EQ(topic->current_hotspot->line, 30);
  EXPECT_EQ(topic->top_line, 0);
  FreeTopic(topic);
}

// Line indexes past 32,767 keep counting: a narrower index would wrap and
// put the far hotspots on negative lines.
TEST_F(Loading, HotspotLinesBeyondSixteenBits) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += (i == 39000 ? "x <far>" : "plain") + std::string("\r\n");
  Open(bytes);
  Topic *topic = LoadTopicFile(file, 0, "t");
  ASSERT_NE(topic->current_hotspot, nullptr);
  EXPECT_EQ(topic->current_hotspot->line, 39000);
  EXPECT_EQ(Count(&topic->lines), 40000);
  FreeTopic(topic);
}

TEST_F(Loading, BytesThatACarelessReaderTripsOn) {
  std::string bytes;
  bytes += std::string("ab\0cd<x>", 8) + "\r\n";      // a NUL ends the line's text
  bytes += "lead at end\x81\r\n";
  bytes += "\x81\x0a";                                // a lead byte before the line feed
  bytes += std::string(10000, 'w') + "\r\n";          // three pieces
  bytes += std::string(1023, '\t') + "\r\n";
  bytes += "before\x1a after the end";
  Open(bytes);
  size_t hotspots = 0;
  std::vector<std::string> lines = Lines(0, &hotspots);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "ab");
  EXPECT_EQ(lines[1], "lead at end\x81");
  EXPECT_EQ(lines[2], "\x81");
  EXPECT_EQ(lines[3], std::string(PARSE_LIMIT, 'w'));
  EXPECT_EQ(lines[4], std::string(PARSE_LIMIT, 'w'));
  EXPECT_EQ(lines[5], std::string(PARSE_LIMIT, 'w'));
  EXPECT_EQ(lines[6], std::string(LINE_BUFFER_SIZE - 1, ' '));
  EXPECT_EQ(lines[7], "before");
  EXPECT_EQ(hotspots, 0u);
}

TEST_F(Loading, RawCopyKeepsNulBytesAndLongLines) {
  std::string text = std::string("a\0b", 3) + "\r\n" + std::string(5000, 'x') + "\r\n";
  Open(text + "@next\r\n");
  EXPECT_EQ(WriteTopicFileRaw(file, 0, "raw_loading.txt"), static_cast<int32_t>(text.size()));
  EXPECT_EQ(ReadBytes("raw_loading.txt"), text);
  std::remove("raw_loading.txt");
}

TEST_F(Loading, RawCopyThatCannotBeWrittenFails) {
  Open(CrLf({"text", "@next"}));
  EXPECT_EQ(WriteTopicFileRaw(file, 0, "no_such_directory/raw.txt"), -1);
  // A copy whose writes fail is incomplete and reported as not made.
  EXPECT_EQ(WriteTopicFileRaw(file, 0, "/dev/full"), -1);
}

// A topic that runs past the stream's buffer while the reads of the file
// fail: no topic, and no part of one, and nothing left allocated.
TEST_F(Loading, ReadErrorPartWayIsAFailedLoad) {
  std::string bytes = CrLf({"Topic:short", "short text", "Topic:long"});
  for (int i = 0; i < 2000; ++i) bytes += "a line of the long topic <link> " + std::to_string(i) + "\r\n";
  int fd = NextDescriptor();
  Open(bytes);
  EXPECT_EQ(Lines(13), std::vector<std::string>{"short text"});  // fills the first buffer
  ASSERT_TRUE(FailReadsOn(fd));
  long live = HeapLiveBlocks();
  AcquireReserve();
  ReadResult failure = READ_NO_MEMORY;
  EXPECT_EQ(LoadTopicFile(file, 37, "long", &failure), nullptr);
  EXPECT_EQ(failure, READ_ERROR);
  EXPECT_TRUE(ReserveHeld());  // not a shortage of memory: the reserve stays
  ReleaseReserve();
  EXPECT_EQ(HeapLiveBlocks(), live);
  // The raw copy for an edit would be cut short the same way.
  EXPECT_EQ(WriteTopicFileRaw(file, 37, "raw_cut.txt"), -1);
}

TEST_F(Loading, OutOfMemoryAtEachAllocationHandsTheReserveBack) {
  // A short topic, and one whose records fill several blocks of its arena,
  // so that a block that cannot be had half-way through is swept too.
  std::string long_topic;
  for (int i = 0; i < 300; ++i) long_topic += i % 2 == 0 ? "line <to" + std::to_string(i) + ">\r\n" : "plain line\r\n";
  for (const std::string &bytes : {CrLf({"<a> and <b:c>", "plain", "last <d>"}), long_topic}) {
    Open(bytes);
    HeapResetCounts();
    Topic *whole = LoadTopicFile(file, 0, "t");
    long allocations = HeapAllocations();
    FreeTopic(whole);
    // The first allocation is the Topic record, the second the block of its
    // arena that its text is read into, the third the array of its Lines;
    // every later one is a larger array for more Lines.
    EXPECT_EQ(allocations > 3, bytes.size() > 1000) << allocations;
    for (long n = 2; n <= allocations; ++n) {
      AcquireReserve();
      long live = HeapLiveBlocks();
      HeapFailAt(n);
      EXPECT_EQ(LoadTopicFile(file, 0, "t"), nullptr) << n;
      HeapFailNever();
      EXPECT_FALSE(ReserveHeld()) << n;
      EXPECT_EQ(HeapLiveBlocks(), live - 1) << n;  // the reserve itself went back
    }
    AcquireReserve();
    HeapFailAt(1);
    EXPECT_EQ(LoadTopicFile(file, 0, "t"), nullptr);
    EXPECT_TRUE(ReserveHeld());  // a Topic record that cannot be had leaves it alone
    ReleaseReserve();
  }
}

// A long topic's later rooms are large; one the heap refuses is asked again
// at the least size, so a failed allocation then gives the same topic, and
// any other gives no topic and leaves nothing behind.
TEST_F(Loading, LargeRoomRefusedIsAskedAgainSmall) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + (i % 7 == 0 ? " <to>\r\n" : " plain text\r\n");
  Open(bytes);
  std::vector<std::string> whole = Lines(0);
  ASSERT_EQ(whole.size(), 3000u);
  HeapResetCounts();
  FreeTopic(LoadTopicFile(file, 0, "t"));
  long allocations = HeapAllocations();
  int asked_again = 0;
  for (long n = 2; n <= allocations; ++n) {
    AcquireReserve();
    long live = HeapLiveBlocks();
    HeapFailAt(n);
    Topic *topic = LoadTopicFile(file, 0, "t");
    HeapFailNever();
    if (topic == nullptr) {
      EXPECT_FALSE(ReserveHeld()) << n;
      EXPECT_EQ(HeapLiveBlocks(), live - 1) << n;
      continue;
    }
    ++asked_again;
    ASSERT_TRUE(LinkAllHotspots(topic));
    std::vector<std::string> lines;
    for (Chain *at = topic->lines.link; at != END_MARK; at = at->link) lines.push_back(RecordOf<Line>(at)->text);
    EXPECT_EQ(lines, whole) << n;
    FreeTopic(topic);
    ReleaseReserve();
    EXPECT_EQ(HeapLiveBlocks(), live - 1) << n;
  }
  EXPECT_GT(asked_again, 0);
}

// A Line is parsed when it is first read. Without room for its parse the
// reserve goes back to the heap and the Line waits as it was, to be parsed
// when there is room; a reader that must show it (DisplayText, LineHotspots)
// marks the topic unmade, for the viewer to end the run rather than go on
// with it unparsed.
TEST_F(Loading, ALineWithoutRoomForItsParseWaitsUnchanged) {
  Open(CrLf({"<first>", "a <b:c>\td"}));
  Topic *topic = LoadTopicFile(file, 0, "t");
  ASSERT_NE(topic, nullptr);
  ASSERT_NE(topic->current_hotspot, nullptr);  // line 0, parsed to find it
  Line *waiting = &topic->line_array[1];
  ASSERT_EQ(waiting->hotspots, LINE_WAITING);
  // The arena full, so that the parse needs a block of its own.
  if (topic->records.left > 0) ArenaAlloc(&topic->records, topic->records.left);
  AcquireReserve();
  HeapFailFrom(1);
  EXPECT_FALSE(MakeLine(topic, waiting));
  HeapFailNever();
  EXPECT_FALSE(ReserveHeld());
  EXPECT_EQ(waiting->hotspots, LINE_WAITING);
  EXPECT_STREQ(waiting->text, "a <b:c>\td");
  EXPECT_FALSE(topic->unmade);
  HeapFailFrom(1);
  EXPECT_STREQ(DisplayText(topic, LinkOf(waiting)), "a <b:c>\td");
  EXPECT_TRUE(topic->unmade);
  topic->unmade = false;
  EXPECT_EQ(LineHotspots(topic, 1), nullptr);
  EXPECT_TRUE(topic->unmade);
  HeapFailNever();
  EXPECT_EQ(waiting->hotspots, LINE_WAITING);
  EXPECT_STREQ(DisplayText(topic, LinkOf(waiting)), "a <b>   d");
  ASSERT_NE(waiting->hotspots, nullptr);
  EXPECT_STREQ(waiting->hotspots->target, "c");
  EXPECT_EQ(waiting->hotspots->line, 1);
  FreeTopic(topic);
}

// The text of every Line and the Hotspots, made whole.
struct Made {
  std::vector<std::string> lines;
  std::vector<std::string> targets;
  int current = -1;  // place of the current Hotspot among them
  bool operator==(const Made &other) const {
    return lines == other.lines && targets == other.targets && current == other.current;
  }
};

Made MakeWhole(Topic *topic) {
  Made made;
  EXPECT_TRUE(LinkAllHotspots(topic));
  for (Chain *at = topic->lines.link; at != END_MARK; at = at->link) made.lines.push_back(DisplayText(topic, at));
  for (Chain *at = topic->hotspots.link; at != END_MARK; at = at->link) {
    if (RecordOf<Hotspot>(at) == topic->current_hotspot) made.current = static_cast<int>(made.targets.size());
    made.targets.push_back(RecordOf<Hotspot>(at)->target);
  }
  return made;
}

// A topic of `lines` lines, hotspots from line `first_spot` on.
std::string NumberedTopic(int lines, int first_spot) {
  std::string bytes;
  for (int i = 0; i < lines; ++i)
    bytes += "line " + std::to_string(i) + (i >= first_spot && i % 5 == 0 ? " <to" + std::to_string(i) + ">" : "") + "\r\n";
  return bytes + "Topic:next\r\nnot this one <x>\r\n";
}

// A load that may pause stops once it has 512 Lines; the Lines drawn
// meanwhile stay made, and the rest comes as a whole load gives it, the
// first Hotspot current wherever it lies.
TEST_F(Loading, PausedLoadFinishesAsTheWholeLoad) {
  struct Case {
    int lines, first_spot;
    bool pauses;
  } cases[] = {{300, 0, false}, {511, 3, false}, {512, 3, true}, {513, 600, true}, {3000, 0, true}, {3000, 2500, true}, {3000, 9999, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, hotspots from " + std::to_string(c.first_spot));
    Open(NumberedTopic(c.lines, c.first_spot));
    Topic *whole_topic = LoadTopicFile(file, 0, "t");
    ASSERT_NE(whole_topic, nullptr);
    EXPECT_FALSE(TopicLoadPaused(whole_topic));
    Made whole = MakeWhole(whole_topic);
    FreeTopic(whole_topic);

    Topic *topic = LoadTopicFile(file, 0, "t", nullptr, true);
    ASSERT_NE(topic, nullptr);
    ASSERT_EQ(TopicLoadPaused(topic), c.pauses);
    if (c.pauses) {
      EXPECT_EQ(topic->line_count, 512);
      // Current only when the first Lines hold it.
      EXPECT_EQ(topic->current_hotspot != nullptr, c.first_spot < 512);
      for (LineIndex i = 0; i < 40; ++i)
        EXPECT_EQ(DisplayText(topic, LinkOf(&topic->line_array[i])), whole.lines[static_cast<size_t>(i)]);
      EXPECT_TRUE(FinishTopicLoad(topic));
      EXPECT_FALSE(TopicLoadPaused(topic));
    }
    EXPECT_EQ(topic->line_count, c.lines);
    EXPECT_EQ(MakeWhole(topic), whole);
    FreeTopic(topic);
  }
}

// The reads fail after the pause: the topic is cut short, says why, and
// frees whole; the reserve stays, as after any read error.
TEST_F(Loading, ReadErrorAfterThePauseCutsTheTopic) {
  int fd = NextDescriptor();
  Open(NumberedTopic(30000, 0));
  AcquireReserve();
  long live = HeapLiveBlocks();
  Topic *topic = LoadTopicFile(file, 0, "t", nullptr, true);
  ASSERT_NE(topic, nullptr);
  ASSERT_TRUE(TopicLoadPaused(topic));
  ASSERT_TRUE(FailReadsOn(fd));
  EXPECT_FALSE(FinishTopicLoad(topic));
  EXPECT_EQ(PausedLoadFailure(topic), READ_ERROR);
  EXPECT_TRUE(ReserveHeld());
  FreeTopic(topic);
  EXPECT_EQ(HeapLiveBlocks(), live);
  ReleaseReserve();
}

// Each allocation of a paused load and its end fails in turn: the load gives
// no topic, or the end fails for want of memory with the reserve handed
// back, or the topic comes whole; nothing is left behind.
TEST_F(Loading, OutOfMemoryAroundThePause) {
  Open(NumberedTopic(5000, 700));
  Topic *whole_topic = LoadTopicFile(file, 0, "t");
  Made whole = MakeWhole(whole_topic);
  FreeTopic(whole_topic);
  HeapResetCounts();
  Topic *clean = LoadTopicFile(file, 0, "t", nullptr, true);
  ASSERT_TRUE(FinishTopicLoad(clean));
  long allocations = HeapAllocations();
  FreeTopic(clean);
  int cut = 0;
  for (long n = 1; n <= allocations + 1; ++n) {
    AcquireReserve();
    long live = HeapLiveBlocks();
    HeapFailAt(n);
    ReadResult failure = READ_ERROR;
    Topic *topic = LoadTopicFile(file, 0, "t", &failure, true);
    if (topic == nullptr) {
      HeapFailNever();
      EXPECT_EQ(failure, READ_NO_MEMORY) << n;
      ReleaseReserve();
      EXPECT_EQ(HeapLiveBlocks(), live - 1) << n;
      continue;
    }
    bool finished = FinishTopicLoad(topic);
    HeapFailNever();
    if (finished) {
      EXPECT_EQ(MakeWhole(topic), whole) << n;
    } else {
      ++cut;
      EXPECT_EQ(PausedLoadFailure(topic), READ_NO_MEMORY) << n;
      EXPECT_FALSE(ReserveHeld()) << n;
    }
    FreeTopic(topic);
    ReleaseReserve();
    EXPECT_EQ(HeapLiveBlocks(), live - 1) << n;
  }
  EXPECT_GT(cut, 0);
}

}  // namespace
