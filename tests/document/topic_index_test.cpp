#include "document/topic_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cctype>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "document/text_format.h"
#include "document/topic_records.h"
#include "platform/heap.h"
#include "support/reference_index.h"
#include "support/test_files.h"
#include "text/block_scan.h"
#include "text/sjis.h"

namespace {

using Entries = std::vector<std::pair<long, std::string>>;

Entries EntriesOf(Chain *index) {
  Entries entries;
  for (Chain *at = index->link; at != END_MARK; at = at->link) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    entries.push_back({entry->offset, entry->name});
  }
  return entries;
}

// Scans (or reads as an index file) the bytes written to a file.
Entries Load(const std::string &bytes, bool index_file, std::string *title, size_t size = 512) {
  const char *path = index_file ? "index_reader.IDX" : "index_scan.txt";
  WriteBytes(path, bytes);
  TextStream *stream = StreamOpen(path, "r");
  EXPECT_NE(stream, nullptr);
  Chain index;
  InitChain(&index);
  std::vector<char> buffer(size + 8, '\x7f');
  std::strcpy(buffer.data(), "old");
  if (index_file) ReadIndexFile(stream, &index, buffer.data(), size);
  else ScanTopics(stream, &index, buffer.data(), size);
  StreamClose(stream);
  EXPECT_EQ(buffer[size], '\x7f');
  *title = buffer.data();
  Entries entries = EntriesOf(&index);
  FreeChain(&index);
  return entries;
}

TEST(ParseNumber, TableOfTexts) {
  struct Case {
    const char *text;
    int base;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"     155:options", 10, 155}, {"0x1F", 0, 31},      {"0x1F", 10, 0},          {"017", 0, 15},
      {" -1", 10, -1},              {"", 10, 0},          {"+12", 10, 12},          {"\t\n\v\f\r 42", 10, 42},
      {"\xa0" "5", 10, 0},          {"abc", 10, 0},       {"09", 0, 0},             {"-0x10", 0, -16},
      {"0X7fffffff", 0, INT32_MAX}, {"0xFFFFFFFF", 0, INT32_MAX}, {"2147483647", 10, INT32_MAX},
      {"2147483648", 10, INT32_MAX}, {"-2147483648", 10, INT32_MIN}, {"-2147483649", 10, INT32_MIN},
      {"99999999999999999999999", 10, INT32_MAX}, {"-99999999999999999999", 10, INT32_MIN},
      {"0x", 0, 0},                 {"--5", 10, 0},       {"12ab", 10, 12},         {"0", 0, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(ParseNumber(c.text, c.base), c.value) << '"' << c.text << "\" base " << c.base;
}

TEST(ParseNumber, ReadsOnlyTheFirst511Bytes) {
  std::string text(510, ' ');
  text += "79";
  EXPECT_EQ(ParseNumber(text.c_str(), 10), 7);
}

TEST(ScanTopics, MarkerFormsTitlesAndPieces) {
  std::string title;
  std::string long_name(5000, 'n');
  Entries entries = Load(CrLf({"text before any topic", "Title:first", "topic:Main", "Title:second", " Topic:not",
                               "HIDDEN:h", "@", "@" + long_name, "Topic:last"}),
                         false, &title);
  EXPECT_EQ(title, "second");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].second, "Main");
  EXPECT_EQ(entries[1].second, "");
  // A marker line longer than a piece is taken whole: no name is cut.
  EXPECT_EQ(entries[2].second, long_name);
  EXPECT_EQ(entries[3].second, "last");
  // The last marker line, with its line end, gives the end of the file.
  EXPECT_EQ(entries[3].first, static_cast<long>(ReadBytes("index_scan.txt").size()));
}

TEST(ScanTopics, LongTitleIsCutToTheBuffer) {
  std::string title;
  Load(CrLf({"Title:" + std::string(600, 't')}), false, &title, 512);
  EXPECT_EQ(title, std::string(511, 't'));
}

TEST(ScanTopics, NoMarkersNoTitle) {
  std::string title;
  EXPECT_TRUE(Load(CrLf({"just", "text"}), false, &title).empty());
  EXPECT_EQ(title, "old");  // a scan sets the title only from a "Title:" line
  EXPECT_TRUE(Load("", false, &title).empty());
}

TEST(ReadIndexFile, HandMadeLines) {
  std::string title;
  std::string long_name(5000, 'L');
  Entries entries = Load(std::string("My title\r\n") + "      30:main\r\n" + "short\r\n" + "\r\n" +
                             "        :no digits\r\n" + "      -5:negative\r\n" + "       0:zero\r\n" +
                             "2:a:b\r\n" + "     40:" + long_name + "\r\n" + "no colon at all here\r\n" +
                             "123456789:big\r\n" + "3000000000:past 2 GiB\r\n" +
                             "99999999999999999999:saturates\r\n" +
                             "12345678901:last",  // no final line end
                         true, &title);
  EXPECT_EQ(title, "My title");
  // The number before the first ":" is the offset, whatever its width; a
  // line without one is no entry; a long name comes back whole.
  Entries expected = {{30, "main"},          {0, "no digits"},        {-5, "negative"},
                      {0, "zero"},           {2, "a:b"},              {40, long_name},
                      {123456789, "big"},    {3000000000, "past 2 GiB"}, {INT64_MAX, "saturates"},
                      {12345678901, "last"}};
  EXPECT_EQ(entries, expected);
}

TEST(ReadIndexFile, EmptyFileGivesEmptyTitleAndIndex) {
  std::string title;
  EXPECT_TRUE(Load("", true, &title).empty());
  EXPECT_EQ(title, "");
  EXPECT_TRUE(Load("title only", true, &title).empty());
  EXPECT_EQ(title, "title only");
}

// Each line as "%8lld:%s" gives it, offsets of every width and sign, names
// short and longer than a line's room; and it reads back as written.
TEST(WriteIndexFile, LinesAreTheOffsetInEightPlacesAndTheName) {
  const std::vector<std::pair<int64_t, std::string>> entries = {
      {0, "zero"},         {7, "seven"},      {12345678, "eight places"}, {123456789, "nine"},
      {-7, "negative"},    {-1234567, "wide negative"}, {INT64_MAX, "most"}, {INT64_MIN, "least"},
      {40, std::string(600, 'L')}, {5, ""}};
  Chain index;
  InitChain(&index);
  std::string expected = "The title\r\n";
  for (const auto &[offset, name] : entries) {
    ASSERT_NE(AddIndexEntry(&index, offset, name.c_str()), nullptr);
    char line[64];
    std::snprintf(line, sizeof line, "%8lld:", static_cast<long long>(offset));
    expected += line + name + "\r\n";
  }
  TextStream *file = StreamOpen("written.IDX", "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteIndexFile(file, &index, "The title"), 0);
  ASSERT_EQ(StreamClose(file), 0);
  EXPECT_EQ(ReadBytes("written.IDX"), expected);
  std::string title;
  EXPECT_EQ(Load(expected, true, &title), EntriesOf(&index));
  FreeChain(&index);
}

class IndexLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    InitChain(&index);
    for (auto &entry : Entries{{30, "main"}, {155, "options"}, {213, "Installation"}, {300, "x"}, {400, "after x"},
                               {500, "x"}, {600, "\x83\x41"}})
      AddIndexEntry(&index, static_cast<int32_t>(entry.first), entry.second.c_str());
  }
  void TearDown() override { FreeChain(&index); }
  Chain index;
};

TEST_F(IndexLookup, SerchIndexIgnoresCaseOfLetters) {
  EXPECT_EQ(SerchIndex(&index, "MAIN"), 30);
  EXPECT_EQ(SerchIndex(&index, "installation"), 213);
  EXPECT_EQ(SerchIndex(&index, "x"), 300);           // the first of two
  EXPECT_EQ(SerchIndex(&index, "\x83\x41"), 600);
  EXPECT_EQ(SerchIndex(&index, "\x83\x61"), 0);  // a second byte never folds
  EXPECT_EQ(SerchIndex(&index, "absent"), 0);
  Chain empty;
  InitChain(&empty);
  EXPECT_EQ(SerchIndex(&empty, "main"), 0);
}

TEST_F(IndexLookup, NeighbourNames) {
  auto name_of = [](const char *name) { return name == nullptr ? std::string("(none)") : std::string(name); };
  EXPECT_EQ(name_of(NextEntryName(&index, "main")), "options");
  EXPECT_EQ(name_of(NextEntryName(&index, "X")), "after x");
  EXPECT_EQ(name_of(PreviousEntryName(&index, "options")), "main");
  EXPECT_EQ(NextEntryName(&index, "\x83\x41"), nullptr);
  EXPECT_EQ(PreviousEntryName(&index, "main"), nullptr);
  EXPECT_EQ(NextEntryName(&index, "absent"), nullptr);
  EXPECT_EQ(PreviousEntryName(&index, "absent"), nullptr);
}

// Neighbours by a topic's own place pass two topics of one name one after
// the other; a place the index does not hold falls back to the first of the
// name.
TEST(IndexLookupByPlace, NeighboursOfTopicsThatShareAName) {
  Chain index;
  InitChain(&index);
  AddIndexEntry(&index, 10, "main");
  AddIndexEntry(&index, 20, "dup");
  AddIndexEntry(&index, 30, "DUP");
  AddIndexEntry(&index, 40, "after");
  const struct {
    bool next;
    int64_t offset;
    const char *name;
    int64_t found;  // the neighbour's offset, 0 for none
  } cases[] = {
      {true, 10, "main", 20}, {true, 20, "dup", 30},  {true, 30, "dup", 40},  {true, 40, "after", 0},
      {false, 40, "after", 30}, {false, 30, "Dup", 20}, {false, 20, "dup", 10}, {false, 10, "main", 0},
      {true, 99, "dup", 30},  {false, 99, "dup", 10}, {true, 20, "absent", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.next ? "next of " : "previous of ") + c.name + " at " + std::to_string(c.offset));
    IndexEntry *entry = c.next ? NextEntryAt(&index, c.offset, c.name) : PreviousEntryAt(&index, c.offset, c.name);
    EXPECT_EQ(entry == nullptr ? 0 : entry->offset, c.found);
  }
  FreeChain(&index);
}

TEST(IndexLookupLongNames, NeighbourNamesComeWholeFromTheIndex) {
  Chain index;
  InitChain(&index);
  std::string long_name(3000, 'L');
  AddIndexEntry(&index, 10, "a");
  AddIndexEntry(&index, 20, long_name.c_str());
  AddIndexEntry(&index, 30, "b");
  ASSERT_NE(NextEntryName(&index, "a"), nullptr);
  EXPECT_EQ(std::string(NextEntryName(&index, "a")), long_name);
  EXPECT_EQ(std::string(PreviousEntryName(&index, "b")), long_name);
  EXPECT_EQ(NextEntryName(&index, "b"), nullptr);
  EXPECT_EQ(PreviousEntryName(&index, "a"), nullptr);
  FreeChain(&index);
}


}  // namespace

// The scan passes plain lines over without reading them into pieces. Checked
// against the scan done piece by piece on inputs where the two could part:
// carriage returns before a marker word, a 0x1A inside a line, lines around
// the piece limit whose second piece is a marker, and buffer boundaries.
namespace {

Entries ScanPieceByPiece(const std::string &bytes, std::string *title) {
  WriteBytes("index_model.txt", bytes);
  *title = "old";  // as Load starts its buffer
  return ReferenceScan("index_model.txt", title, 512);
}

// Each case runs in every form of the scanner this host has (a form it
// lacks is run as the widest it has), which the walks must agree on.
class ScanTopicsModel : public ::testing::TestWithParam<ScanForm> {
 protected:
  void SetUp() override { UseScanForm(GetParam()); }
  void TearDown() override { UseScanForm(ChosenScanForm()); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Steps, ScanTopicsModel, ::testing::Values(SCAN_WIDE, SCAN_SSE2, SCAN_PLAIN),
                         [](const ::testing::TestParamInfo<ScanForm> &info) {
                           return info.param == SCAN_WIDE ? "wide" : info.param == SCAN_SSE2 ? "sse2" : "plain";
                         });

TEST_P(ScanTopicsModel, AgreesWithPieceByPieceScan) {
  std::string long_line(4093, '\x88');
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"carriage returns before markers", "\rTopic:a\r\n\r\r@b\r\nx\r\nT\ritle:t\r\n"},
      {"0x1A inside a plain line", "Topic:a\r\n\x88\x9f text \x1aTopic:b\r\n"},
      {"second piece is a marker", "Topic:a\r\n" + long_line + "xTopic:c\r\n" + long_line + "x@d\r\n"},
      {"line of exactly the limit", "@a\r\n" + long_line + "\n@b\n"},
      {"no final line end", "@a\r\nplain\r\n@last"},
      {"marker after a plain first line", "plain\r\n@a\r\ntext\r\n"},
      {"marker lines longer than a piece", "Topic:" + long_line + long_line + "\r\ntext\r\n@" + long_line + "x\n"},
      {"long marker line at the end without a line end", "@a\n@" + long_line + long_line},
      {"lower case and hidden", "topic:a\nhidden:x\nHIDDEN:y\ntitle:T\nText\n@z\n"},
  };
  for (const auto &[id, bytes] : cases) {
    std::string expected_title;
    Entries expected = ScanPieceByPiece(bytes, &expected_title);
    std::string title;
    EXPECT_EQ(Load(bytes, false, &title), expected) << id;
    EXPECT_EQ(title, expected_title) << id;
  }
  // Many lines, so that lines and markers straddle the stream's buffer.
  std::string big;
  for (int i = 0; i < 20000; ++i) {
    big += (i % 7 == 0) ? "Topic:n" + std::to_string(i) + "\r\n" : "\x93\xfa\x96\x7b line " + std::to_string(i) + "\r\n";
  }
  std::string expected_title, title;
  EXPECT_EQ(Load(big, false, &title), ScanPieceByPiece(big, &expected_title));
}

// Random text made of the bytes that matter to the scan (line feeds, carriage
// returns, the markers' letters and the bytes that differ from them in bit 5
// alone, 0x1A rarely) with runs of plain bytes short
// and long, so that lines end at every place of the sixteen-byte steps, cross
// the buffer, and pass the piece limit.
TEST_P(ScanTopicsModel, RandomTextAgrees) {
  unsigned seed = 7;
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  const char *parts[] = {"\n", "\r\n", "\r", "Topic:", "topic:x", "@", "Title:", "Hidden:", "T", "t", "H", "h", "x",
                         "\x88\x9f", "\x81", "`", "-", "`Topic:"};
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    size_t size = next(5) == 0 ? 150000 : 1 + next(3000);
    while (bytes.size() < size) {
      unsigned pick = next(23);
      if (pick < 18) bytes += parts[pick];
      else if (pick < 22) bytes.append(next(pick == 21 ? 5000 : 60), 'a' + static_cast<char>(next(26)));
      else if (next(40) == 0) bytes += '\x1a';
    }
    std::string expected_title, title;
    Entries expected = ScanPieceByPiece(bytes, &expected_title);
    EXPECT_EQ(Load(bytes, false, &title), expected) << round;
    EXPECT_EQ(title, expected_title.substr(0, 511)) << round;  // the buffer holds 511 bytes
  }
}

// The walk takes 64 bytes a step and carries a line feed at a step's last
// byte into the next: markers and line ends at every place of a step and
// across the stream's buffer, lines around the piece limit, carriage returns
// and 0x1A where a step or a read ends.
TEST_P(ScanTopicsModel, LinesAtEveryPlaceOfAStep) {
  std::string bytes;
  // A marker after a line feed at each place of a step, after plain lines
  // that end at each place too.
  for (size_t shift = 0; shift < 130; ++shift)
    bytes += std::string(shift, 'p') + "\n@s" + std::to_string(shift) + "\nplain\r\n\rTopic:c" + std::to_string(shift) +
             "\r\n`Topic:\r\n-x\r\n";
  // Lines just past the piece limit whose second piece is a marker.
  for (size_t shift = 0; shift < 64; shift += 5)
    for (size_t length = PIECE_LIMIT - 2; length <= PIECE_LIMIT + 17; ++length)
      bytes += std::string(shift, 'p') + "\n" + std::string(length, 'a') + "@x\n";
  std::string expected_title, title;
  EXPECT_EQ(Load(bytes, false, &title), ScanPieceByPiece(bytes, &expected_title));
  // A marker, a carriage return, or 0x1A at and around the end of a read
  // (the stream reads 64 KiB at a time), each section of the file reaching
  // the next read's start from a walk that began at another place of a step.
  const size_t read = 65536;
  const std::vector<std::pair<const char *, std::string>> edges = {
      {"marker split by the read", "@split\n"},
      {"marker after a line feed", "\n@after\n"},
      {"carriage return before a marker", "\r\n\r@cr\n"},
      {"carriage return inside a plain line", "a\r@not\n@yes\n"},
  };
  auto section = [read](std::string *text, size_t number, const std::string &tail) {
    *text += "@lead" + std::string(number * 13 % 64, 'n') + "\n";
    size_t edge = number * read - number % 70;
    while (text->size() + 40 < edge) *text += "\x93\xfa\x96\x7b plain line of text\r\n";
    *text += std::string(edge - text->size() - 1, 'q') + "\n" + tail;
  };
  for (const auto &[id, tail] : edges) {
    std::string text;
    for (size_t number = 1; number <= 140; ++number) section(&text, number, tail);
    EXPECT_EQ(Load(text, false, &title), ScanPieceByPiece(text, &expected_title)) << id;
  }
  // 0x1A ends the file: one place of it in each.
  for (size_t number = 1; number <= 70; number += 3) {
    std::string text;
    for (size_t before = 1; before < number; ++before) section(&text, before, "@before\n");
    section(&text, number, "x\x1a@gone\n");
    EXPECT_EQ(Load(text, false, &title), ScanPieceByPiece(text, &expected_title)) << number;
  }
}

// The index reader takes plain lines where they stand in the stream's
// buffer; checked against reading piece by piece where the two could part.
namespace {

Entries ReadPieceByPiece(const std::string &bytes) {
  WriteBytes("index_model.IDX", bytes);
  std::string title;
  return ReferenceReadIndex("index_model.IDX", &title, 512);
}

// The reads that stand in for the entries until all are needed: the title
// alone, and each name's first entry looked up in the file with no entry
// made (its offset and the lines read up to it), both as the reference
// reading gives them, with both walks of the look through the stream's
// buffer: the names of the entries, each in another case, and names that
// are none, besides `more`. In a large file, the names of the first and the
// last entries: each lookup reads the file from its head.
void ExpectLookupsAgree(const std::string &bytes, const char *id, const std::vector<std::string> &more = {}) {
  WriteBytes("index_model.IDX", bytes);
  std::string expected_title;
  Entries entries = ReferenceReadIndex("index_model.IDX", &expected_title, 512);
  std::vector<ReferenceLine> lines = ReferenceIndexLines("index_model.IDX");
  TextStream *stream = StreamOpen("index_model.IDX", "r");
  ASSERT_NE(stream, nullptr);
  char title[512] = "old";
  EXPECT_EQ(ReadIndexTitle(stream, title, sizeof title), READ_OK) << id;
  EXPECT_EQ(std::string(title), expected_title) << id;
  std::vector<std::string> names = {"", "absent", "MAIN"};
  names.insert(names.end(), more.begin(), more.end());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i == 40 && entries.size() > 80) i = entries.size() - 40;
    const auto &entry = entries[i];
    names.push_back(entry.second);
    std::string other = entry.second;
    for (char &c : other) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
    names.push_back(other);
    names.push_back(entry.second + "x");
    if (!entry.second.empty()) names.push_back(entry.second.substr(0, entry.second.size() - 1));
  }
  // Also with the rest of the file taken in stretches at once, from the
  // first line on and from a place inside a line, in few and many, in
  // pieces that hold a line longer than a piece, each looked through a view
  // of the file and read.
  struct Stretches {
    int64_t from;
    int count;
    size_t read;
    bool viewed;
  };
  for (Stretches stretches : {Stretches{1 << 20, 0, 4096, true}, Stretches{0, 3, 4096, true},
                              Stretches{1000, 40, 4096, true}, Stretches{0, 3, 4096, false},
                              Stretches{0, 4, 65536, true},
                              Stretches{0, 4, 65536, false}}) {
    LookInStretchesFrom(stretches.from, stretches.read, stretches.count, stretches.viewed);
    for (ScanForm form : {SCAN_WIDE, SCAN_SSE2, SCAN_PLAIN}) {
      // The walks are held to each other without stretches already.
      if (stretches.count != 0 && form != ChosenScanForm()) continue;
      UseScanForm(form);
      for (const std::string &name : names) {
        size_t expected_lines = 0;
        int64_t expected = ReferenceFindInIndex(lines, name.c_str(), &expected_lines);
        int64_t offset = -1;
        size_t read = 0;
        EXPECT_EQ(FindInIndexFile(stream, name.c_str(), &offset, &read), READ_OK) << id;
        EXPECT_EQ(offset, expected) << id << " form " << form << " stretches " << stretches.count << " viewed "
                                    << stretches.viewed << " " << name.substr(0, 20);
        EXPECT_EQ(read, expected_lines) << id << " form " << form << " stretches " << stretches.count
                                        << " viewed " << stretches.viewed << " " << name.substr(0, 20);
      }
    }
  }
  LookInStretchesFrom(1 << 20, 64 * 1024, 0);
  UseScanForm(ChosenScanForm());
  StreamClose(stream);
}

}  // namespace

TEST(ReadIndexFileModel, AgreesWithPieceByPieceRead) {
  std::string long_name(4090, 'n');
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"carriage returns inside lines", "t\r\n      30:ma\rin\r\n     4\r5:x\r\r\n      77:y\n"},
      {"NUL bytes in the number and the name", std::string("t\n  1\0 2:a\n     99:b\0c\n", 24)},
      {"blank lines and short lines", "t\n\n   12\n                                   5:far\n"},
      {"0x1A ends the file", "t\n      30:a\n     4\x1a" "0:b\n      50:c\n"},
      {"a line of the piece limit and beyond", "t\n      30:" + long_name + "\n      40:" + long_name + "xyz\n"},
      {"no final line end", "t\r\n      30:main\r\n      40:last"},
      {"offsets of any width", "t\n1:a\n123456789:b\n  4294967296:c\n-9223372036854775809:d\n+7:e\n"},
      {"lines without a colon", "t\nnothing here\n     12\n:empty offset\n"},
      {"a title longer than a piece", long_name + long_name + "\n      30:after\n"},
      {"index lines longer than a piece", "t\n 9:" + long_name + long_name + "\r\n 10:" + long_name + "\n"},
      {"a name at several lines and in another case", "t\r\n 1:Big7\r\n 2:big70\r\n 3:BIG7\r\n 4:big7\r\n"},
      {"stray carriage returns and zero bytes around names",
       "t\n 1:bi\rg7\n 2:big7\r\r\n 3:\rbig7\n 4:big7" + std::string(1, '\0') + "tail\n 5" + std::string(1, '\0') +
           ":big7\n 6:big" + std::string(1, '\0') + "7\n 7::big7\n"},
  };
  for (const auto &[id, bytes] : cases) {
    std::string title;
    EXPECT_EQ(Load(bytes, true, &title), ReadPieceByPiece(bytes)) << id;
    ExpectLookupsAgree(bytes, id);
  }
  std::string big = "title\r\n";
  for (int i = 0; i < 30000; ++i) big += std::string(i % 5 == 0 ? "  " : "") + std::to_string(i * 7) + ":n" + std::to_string(i) + "\r\n";
  std::string title;
  EXPECT_EQ(Load(big, true, &title), ReadPieceByPiece(big));
  ExpectLookupsAgree(big.substr(0, 40000) + "  5:N12\r\n", "a name again in another case");
}

// The look through the stream's buffer against the reading line by line,
// with both walks: random index files of the bytes that matter to it, and the
// entry looked for at every place of a step and around the end of a read,
// after stray carriage returns, zero bytes, 0x1A and lines near the piece
// limit.
TEST(FindInIndexFileModel, RandomFilesAgree) {
  unsigned seed = 11;
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  const char *parts[] = {"\n", "\r\n", "\r", ":", "      30:", "  7:", "big7", "BIG7", "Big70", "a", "A", "\x88\x61",
                         "\x88\x41", "", "x"};  // "" stands for a zero byte
  const std::vector<std::string> names = {"big7", "Big70", "a", "\x88\x41", "ax", "A:a", "\x88\x61" "big7"};
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    size_t size = next(4) == 0 ? 140000 : 1 + next(3000);
    while (bytes.size() < size) {
      unsigned pick = next(20);
      if (pick == 13) bytes += '\0';
      else if (pick < 15) bytes += parts[pick];
      else if (pick < 19) bytes.append(next(pick == 18 ? 5000 : 40), 'a' + static_cast<char>(next(3)));
      else if (next(60) == 0) bytes += '\x1a';
    }
    ExpectLookupsAgree(bytes, ("round " + std::to_string(round)).c_str(), names);
  }
}

TEST(FindInIndexFileModel, EntryAtEveryPlaceOfAStepAndARead) {
  // Near misses before the entry, and the entry's colon at each place of
  // the 32-byte steps.
  std::string bytes = "title\r\n";
  for (size_t shift = 0; shift < 70; ++shift)
    bytes += std::string(shift, ' ') + "1:big" + std::to_string(shift) + "0\r\n" + std::to_string(shift) +
             ":BIG" + std::to_string(shift) + "\r\n";
  ExpectLookupsAgree(bytes, "every place of a step", {"big690", "big10", "Big0"});
  // The entry, or a line that only a reading one by one takes right, split
  // by the end of the stream's read (64 KiB) at each place around it.
  const size_t read = 65536;
  const std::string long_line(PIECE_LIMIT - 3, 'n');
  const std::vector<std::pair<const char *, std::string>> tails = {
      {"the entry", "  12345:big200000\r\n"},
      {"a carriage return inside the name", "  12345:big2\r00000\r\n"},
      {"a zero byte after the name", "  12345:big200000" + std::string(1, '\0') + "z\r\n"},
      {"0x1A inside the entry", "  12345:big2\x1a" "00000\r\n"},
      {"a line about the piece limit", "  7:" + long_line + "\n  12345:big200000\n"},
  };
  // Each also well inside a read, where the steps take it.
  for (const auto &[id, tail] : tails)
    for (size_t inside : {0, 3000}) {
      std::string text = "t\r\n";
      for (size_t number = 1; number <= 6; ++number) {
        size_t edge = number * read - number * 7 - inside;
        for (int i = 0; text.size() + 40 < edge; ++i)
          text += "  " + std::to_string(i) + ":big1" + std::to_string(i % 7) + "0000\r\n";
        text += std::string(edge - text.size() - 1, 'q') + "\n" + tail;
      }
      ExpectLookupsAgree(text, id, {"big200000", "BIG2", "big1" + std::string("00000")});
    }
}

// Lines longer than a piece in stretches whose pieces hold them whole: the
// look passes those a read gives as stored and leaves the others, and every
// entry on one, to the reading one by one; the entry sought is on a long
// line, on a line of a carriage return inside, and after both.
TEST(FindInIndexFileModel, LongLinesInStretchesAgree) {
  std::string bytes = "t\r\n";
  for (int i = 0; bytes.size() < 600000; ++i) {
    std::string name = "n" + std::to_string(i);
    switch (i % 9) {
      case 0: name += std::string(PIECE_LIMIT + static_cast<size_t>(i % 700), 'l'); break;
      case 3: name += "\r" + std::string(PIECE_LIMIT, 'c'); break;
      case 5: name += std::string(PIECE_LIMIT - 6 + static_cast<size_t>(i % 11), 'e'); break;
      default: break;
    }
    bytes += "  " + std::to_string(i * 10) + ":" + name + "\r\n";
    if (i == 900) bytes += "  77:longfar" + std::string(PIECE_LIMIT, 'f') + "\r\n";
    if (i == 1100) bytes += "  78:far\r\n";
  }
  ExpectLookupsAgree(bytes, "long lines", {"longfar" + std::string(PIECE_LIMIT, 'f'), "far", "FAR",
                                           "n1400" + std::string(PIECE_LIMIT + 1400 % 700, 'l')});
}

// A file cut short while the stretches look through their view of it: the
// bytes gone fault where they are touched, and the look ends as a failed
// read does (the caller scans the document instead), with the program's own
// action for the fault back in place afterwards.
namespace {
const char *const CUT_PATH = "index_cut_short.IDX";
void CutTheFileShort() { ASSERT_EQ(truncate(CUT_PATH, 100), 0); }
}  // namespace

TEST(FindInIndexFileModel, FileCutShortUnderTheViewIsAReadError) {
  std::string bytes = "t\r\n";
  for (int i = 0; bytes.size() < 400000; ++i) bytes += "  " + std::to_string(i + 10) + ":n" + std::to_string(i) + "\r\n";
  bytes += "  77:far\r\n";
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
  for (int count : {4, 40}) {
    WriteBytes(CUT_PATH, bytes);
    TextStream *stream = StreamOpen(CUT_PATH, "r");
    ASSERT_NE(stream, nullptr);
    LookInStretchesFrom(0, 4096, count);
    WhenIndexViewed(CutTheFileShort);
    int64_t offset = -1;
    size_t lines = 0;
    EXPECT_EQ(FindInIndexFile(stream, "far", &offset, &lines), READ_ERROR) << count;
    WhenIndexViewed(nullptr);
    EXPECT_EQ(offset, 0) << count;
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << count;
    const int kept = SA_SIGINFO | SA_NODEFER | SA_RESTART | SA_ONSTACK;  // the C library adds its own
    EXPECT_EQ(after.sa_flags & kept, before.sa_flags & kept) << count;
    // The stream reads on: what is left of the file holds no entry of it.
    EXPECT_EQ(FindInIndexFile(stream, "far", &offset, &lines), READ_OK) << count;
    EXPECT_EQ(offset, 0) << count;
    LookInStretchesFrom(1 << 20, 64 * 1024, 0);
    StreamClose(stream);
  }
}

// A line longer than a piece needs a block of its own to be read whole; when
// none can be had the look cannot tell whether that line was the entry, and
// says so, whatever the line held: going on would answer with a later entry
// of the name, or none. The lines before it were read.
TEST(FindInIndexFileModel, LineLostForWantOfMemory) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "  " + std::to_string(i) + ":other" + std::to_string(i) + "\r\n";
  const std::string blanks(PIECE_LIMIT + 10, ' ');
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"the entry on the lost line", "t\r\n" + lines + blanks + "1:big7\r\n" + lines + "  2:big7\r\n" + lines},
      {"another entry on the lost line", "t\r\n" + lines + blanks + "1:x\r\n" + lines + "  2:big7\r\n" + lines},
  };
  for (ScanForm form : {SCAN_WIDE, SCAN_SSE2, SCAN_PLAIN}) {
    UseScanForm(form);
    for (const auto &[id, bytes] : cases) {
      WriteBytes("index_lost.IDX", bytes);
      TextStream *stream = StreamOpen("index_lost.IDX", "r");
      ASSERT_NE(stream, nullptr);
      int64_t offset = -1;
      size_t read = 0;
      HeapFailAt(2);  // the line buffer comes first, then the long line's block
      EXPECT_EQ(FindInIndexFile(stream, "big7", &offset, &read), READ_NO_MEMORY) << id;
      HeapFailNever();
      EXPECT_EQ(offset, 0) << id;
      EXPECT_EQ(read, 100u) << id;
      // With the memory back the same look finds the first entry.
      EXPECT_EQ(FindInIndexFile(stream, "big7", &offset, &read), READ_OK) << id;
      EXPECT_EQ(offset, bytes.find("1:big7") != std::string::npos ? 1 : 2) << id;
      StreamClose(stream);
    }
  }
  UseScanForm(ChosenScanForm());
}

// The stretches' records and reads come from the heap; without them the
// look-up reads the rest one by one and finds the same entry.
TEST(FindInIndexFileModel, StretchesWithoutMemoryReadOneByOne) {
  std::string bytes = "t\r\n";
  for (int i = 0; i < 3000; ++i) bytes += "  " + std::to_string(i + 10) + ":n" + std::to_string(i) + "\r\n";
  bytes += "  77:far\r\n";
  WriteBytes("index_stretch_memory.IDX", bytes);
  TextStream *stream = StreamOpen("index_stretch_memory.IDX", "r");
  ASSERT_NE(stream, nullptr);
  LookInStretchesFrom(0, 4096, 4);
  for (int fail = 2; fail <= 4; ++fail) {  // the first is the line buffer
    int64_t offset = -1;
    size_t lines = 0;
    HeapFailAt(fail);
    EXPECT_EQ(FindInIndexFile(stream, "far", &offset, &lines), READ_OK) << fail;
    HeapFailNever();
    EXPECT_EQ(offset, 77) << fail;
    EXPECT_EQ(lines, 3001u) << fail;
  }
  LookInStretchesFrom(1 << 20, 64 * 1024, 0);
  StreamClose(stream);
}

// A reader given no line buffer takes its own; without one it reads nothing
// and says so, and a reader given one takes no memory for it.
TEST(IndexReaders, WithoutALineBufferGiveNoMemory) {
  WriteBytes("index_no_buffer.IDX", "Title:t\r\n  12:main\r\n");
  TextStream *stream = StreamOpen("index_no_buffer.IDX", "r");
  ASSERT_NE(stream, nullptr);
  Chain index;
  InitChain(&index);
  char title[16] = "old";
  int64_t offset = -1;
  size_t lines = 7;
  HeapFailAt(1);
  EXPECT_EQ(ScanTopics(stream, &index, title, sizeof title), READ_NO_MEMORY);
  HeapFailAt(1);
  EXPECT_EQ(ReadIndexFile(stream, &index, title, sizeof title), READ_NO_MEMORY);
  EXPECT_STREQ(title, "");
  HeapFailAt(1);
  EXPECT_EQ(ReadIndexTitle(stream, title, sizeof title), READ_NO_MEMORY);
  HeapFailAt(1);
  EXPECT_EQ(FindInIndexFile(stream, "main", &offset, &lines), READ_NO_MEMORY);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(lines, 0u);
  EXPECT_EQ(index.link, END_MARK);

  char line[LINE_BUFFER_SIZE];
  HeapResetCounts();
  EXPECT_EQ(FindInIndexFile(stream, "main", &offset, &lines, line), READ_OK);
  EXPECT_EQ(ReadIndexTitle(stream, title, sizeof title, line), READ_OK);
  EXPECT_EQ(HeapAllocations(), 0);
  HeapFailNever();
  EXPECT_EQ(offset, 12);
  EXPECT_STREQ(title, "Title:t");
  StreamClose(stream);
}

// Each allocation of a reading failed in turn (an entry's block, a long
// marker line's whole copy, a long index line's): the reading stops there
// with READ_NO_MEMORY, holding the entries before the one lost, never
// going on without it.
TEST(IndexReaders, AnEntryThatCannotBeHadStopsTheReading) {
  const std::string long_name(5000, 'n');
  const std::string document =
      CrLf({"Title:t", "Topic:one", "text", "@two", "Topic:" + long_name, "text", "Topic:four", "text"});
  std::string title;
  struct Reader {
    const char *id;
    std::string bytes;
    bool index_file;
  };
  const std::vector<Reader> readers = {
      {"scan", document, false},
      {"index file", "t\r\n      17:one\r\n      30:two\r\n    5042:" + long_name + "\r\n    5065:four\r\n", true}};
  for (const Reader &reader : readers) {
    SCOPED_TRACE(reader.id);
    const Entries whole = Load(reader.bytes, reader.index_file, &title);
    ASSERT_EQ(whole.size(), 4u);
    WriteBytes("index_lost_entry.txt", reader.bytes);
    char line[LINE_BUFFER_SIZE];
    for (long n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      TextStream *stream = StreamOpen("index_lost_entry.txt", "r");
      ASSERT_NE(stream, nullptr);
      Chain index;
      InitChain(&index);
      char got_title[16];
      HeapResetCounts();
      HeapFailAt(n);
      ReadResult result = reader.index_file ? ReadIndexFile(stream, &index, got_title, sizeof got_title, nullptr, line)
                                            : ScanTopics(stream, &index, got_title, sizeof got_title, nullptr, line);
      long asked = HeapAllocations();
      HeapFailNever();
      StreamClose(stream);
      Entries entries = EntriesOf(&index);
      FreeChain(&index);
      if (n > asked) {
        EXPECT_EQ(result, READ_OK);
        EXPECT_EQ(entries, whole);
        break;
      }
      EXPECT_EQ(result, READ_NO_MEMORY);
      ASSERT_LT(entries.size(), whole.size());
      EXPECT_EQ(entries, Entries(whole.begin(), whole.begin() + static_cast<long>(entries.size())));
    }
  }
}

// The table of names gives what the walk from the head gives, for names that
// differ only in case, repeated names, Shift-JIS bytes that fold and that do
// not, and names absent; an entry appended afterwards makes it stale.
TEST(IndexNames, AgreesWithTheWalk) {
  Chain index;
  InitChain(&index);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "t" + std::to_string(i % 2500);  // the last 500 repeat earlier names
    if (i % 7 == 0) name = "Topic" + std::to_string(i) + "ab";
    if (i % 11 == 0) name = "\x83" + std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
    names.push_back(name);
    AddIndexEntry(&index, 100 + i, name.c_str());
  }
  IndexNames table{nullptr, nullptr, 0, nullptr, nullptr};
  ASSERT_TRUE(BuildIndexNames(&table, &index));
  EXPECT_TRUE(IndexNamesHold(&table, &index));
  std::vector<std::string> asked = names;
  for (const std::string &name : names) {
    std::string upper = name, lower = name;
    for (char &c : upper) c = static_cast<char>(FoldByte(static_cast<unsigned char>(c)));
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    asked.push_back(upper);
    asked.push_back(lower);
    asked.push_back(name + "x");
  }
  asked.push_back("");
  for (const std::string &name : asked) {
    size_t walked;
    EXPECT_EQ(LookUpIndexName(&table, name.c_str()), WalkToEntry(&index, name.c_str(), &walked)) << name;
  }
  AddIndexEntry(&index, 1, "late");
  EXPECT_FALSE(IndexNamesHold(&table, &index));
  FreeIndexNames(&table);
  EXPECT_FALSE(IndexNamesHold(&table, &index));
  FreeChain(&index);
}

// Each lookup by name (the walk, the table, the index file) keeps apart the
// names that a byte-wise fold took for one, and still finds a name typed in
// another case.
TEST(IndexLookupByCharacters, SecondBytesNeverFold) {
  struct Lookup {
    Encoding encoding;
    std::vector<std::string> names;  // each at offset 100 * (place + 1)
    std::vector<std::pair<std::string, long>> asked;
  };
  const Lookup cases[] = {
      {ENC_SJIS,
       {"\x83\x41\x83\x43\x83\x72", "\x83\x41\x83\x43\x83\x52", "\x8e\x64", "\x8e\x44", "\x8e\x47", "\x8e\x67",
        "Guide\x83\x41"},
       {{"\x83\x41\x83\x43\x83\x52", 200}, {"\x8e\x44", 400}, {"\x8e\x64", 300}, {"\x8e\x67", 600},
        {"\x8e\x4a", 0}, {"gUIDE\x83\x41", 700}, {"guide\x83\x61", 0}}},
      {ENC_EUC_JP,
       {"\xa1\xe0" "ab", "\xa5\xa2"},
       {{"\xa1\xe0" "AB", 100}, {"\xa5\xa2", 200}, {"\xa5\x82", 0}}},
      {ENC_UTF8,
       {"\xe3\x81\x82" "x", "Tea"},
       {{"\xe3\x81\x82" "X", 100}, {"TEA", 200}, {"\xe3\x81\xa2" "x", 0}}},
  };
  for (const Lookup &c : cases) {
    Chain index;
    InitChain(&index);
    std::string file = "title\r\n";
    for (size_t i = 0; i < c.names.size(); ++i) {
      AddIndexEntry(&index, 100 * static_cast<long>(i + 1), c.names[i].c_str());
      file += std::to_string(100 * (i + 1)) + ":" + c.names[i] + "\r\n";
    }
    WriteBytes("index_by_characters.IDX", file);
    SetDocumentEncoding(c.encoding);
    IndexNames table{};
    ASSERT_TRUE(BuildIndexNames(&table, &index));
    for (const auto &[name, offset] : c.asked) {
      SCOPED_TRACE(EncodingName(c.encoding) + (" " + std::to_string(offset)));
      EXPECT_EQ(SerchIndex(&index, name.c_str()), offset);
      IndexEntry *entry = LookUpIndexName(&table, name.c_str());
      EXPECT_EQ(entry == nullptr ? 0 : entry->offset, offset);
      TextStream *stream = StreamOpen("index_by_characters.IDX", "r");
      int64_t found = -1;
      size_t lines = 0;
      EXPECT_EQ(FindInIndexFile(stream, name.c_str(), &found, &lines), READ_OK);
      EXPECT_EQ(found, offset);
      StreamClose(stream);
    }
    FreeIndexNames(&table);
    FreeChain(&index);
  }
  SetDocumentEncoding(ENC_SJIS);
}

// A scan stopped at the first entry of a name, while the stream is read
// elsewhere (as the topic's load reads it), and then read on, gives the
// index and the title of the scan made at once: on random documents, stopped
// at each name they hold (in either case), at names they lack, and read on
// either by the scan itself or by a walk of the index, which must not stop
// at the end of the part read so far.
TEST(TopicScanModel, StoppedAtEveryNameGivesTheWholeScan) {
  unsigned seed = 11;
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  const char *parts[] = {"\n", "\r\n", "\r", "Topic:", "topic:x", "@", "Title:", "Hidden:", "T", "@A", "Topic:a",
                         "x", "\x88\x9f", "\x1a"};
  const std::string path = "topic_scan_model.txt";
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    size_t size = next(6) == 0 ? 200000 : 1 + next(4000);
    while (bytes.size() < size) {
      unsigned pick = next(18);
      if (pick < 13) bytes += parts[pick];
      else if (pick == 13 && next(30) == 0) bytes += parts[13];
      else if (pick < 17) bytes.append(next(pick == 16 ? 5000 : 40), static_cast<char>('a' + next(3)));
    }
    WriteBytes(path, bytes);
    std::string whole_title;
    Entries whole = Load(bytes, false, &whole_title);
    std::vector<std::string> names = {"absent", ""};
    for (const auto &entry : whole) names.push_back(entry.second);
    TextStream *stream = StreamOpen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    char line[LINE_BUFFER_SIZE];
    for (size_t i = 0; i < names.size(); ++i) {
      std::string name = names[i];
      if (i % 3 == 0) std::transform(name.begin(), name.end(), name.begin(), ::toupper);
      SCOPED_TRACE("round " + std::to_string(round) + ", stopped at " + name);
      Chain index;
      InitChain(&index);
      char title[512];
      std::strcpy(title, "old");
      TopicScan scan;
      StartTopicScan(&scan, stream, &index, title, sizeof title, nullptr, line);
      IndexEntry *found;
      ASSERT_EQ(RunTopicScan(&scan, name.c_str(), &found), READ_OK);
      // The first entry of the name, where the whole index has it; a name
      // it lacks reads the document to its end.
      int64_t offset = 0;
      for (const auto &entry : whole)
        if (offset == 0 && NamesEqual(entry.second.c_str(), name.c_str())) offset = entry.first;
      EXPECT_EQ(found != nullptr ? found->offset : 0, offset);
      EXPECT_EQ(TopicScanEnded(&scan), found == nullptr);
      StreamSeek(stream, static_cast<int64_t>(bytes.size() / 2));
      StreamNextLine(stream, line, PIECE_LIMIT, true);
      Entries walked;
      if (found != nullptr && i % 4 == 1) {
        // From the entry it stopped at on: the walk passes the part read.
        size_t at = 0;
        while (whole[at].first != found->offset) ++at;
        walked.assign(whole.begin(), whole.begin() + static_cast<long>(at));
        for (IndexEntry *entry = found; entry != nullptr; entry = NextIndexEntry(&index, entry))
          walked.push_back({entry->offset, entry->name});
      } else if (i % 2 == 0) {
        for (IndexEntry *entry = FirstIndexEntry(&index); entry != nullptr; entry = NextIndexEntry(&index, entry))
          walked.push_back({entry->offset, entry->name});
      } else {
        EXPECT_EQ(RunTopicScan(&scan), READ_OK);
        walked = EntriesOf(&index);
      }
      EXPECT_TRUE(TopicScanEnded(&scan));
      EXPECT_EQ(walked, whole);
      EXPECT_EQ(title, whole_title);
      FreeChain(&index);
    }
    StreamClose(stream);
  }
  std::remove(path.c_str());
}
