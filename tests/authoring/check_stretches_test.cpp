// The check of a document read in stretches, each on its own thread, against
// the same check read in one: the report (text, order) and the status must
// not tell them apart. The stretches are forced small, so that their
// boundaries fall on marker lines, links, titles, long lines and the bytes
// a reading stops at, and names repeat across them.
#include "authoring/document_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "support/test_files.h"

namespace {

std::string RandomLine(std::mt19937 *random) {
  auto pick = [&](unsigned bound) { return static_cast<unsigned>((*random)() % bound); };
  // Few names, so that topics share them and links both find and miss.
  auto name = [&] { return pick(12) == 0 ? std::string("main") : "t" + std::to_string(pick(20)); };
  switch (pick(27)) {
    case 0: case 1: return "Topic:" + name();
    case 2: return "@" + name();
    case 3: return "Hidden:";
    case 4: return "Title:" + name();
    case 5: {
      // Lines around the piece limit and the parse limit, some with a link past them.
      static const size_t lengths[] = {PIECE_LIMIT - 1, PIECE_LIMIT, PIECE_LIMIT + 1, 2 * PIECE_LIMIT + 3,
                                       PARSE_LIMIT, PARSE_LIMIT + 1};
      std::string line(lengths[pick(6)] - pick(2), pick(4) == 0 ? '\t' : 'b');
      if (pick(2) == 0) line += "<" + name() + ">";
      return line;
    }
    case 6: return "bad \x81\x20 and \xFD, \x88";
    case 7: return std::string("zero\0byte <", 11) + name() + ">";
    case 8: return "lone\rreturn <" + name() + ">";
    case 9: return "see <" + name() + " unclosed";
    case 10: return "end\x1A" "after";
    case 11: return "";
    // Characters of EUC-JP and UTF-8, whole and cut, around mark-up.
    case 12: return "\xA4\xA2\xA4\xA4 <" + name() + "> \xA4";
    case 13: return "\xE3\x81\x82\xE3\x81 <" + name() + ">\r\xE3";
    case 14: return "\x8F\xB0\xA1\x8E\xB1\xE6\xBC\xA2\x8E";
    default: {
      std::string line = "text";
      for (unsigned i = pick(4); i > 0; --i)
        line += pick(3) == 0 ? " <x:@cmd>" : pick(2) == 0 ? " <" + name() + ">" : " <a:" + name() + ">";
      return line;
    }
  }
}

std::string RandomDocument(std::mt19937 *random, bool end_byte) {
  std::string bytes;
  unsigned lines = 1 + (*random)() % 160;
  for (unsigned i = 0; i < lines; ++i) {
    std::string line = RandomLine(random);
    // The document's end stays rare, so that most documents are read through.
    if (!end_byte) {
      size_t at = line.find('\x1A');
      if (at != std::string::npos) line.erase(at, 1);
    }
    bytes += line + ((*random)() % 4 == 0 ? "\n" : "\r\n");
  }
  if ((*random)() % 3 == 0) bytes += "last line without its end <t1>";
  return bytes;
}

struct Checked {
  std::string report;
  int status;
};

Checked CheckIn(int64_t stretch_bytes, int most, const Encoding *encoding) {
  CheckInStretchesForTests(stretch_bytes, most);
  std::string report;
  OutSetCapture(&report);
  int status = CheckDocument("stretches.txt", encoding);
  OutSetCapture(nullptr);
  CheckInStretchesForTests(0, 0);
  return Checked{report, status};
}

TEST(CheckStretches, ReportIsThatOfOneReading) {
  std::mt19937 random(20261220);
  const struct {
    int64_t bytes;
    int most;
  } ways[] = {{1, 16}, {7, 5}, {60, 8}, {333, 3}, {PIECE_LIMIT, 4}};
  const Encoding encodings[] = {ENC_SJIS, ENC_EUC_JP, ENC_UTF8};
  for (unsigned round = 0; round < 300; ++round) {
    std::string document = RandomDocument(&random, round % 5 == 0);
    // Each encoding's bytes are tested in a pass of their own, whose reports
    // join the others' of their line.
    const Encoding *encoding = round % 4 == 3 ? nullptr : &encodings[round % 4];
    WriteBytes("stretches.txt", document);
    // An index file now and then, for the comparison made on the joined records.
    std::remove("stretches.IDX");
    if (round % 7 == 0) WriteBytes("stretches.IDX", CrLf({"t1", "      14:main", "       0:t2"}));
    Checked whole = CheckIn(0, 0, encoding);
    for (const auto &way : ways) {
      Checked stretched = CheckIn(way.bytes, way.most, encoding);
      ASSERT_EQ(stretched.report, whole.report) << "round " << round << ", stretches of " << way.bytes;
      ASSERT_EQ(stretched.status, whole.status) << "round " << round << ", stretches of " << way.bytes;
    }
  }
  std::remove("stretches.IDX");
}

// Memory that runs out on a thread that reads a stretch is told as it is
// anywhere else: each of the check's allocations failed in turn (on
// whichever thread makes it) gives CHECK_NO_MEMORY, for the driver's
// out-of-memory end, with nothing written and every block given back.
TEST(CheckStretches, EachFailedAllocationGivesNoMemory) {
  std::string document;
  for (int i = 0; i < 400; ++i) document += "Topic:t" + std::to_string(i) + "\r\n<main> <t1> <t2> <t3>\r\n";
  WriteBytes("stretches.txt", document);
  std::remove("stretches.IDX");
  CheckInStretchesForTests(1000, 8);
  for (Encoding encoding : {ENC_SJIS, ENC_UTF8}) {
    SCOPED_TRACE(EncodingName(encoding));
    std::string report;
    OutSetCapture(&report);
    HeapResetCounts();
    CheckDocument("stretches.txt", &encoding);
    long allocations = HeapAllocations();
    OutSetCapture(nullptr);
    ASSERT_GT(allocations, 8 * 6);  // the stretches' link stores grow on their threads
    for (long n = 1; n <= allocations; ++n) {
      report.clear();
      OutSetCapture(&report);
      HeapResetCounts();
      HeapFailAt(n);
      int status = CheckDocument("stretches.txt", &encoding);
      HeapFailNever();
      OutSetCapture(nullptr);
      EXPECT_EQ(status, CHECK_NO_MEMORY) << "allocation " << n;
      EXPECT_EQ(report, "") << "allocation " << n;
      EXPECT_EQ(HeapLiveBlocks(), 0) << "allocation " << n;
    }
  }
  CheckInStretchesForTests(0, 0);
}

}  // namespace
