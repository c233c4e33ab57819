// The parser against the byte-at-a-time reference, on many lines made from
// the bytes that matter: mark-up, tabs, backslashes, lead and trail bytes
// (0x5C among them), NUL, and plain text; and the parse from mark-up masks
// against both.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_records.h"
#include "support/parse_line.h"
#include "support/reference_parser.h"
#include "text/block_scan.h"
#include "text/sjis.h"

TEST(LineParserModel, AgreesWithTheByteAtATimeReference) {
  const std::string alphabet = std::string("<>:\\\t ax\x81\x82\x95\x5c\xe0\xfc\xa0\x40\x7f", 17) + std::string(1, '\0');
  std::mt19937 random(12345);
  int marked_rounds = 0;
  for (int round = 0; round < 20000; ++round) {
    size_t length = random() % (round % 50 == 0 ? 1400 : 60);
    std::string line;
    for (size_t i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
    if (round % 7 == 0) line = std::string(random() % 700, '\t') + line;  // widened past the cut

    std::vector<ReferenceHotspot> expected_spots;
    std::string expected = ReferenceParse(line, &expected_spots);

    std::vector<char> buffer(LINE_BUFFER_SIZE, 0);
    std::memcpy(buffer.data(), line.data(), std::min(line.size(), PIECE_LIMIT));
    Chain hotspots;
    InitChain(&hotspots);
    ASSERT_EQ(ParseLine(&hotspots, 7, buffer.data()), READ_OK);
    std::vector<ReferenceHotspot> spots;
    for (Chain *at = hotspots.link; at != END_MARK; at = at->link) {
      Hotspot *hotspot = RecordOf<Hotspot>(at);
      EXPECT_EQ(hotspot->line, 7);
      spots.push_back({hotspot->column, hotspot->text, hotspot->target});
    }
    FreeChain(&hotspots);
    ASSERT_EQ(std::string(buffer.data()), expected) << "round " << round;
    ASSERT_TRUE(spots == expected_spots) << "round " << round;

    // The targets of the parse where the line stands, in the same order.
    std::string piece = line.substr(0, std::min(line.size(), PIECE_LIMIT));
    ParseWork work;
    ParseNotes notes;
    ParseTargets targets;
    ParseSpanTargets(piece.data(), piece.size(), &work, &notes, &targets);
    std::string expected_targets;
    for (const ReferenceHotspot &spot : expected_spots) expected_targets += spot.target + std::string(1, '\0');
    ASSERT_EQ(std::string(targets.bytes, targets.used), expected_targets) << "round " << round;

    // The display text alone, from the line where it stands.
    std::vector<char> display(LINE_BUFFER_SIZE, 'z');
    ParseSpanDisplay(piece.data(), piece.size(), piece.size(), display.data(), &work);
    ASSERT_EQ(std::string(display.data()), expected) << "round " << round;

    // The same targets from the line's mark-up masks, when that parse can
    // tell them, with the line standing after another's end in a block.
    if (piece.find('\0') != std::string::npos) continue;
    size_t start = 1 + round % 70;
    std::string block(start - 1, 'q');
    block += '\n' + piece + "\r\n";
    block.resize((block.size() + 63) / 64 * 64, '\n');
    std::vector<uint64_t> acting(block.size() / 64);
    bool trail_carry = false, escape_carry = false;
    const LineStops no_roles = LineStopsOf("");
    for (size_t word = 0; word < acting.size(); ++word) {
      BlockMasks masks;
      ScanBlocks(&block[64 * word], 1, &no_roles, &masks);
      uint64_t trails = TrailPositions(masks.lead_set, trail_carry, &trail_carry);
      acting[word] = ActingMarkup(masks, trails, &escape_carry);
    }
    ParseTargets marked;
    if (ParseMarkedTargets(block.data(), acting.data(), start, start + piece.size(), &marked)) {
      ASSERT_EQ(std::string(marked.bytes, marked.used), expected_targets) << "round " << round;
      ASSERT_FALSE(notes.source_cut || notes.display_cut || notes.unclosed_column >= 0) << "round " << round;
      ++marked_rounds;
    }
  }
  EXPECT_GT(marked_rounds, 2000);
}

// The display text made alone from the line's mark-up masks against the
// whole parse, in every encoding and scan form: escapes before a character's
// first byte, tabs after wide characters (whose columns are no bytes), tabs
// inside a target, a backslash at the end, and lines whose tabs widen them
// past the line buffer.
TEST(LineParserModel, DisplayTextAloneIsTheParsesInEveryEncodingAndForm) {
  struct Case {
    Encoding encoding;
    std::vector<std::string> characters;
  };
  const std::vector<std::string> markup = {"<", ">", ":", "\\", "\t", "\t", " ", "a", "x", std::string(1, '\0')};
  const std::vector<Case> cases = {
      {ENC_SJIS, {"\x83\x5c", "\x95\x5c", "\x81\x40", "\xb1", "\x81", "\xe0", "\x5c\x5c"}},
      {ENC_EUC_JP, {"\xa4\xa2", "\xb0\xec", "\x8e\xb1", "\x8f\xb0\xa1", "\xa4", "\x8e"}},
      {ENC_UTF8, {"\xe3\x81\x82", "\xe6\x96\x87", "\xef\xbd\xb1", "\xc3\xa9", "\xe3", "\x81", "\xf0\x9f\x98\x80"}},
  };
  std::mt19937 random(2468);
  for (const Case &c : cases) {
    SetDocumentEncoding(c.encoding);
    for (ScanForm form : {SCAN_PLAIN, SCAN_SSE2, SCAN_WIDE}) {
      UseScanForm(form);
      for (int round = 0; round < 3000; ++round) {
        std::string line;
        size_t pieces = random() % (round % 40 == 0 ? 600 : 50);
        for (size_t i = 0; i < pieces; ++i) {
          const std::vector<std::string> &from = random() % 2 == 0 ? markup : c.characters;
          line += from[random() % from.size()];
        }
        if (round % 97 == 0) line = std::string(400 + random() % 200, '\t') + line;
        std::string piece = line.substr(0, std::min(line.size(), PIECE_LIMIT));
        std::vector<char> buffer(LINE_BUFFER_SIZE, 0);
        std::memcpy(buffer.data(), piece.data(), piece.size());
        Chain hotspots;
        InitChain(&hotspots);
        ASSERT_EQ(ParseLine(&hotspots, 0, buffer.data()), READ_OK);
        FreeChain(&hotspots);
        ParseWork work;
        std::vector<char> display(LINE_BUFFER_SIZE, 'z');
        ParseSpanDisplay(piece.data(), piece.size(), piece.size(), display.data(), &work);
        ASSERT_EQ(std::string(display.data()), std::string(buffer.data()))
            << EncodingName(c.encoding) << " form " << static_cast<int>(form) << " round " << round;
        // Where the line stands before other bytes that may be read: mark-up
        // and characters the parse must not take.
        std::string stand = piece;
        for (int i = 0; i < 80; ++i) stand += i % 2 == 0 ? "\\" : c.characters[random() % c.characters.size()];
        std::vector<char> in_place(LINE_BUFFER_SIZE, 'z');
        ParseSpanDisplay(stand.data(), piece.size(), stand.size(), in_place.data(), &work);
        ASSERT_EQ(std::string(in_place.data()), std::string(buffer.data()))
            << EncodingName(c.encoding) << " form " << static_cast<int>(form) << " round " << round << " in place";
      }
    }
  }
  UseScanForm(ChosenScanForm());
  SetDocumentEncoding(ENC_SJIS);
}
