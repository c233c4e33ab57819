// The check's pass over the stream's buffer against the reading piece by
// piece with the store's own per-line tests, on random documents holding
// what the pass must not get wrong: invalid bytes and zero bytes, carriage
// returns inside lines, 0x1A, lines around the piece and parse limits, tabs
// enough to widen a line past the line buffer, trail backslashes and runs
// of escapes across the 64-byte steps, and buffers' ends.
#include "authoring/check_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_index.h"
#include "support/test_files.h"
#include "text/sjis.h"

namespace {

struct Piece {
  LineStatus status;
  std::string text;
  bool line_end;
  int64_t after;
  bool operator==(const Piece &other) const {
    return status == other.status && text == other.text && line_end == other.line_end && after == other.after;
  }
};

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

struct Tally {
  size_t passed = 0, clean = 0, plain = 0, parsed = 0;
};

void ExpectSameReading(const std::string &bytes, unsigned round, Tally *tally) {
  WriteBytes("check_reader.txt", bytes);
  TextStream *reference = StreamOpen("check_reader.txt", "r");
  TextStream *stream = StreamOpen("check_reader.txt", "r");
  ASSERT_NE(reference, nullptr);
  ASSERT_NE(stream, nullptr);
  std::vector<char> reference_buffer(LINE_BUFFER_SIZE), buffer(LINE_BUFFER_SIZE);
  LinkStore links, expected_links;
  CheckReader reader;
  StartCheckReader(&reader, stream, buffer.data(), &links);
  ParseWork work;
  long line = 1;  // of the reference's next piece
  for (size_t index = 0;; ++index) {
    SCOPED_TRACE("round " + std::to_string(round) + ", piece " + std::to_string(index));
    bool parse = index % 5 != 0;
    CheckedPiece piece = NextCheckedPiece(&reader, parse);
    // The lines passed over are those in which the check has nothing to do,
    // or whose links the reader stored.
    for (; line < piece.line; ++line) {
      LineRead got = StreamNextLine(reference, reference_buffer.data(), PIECE_LIMIT, true);
      ASSERT_EQ(got.status, LINE_READ);
      ASSERT_TRUE(got.line_end);
      size_t zero;
      EXPECT_EQ(FirstInvalidAndZero(got.text, got.length, &zero), got.length);
      EXPECT_EQ(zero, got.length);
      EXPECT_FALSE(MayHoldIndexRole(got.text, got.length));
      if (parse && LineNeedsParse(got.text, got.length)) {
        ParseNotes notes;
        ParseTargets targets;
        ParseSpanTargets(got.text, got.length, &work, &notes, &targets);
        EXPECT_FALSE(notes.source_cut || notes.display_cut || notes.unclosed_column >= 0);
        StoreLinks(&expected_links, &targets, line);
        ++tally->parsed;
      }
      ++tally->passed;
    }
    LineRead got = StreamNextLine(reference, reference_buffer.data(), PIECE_LIMIT, true);
    Piece expected{got.status, std::string(got.text, got.length), got.line_end, StreamTell(reference)};
    Piece found{piece.status, std::string(piece.text, piece.length), piece.line_end, piece.after};
    if (got.status != LINE_READ) {
      ASSERT_EQ(piece.status, got.status);
      break;
    }
    ASSERT_EQ(piece.line, line);
    ASSERT_TRUE(found == expected) << "length " << found.text.size() << " against " << expected.text.size();
    const char *text = expected.text.data();
    size_t length = expected.text.size();
    if (piece.clean) {
      size_t zero;
      EXPECT_EQ(FirstInvalidAndZero(text, length, &zero), length);
      EXPECT_EQ(zero, length);
      ++tally->clean;
    }
    if (piece.plain) {
      EXPECT_FALSE(LineNeedsParse(text, length));
      ++tally->plain;
    }
    if (piece.parsed) {
      EXPECT_TRUE(parse);
      ParseNotes notes;
      ParseTargets targets;
      ParseSpanTargets(text, length, &work, &notes, &targets);
      EXPECT_EQ(std::string(reader.targets.bytes, reader.targets.used), std::string(targets.bytes, targets.used));
      EXPECT_EQ(reader.targets.count, targets.count);
      EXPECT_FALSE(notes.source_cut || notes.display_cut || notes.unclosed_column >= 0);
      StoreLinks(&links, &reader.targets, line);
      StoreLinks(&expected_links, &targets, line);
      ++tally->parsed;
    }
    if (got.line_end) ++line;
  }
  EXPECT_EQ(std::string(links.bytes, links.used), std::string(expected_links.bytes, expected_links.used));
  EXPECT_EQ(links.count, expected_links.count);
  FreeLinks(&links);
  FreeLinks(&expected_links);
  StreamClose(reference);
  StreamClose(stream);
}

TEST(CheckReaderModel, AgreesWithThePieceByPieceReading) {
  std::mt19937 random(2024);
  Tally tally;
  for (unsigned round = 0; round < 300; ++round) {
    // The wide steps where the processor has them, in turn with the narrow.
    NarrowTextStepsOnly(round % 2 == 1);
    ExpectSameReading(RandomDocument(&random), round, &tally);
    NarrowTextStepsOnly(false);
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
  Tally tally;
  unsigned round = 0;
  for (const std::string &bytes : edges) ExpectSameReading(bytes, round++, &tally);
}

}  // namespace
