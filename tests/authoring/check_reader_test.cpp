// The check's pass over the stream's buffer against the reading piece by
// piece with the store's own per-line tests, on random documents holding
// what the pass must not get wrong: invalid bytes and zero bytes, carriage
// returns inside lines, 0x1A, lines around the piece and parse limits, tabs
// enough to widen a line past the line buffer, trail backslashes and runs
// of escapes across the 64-byte steps, and buffers' ends.
#include "authoring/check_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "support/reference_check_reading.h"
#include "support/test_files.h"
#include "text/block_scan.h"
#include "text/sjis.h"

namespace {

std::string RandomDocument(std::mt19937 *random) {
  static const char *const parts[] = {
      "<", ">", ":", "\\", "\t", " ", "a", "\x81", "\x82\xa0", "\x95\x5c", "\x83\x5c", "\xe0", "\xfc", "\xa0", "\x40",
      "\x7f", "\x80", "\xfd", "\r", "" /* a zero byte */, "<t0>", "<a:b>", "<x:@cmd>", "\\\\", "\\<", "Topic:",
      "@", "Hidden:", "Title:"};
  const size_t part_count = sizeof parts / sizeof parts[0];
  auto pick = [&](unsigned bound) { return static_cast<unsigned>((*random)() % bound); };
  std::string bytes;
  size_t size = pick(6) == 0 ? 70000 + pick(150000) : 1 + pick(4000);
  while (bytes.size() < size) {
    unsigned kind = pick(100);
    if (kind < 8) {
      bytes += pick(4) == 0 ? "\n" : "\r\n";
    } else if (kind < 10) {
      // Lines around the piece limit and the parse limit.
      static const size_t lengths[] = {PIECE_LIMIT - 2, PIECE_LIMIT - 1, PIECE_LIMIT, PIECE_LIMIT + 1,
                                       PARSE_LIMIT, PARSE_LIMIT + 1, 511, 512};
      // One pick after another, so that every compiler makes the same text.
      char fill = pick(2) == 0 ? 'b' : '\t';
      size_t length = lengths[pick(8)];
      length -= pick(2);
      bytes.append(length, fill);
      bytes += pick(2) == 0 ? "<t1>\r\n" : "\r\n";
    } else if (kind < 11) {
      bytes.append(pick(600), '\t');
    } else if (kind < 40) {
      bytes.append(1 + pick(70), static_cast<char>('c' + pick(3)));
    } else if (kind < 41 && pick(30) == 0) {
      bytes += '\x1a';
    } else if (kind == 41) {
      bytes += pick(2) == 0 ? "\x88\x9f\x88\x9f" : std::string(1 + pick(5), '\\');
    } else {
      const char *part = parts[pick(part_count)];
      bytes += part[0] == '\0' ? std::string(1, '\0') : std::string(part);
    }
  }
  return bytes;
}

void ExpectSameReading(const std::string &bytes, unsigned round, CheckReadingTally *tally) {
  WriteBytes("check_reader.txt", bytes);
  EXPECT_EQ(CompareCheckReading("check_reader.txt", 5, tally), "") << "round " << round;
}

TEST(CheckReaderModel, AgreesWithThePieceByPieceReading) {
  std::mt19937 random(2024);
  CheckReadingTally tally;
  for (unsigned round = 0; round < 300; ++round) {
    // Every form of the scanner in turn (one the processor lacks is run as
    // the widest it has).
    UseScanForm(static_cast<ScanForm>(round % 3));
    ExpectSameReading(RandomDocument(&random), round, &tally);
    UseScanForm(ChosenScanForm());
    if (HasFatalFailure()) return;
  }
  // The pass must have taken most lines itself, or the test shows nothing.
  EXPECT_GT(tally.passed, 1000u);
  EXPECT_GT(tally.clean, 500u);
  EXPECT_GT(tally.plain, 1000u);
  EXPECT_GT(tally.parsed, 500u);
}

// Hand-made lines where the pass and the parse meet: escapes and trail
// backslashes before mark-up, a line whose escape run crosses a 64-byte
// step, carriage returns that a read drops, and the last line without a
// line end.
TEST(CheckReaderModel, EdgesOfTheBlock) {
  const std::string edges[] = {
      "Topic:main\r\n\x95\\<a> \\\\<b> \\<c> \\\\\\<d>\r\n",
      std::string(60, 'x') + "\\\\\\\\\\<e>\\\\<f:g\\>h>\r\n",
      "a\rb<c>\r\nd\r\r\n<e>\r\n",
      "<x:y\tz> <\t>\r\n<open\r\nlast<t>",
      std::string(PIECE_LIMIT - 1, 'a') + "\r\n" + std::string(PIECE_LIMIT, 'a') + "\r\n<z>\n",
  };
  CheckReadingTally tally;
  unsigned round = 0;
  for (const std::string &bytes : edges) ExpectSameReading(bytes, round++, &tally);
}

}  // namespace
