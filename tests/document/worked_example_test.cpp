// The user guide example, end to end: the scan, the index file's bytes, the
// file read back, the loads and the raw copies with the positions they report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "document/topic_index.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "support/test_files.h"

namespace {

// The offsets 30, 155 and 213 are byte counts over these lines with CR LF after each, so a change
// of length moves the later ones. The text of main starts at 30: 16 + 2 bytes for the title line
// and 10 + 2 for its marker.
const std::vector<std::string> GUIDE_LINES = {
    "Title:User guide",
    "Topic:main",
    "Welcome. See <Installation> or <the options:options>.",
    "Run <@dir:@dir /w> to list files. Type \\<Enter\\> to go on.",
    "@options",
    "Tab\there",
    "Hidden:notes",
    "Never shown.",
    "Topic:Installation",
    "Copy all files to C:\\\\APP.",
};

std::string GuideBytes(bool last_line_end = true) {
  std::string bytes;
  for (const std::string &line : GUIDE_LINES) bytes += line + "\r\n";
  // Drops the final CR LF, so that the file ends at 239 instead of 241.
  if (!last_line_end) bytes.resize(bytes.size() - 2);
  return bytes;
}

class WorkedExample : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes("guide.txt", GuideBytes());
    // An index file left by an earlier run could be read in place of the scan that these tests
    // check.
    std::remove("guide.IDX");
    document = OpenDocument("guide.txt", "guide.IDX");
    ASSERT_NE(document, nullptr);
  }
  void TearDown() override {
    // Still null when SetUp could not open the document, since TearDown runs even then.
    if (document != nullptr) CloseDocument(document);
  }
  std::vector<std::string> LinesOf(Topic *topic) {
    std::vector<std::string> lines;
    // Must come before the texts are read: a Line not yet parsed still holds its source with the
    // markup. It also completes the hotspots chain, which a caller may walk afterwards.
    EXPECT_TRUE(LinkAllHotspots(topic));
    for (Chain *at = topic->lines.link; at != END_MARK; at = at->link) lines.push_back(RecordOf<Line>(at)->text);
    return lines;
  }
  Document *document = nullptr;
};

TEST_F(WorkedExample, ScanFindsTitleAndEntries) {
  EXPECT_STREQ(DocumentTitle(), "User guide");
  std::vector<std::pair<int32_t, std::string>> entries;
  for (Chain *at = DocumentIndex(document)->link; at != END_MARK; at = at->link)
    entries.push_back({RecordOf<IndexEntry>(at)->offset, RecordOf<IndexEntry>(at)->name});
  std::vector<std::pair<int32_t, std::string>> expected = {{30, "main"}, {155, "options"}, {213, "Installation"}};
  EXPECT_EQ(entries, expected);
}

TEST_F(WorkedExample, IndexFileBytesAndReadBack) {
  SaveIndexFile(document, "guide.IDX");
  const std::string expected = "User guide\r\n      30:main\r\n     155:options\r\n     213:Installation\r\n";
  EXPECT_EQ(ReadBytes("guide.IDX"), expected);

  // Opened again, the index file alone is read.
  WriteBytes("guide.IDX", "From the file\r\n      30:main\r\n     155:options\r\n");
  Document *again = OpenDocument("guide.txt", "guide.IDX");
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(DocumentTitle(), "From the file");
  EXPECT_EQ(Count(DocumentIndex(again)), 2);
  EXPECT_EQ(SerchIndex(DocumentIndex(again), "options"), 155);
  CloseDocument(again);
  // A document changed after the index file was written is scanned instead.
  WriteBytes("guide.txt", CrLf({"Title:Changed", "Topic:other"}));
  AgeFile("guide.IDX", 100);
  again = OpenDocument("guide.txt", "guide.IDX");
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(DocumentTitle(), "Changed");
  EXPECT_EQ(SerchIndex(DocumentIndex(again), "options"), 0);
  EXPECT_EQ(SerchIndex(DocumentIndex(again), "other"), 28);
  EXPECT_TRUE(again->rescan_untold);
  CloseDocument(again);
  std::remove("guide.IDX");
}

TEST_F(WorkedExample, LoadsGiveLinesAndHotspots) {
  Topic *main_topic = LoadTopicFile(document->file, 30, "main");
  ASSERT_NE(main_topic, nullptr);
  EXPECT_EQ(LinesOf(main_topic), (std::vector<std::string>{"Welcome. See <Installation> or <the options>.",
                                                          "Run <@dir> to list files. Type <Enter> to go on."}));
  // Lines and columns count from 0, and a column is that of the first letter after the bracket:
  // "Welcome. See " takes 0 to 12, the bracket 13, so the text starts at 14.
  struct Expected {
    int line, column;
    const char *text, *target;
  } spots[] = {{0, 14, "Installation", "Installation"}, {0, 32, "the options", "options"}, {1, 5, "@dir", "@dir /w"}};
  int i = 0;
  for (Chain *at = main_topic->hotspots.link; at != END_MARK; at = at->link, ++i) {
    // Stops before a fourth Hotspot would index past spots; the check after the loop catches too
    // few.
    ASSERT_LT(i, 3);
    Hotspot *spot = RecordOf<Hotspot>(at);
    EXPECT_EQ(spot->line, spots[i].line) << i;
    EXPECT_EQ(spot->column, spots[i].column) << i;
    EXPECT_STREQ(spot->text, spots[i].text) << i;
    EXPECT_STREQ(spot->target, spots[i].target) << i;
  }
  EXPECT_EQ(i, 3);
  EXPECT_EQ(main_topic->current_hotspot, RecordOf<Hotspot>(main_topic->hotspots.link));
  EXPECT_EQ(main_topic->first_shown, &main_topic->lines);
  FreeTopic(main_topic);

  Topic *options = LoadTopicFile(document->file, 155, "options");
  // The tab fills up to column 8: three letters, then five spaces.
  EXPECT_EQ(LinesOf(options), std::vector<std::string>{"Tab     here"});
  EXPECT_EQ(options->current_hotspot, nullptr);
  FreeTopic(options);

  Topic *installation = LoadTopicFile(document->file, 213, "Installation");
  EXPECT_EQ(LinesOf(installation), std::vector<std::string>{"Copy all files to C:\\APP."});
  FreeTopic(installation);
}

TEST_F(WorkedExample, RawCopiesStopAtTheNextMarker) {
  // The result is the position of the marker that ended the copy: 30 + 55 + 60 = 145, where
  // @options starts. The copy keeps escapes and tabs as they stand in the document.
  EXPECT_EQ(WriteTopicFileRaw(document->file, 30, "raw_copy.txt"), 145);
  EXPECT_EQ(ReadBytes("raw_copy.txt"), GUIDE_LINES[2] + "\r\n" + GUIDE_LINES[3] + "\r\n");
  EXPECT_EQ(WriteTopicFileRaw(document->file, 155, "raw_copy.txt"), 165);
  EXPECT_EQ(ReadBytes("raw_copy.txt"), GUIDE_LINES[5] + "\r\n");
  // No marker follows, so the result is the end of the file: 213 + 26 + 2.
  EXPECT_EQ(WriteTopicFileRaw(document->file, 213, "raw_copy.txt"), 241);
  EXPECT_EQ(ReadBytes("raw_copy.txt"), GUIDE_LINES[9] + "\r\n");
  std::remove("raw_copy.txt");
}

TEST(WorkedExampleUnended, LastLineWithoutLineEnd) {
  WriteBytes("guide_unended.txt", GuideBytes(false));
  TextStream *file = StreamOpen("guide_unended.txt", "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteTopicFileRaw(file, 213, "raw_unended.txt"), 239);  // the end of the file
  EXPECT_EQ(ReadBytes("raw_unended.txt"), GUIDE_LINES[9]);
  Topic *topic = LoadTopicFile(file, 213, "Installation");
  ASSERT_TRUE(LinkAllHotspots(topic));
  ASSERT_EQ(Count(&topic->lines), 1);
  EXPECT_STREQ(RecordOf<Line>(topic->lines.link)->text, "Copy all files to C:\\APP.");  // last byte kept
  FreeTopic(topic);
  StreamClose(file);
  std::remove("raw_unended.txt");
}

}  // namespace
