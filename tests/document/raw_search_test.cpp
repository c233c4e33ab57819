#include "document/raw_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "support/parse_line.h"
#include "document/topic_records.h"
#include "support/test_files.h"

namespace {

class RawSearchTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // raw starts zeroed, so a test stopped before StartRawSearch has a null buffer and skips this
    // call. The search ends before its stream is closed.
    if (raw.buffer != nullptr) EndRawSearch(&raw);
    if (file != nullptr) StreamClose(file);
  }
  void Open(const std::string &bytes, const std::string &text) {
    WriteBytes("raw.txt", bytes);
    file = StreamOpen("raw.txt", "r");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(PrepareSearchText(&search, text.c_str()));
    ASSERT_EQ(StartRawSearch(&raw, &search, file), 0);
  }
  TextStream *file = nullptr;
  SearchText search;
  RawSearch raw{};
};

// The display text the parser gives for a source line.
std::string Display(const std::string &source) {
  char buffer[LINE_BUFFER_SIZE];
  std::string cut = source.substr(0, std::min(source.size(), LINE_BUFFER_SIZE - 1));
  std::memcpy(buffer, cut.c_str(), cut.size() + 1);
  Chain hotspots;
  InitChain(&hotspots);
  EXPECT_EQ(ParseLine(&hotspots, 0, buffer), READ_OK);
  FreeChain(&hotspots);
  return buffer;
}

// Display drops the backslash of "ne\edle" and widens the tab after "a" to seven blanks, up to
// column 8. Bytes 0x83 and 0x5C parted by a carriage return become one character again once the
// stream drops it.
TEST_F(RawSearchTest, FindsTheKeyThroughMarkUpThatSplitsIt) {
  struct Case {
    const char *id;
    std::string line;   // its display text holds the search text
    std::string text;
  } cases[] = {
      {"plain", "say Needle now", "needle"},
      {"escape-inside", "ne\\edle", "needle"},
      {"carriage-return-inside", "nee\rdle", "needle"},
      {"hotspot-text", "see <needle:target> here", "<needle>"},
      {"tab-as-blanks", "a\tneedle", "a       needle"},
      {"twin", "x\x87\x9ay", "x\x81\xe6y"},
      {"carriage-return-inside-a-character", "x\x83\r\x5cy", "x\x83\x5cy"},
  };
  for (const Case &c : cases) {
    SearchText shown;
    long length;
    ASSERT_TRUE(PrepareSearchText(&shown, c.text.c_str()));
    std::string read;
    for (char ch : c.line)
      if (ch != '\r') read += ch;
    ASSERT_GE(FindInDisplay(&shown, Display(read).c_str(), 0, &length), 0) << c.id;
    std::string bytes = "Topic:a\r\nfirst\r\n" + c.line + "\r\nlast\r\n";
    Open(bytes, c.text);
    // The two lines ahead take 9 and 7 bytes with their CR LF, so the tested line starts at 16.
    int64_t line_start = 16, line_end = line_start + static_cast<int64_t>(c.line.size());
    int64_t first = RawFindFirst(&raw, file, 0, static_cast<int64_t>(bytes.size()));
    int64_t last = RawFindLast(&raw, file, 0, static_cast<int64_t>(bytes.size()));
    EXPECT_GE(first, line_start) << c.id;
    EXPECT_LT(first, line_end) << c.id;
    EXPECT_GE(last, line_start) << c.id;
    EXPECT_LT(last, line_end) << c.id;
    EndRawSearch(&raw);
    StreamClose(file);
    file = nullptr;
  }
}

// A blank or a hyphen stays in the display text, unlike a backslash or carriage return, so it
// really does part the letters.
TEST_F(RawSearchTest, NoPlaceWhereTheBytesAreNot) {
  std::string bytes = "Topic:a\r\nneedl e\r\nn-eedle\r\n";
  Open(bytes, "needle");
  EXPECT_EQ(RawFindFirst(&raw, file, 0, static_cast<int64_t>(bytes.size())), -1);
  EXPECT_EQ(RawFindLast(&raw, file, 0, static_cast<int64_t>(bytes.size())), -1);
}

TEST_F(RawSearchTest, RangesAndStretchEdges) {
  // Many matches far apart, one across the edge of two reads (1 MiB).
  std::string bytes(3u << 20, 'x');
  // The second match has three bytes on each side of the 1 MiB edge; the last ends exactly at the
  // end of the file.
  std::vector<size_t> places = {10, (1u << 20) - 3, (2u << 20) + 100, (3u << 20) - 6};
  for (size_t at : places) bytes.replace(at, 6, "NEEDLE");
  Open(bytes, "needle");
  int64_t size = static_cast<int64_t>(bytes.size());
  std::vector<int64_t> forward, backward;
  for (int64_t from = 0, found; (found = RawFindFirst(&raw, file, from, size)) >= 0; from = found + 1)
    forward.push_back(found);
  // The upper bound is exclusive, so passing the last place found moves on to the match before it.
  // Inserting at the front gives ascending order, comparable with the forward list.
  for (int64_t to = size, found; (found = RawFindLast(&raw, file, 0, to)) >= 0; to = found)
    backward.insert(backward.begin(), found);
  ASSERT_EQ(forward.size(), places.size());
  EXPECT_EQ(forward, backward);
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_GE(forward[i], static_cast<int64_t>(places[i]));
    EXPECT_LT(forward[i], static_cast<int64_t>(places[i] + 6));
  }
  // The range starts one byte into the first match and stops where the second begins, so it holds
  // neither whole.
  EXPECT_EQ(RawFindFirst(&raw, file, 11, static_cast<int64_t>(places[1])), -1);
}

// A walk that asks again and again from places near the last uses the bytes
// and the anchors' places it holds; each answer is what a search of its own
// gives, wherever the walk jumps, backward searches between included.
TEST_F(RawSearchTest, AWalkThatAsksAgainGivesWhatAFreshSearchGives) {
  std::string bytes(3u << 20, 'x');
  std::mt19937 random(11);
  for (int i = 0; i < 400; ++i) bytes.replace(random() % (bytes.size() - 6), 6, random() % 2 ? "needle" : "NEEDLE");
  Open(bytes, "needle");
  int64_t size = static_cast<int64_t>(bytes.size());
  for (int step = 0; step < 300; ++step) {
    int64_t from = static_cast<int64_t>(random() % bytes.size());
    if (step % 3 != 0) from = std::min(size - 1, from / 64);  // near the start, often the same stretch
    if (step % 7 == 0) RawFindLast(&raw, file, 0, from + 1);
    int64_t walked = RawFindFirst(&raw, file, from, size);
    RawSearch fresh{};
    ASSERT_EQ(StartRawSearch(&fresh, &search, file), 0);
    EXPECT_EQ(walked, RawFindFirst(&fresh, file, from, size)) << step << " from " << from;
    EndRawSearch(&fresh);
  }
}

TEST_F(RawSearchTest, ALineInMemoryHoldsTheKeyWhereTheFileWould) {
  Open("Topic:t\r\nx\r\n", "needle");
  const struct {
    const char *line;
    bool holds;
  } cases[] = {{"a needle", true}, {"NeEdLe", true}, {"nee\\dle", true}, {"<nee:t>dle", false},
               {"nexdle needxe", false}, {"", false}, {"xxxxxx", false}};
  // A key cut by the line's end counts as a place, as one cut by a read does:
  // the parse decides.
  for (const auto &c : cases) EXPECT_EQ(RawHoldsKey(&raw, c.line, std::strlen(c.line)), c.holds) << c.line;
}

// Whatever the line, a match in its display text means a place in its bytes.
TEST_F(RawSearchTest, EveryDisplayMatchHasAPlaceInRandomLines) {
  const char *pieces[] = {"a", "B", "b", "<", ">", ":", "\\", "\t", "\r", " ", "\x83\x5c", "\x83\x41",
                          "\x81\xe6", "\x87\x9a", "\x95\x5c", "ab", "<a:t>"};
  // The literal before "a" is split because a hex escape would otherwise take the "a" as another
  // digit.
  const char *texts[] = {"ab", "b\\", "a>", "<a>", "\\\x83", "b a", "\x81\xe6" "a", "\x83\x5c\x83\x41", "a:"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string line;
    for (int n = 4 + static_cast<int>(random() % 12); n > 0; --n) line += pieces[random() % (sizeof pieces / sizeof *pieces)];
    const char *text = texts[random() % (sizeof texts / sizeof *texts)];
    SearchText search_text;
    ASSERT_TRUE(PrepareSearchText(&search_text, text));
    // The display text is what the parser makes of the line as read: the
    // stream drops its carriage returns.
    std::string read;
    for (char ch : line)
      if (ch != '\r') read += ch;
    long length;
    // Lines without a display match are skipped: a place in the bytes alone is not counted as an
    // error here.
    if (FindInDisplay(&search_text, Display(read).c_str(), 0, &length) < 0) continue;
    std::string bytes = "Topic:t\r\n" + line + "\r\n";
    Open(bytes, text);
    int64_t found = RawFindFirst(&raw, file, 0, static_cast<int64_t>(bytes.size()));
    EXPECT_GE(found, 9) << round << ": " << line << " / " << text;
    EXPECT_LT(found, 9 + static_cast<int64_t>(line.size())) << round << ": " << line << " / " << text;
    EndRawSearch(&raw);
    StreamClose(file);
    file = nullptr;
  }
}

}  // namespace
