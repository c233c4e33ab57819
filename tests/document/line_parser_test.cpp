#include "document/line_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/text_format.h"
#include "document/topic_records.h"
#include "support/parse_line.h"
#include "platform/heap.h"

namespace {

// A copy of one hotspot that outlives its record. The column counts bytes from 0 and is that of
// the first byte after the "<": in "Welcome. See <Installation>" the "<" stands at 13 and the
// column is 14. A double-byte character counts as two.
struct Spot {
  int column;
  std::string text;
  std::string target;
};

struct Parsed {
  ReadResult result;
  std::string display;
  std::vector<Spot> spots;
};

Parsed Parse(const std::string &source, int16_t line_index = 0) {
  std::vector<char> buffer(LINE_BUFFER_SIZE, '\x7f');
  std::memcpy(buffer.data(), source.c_str(), source.size() + 1);
  Chain hotspots;
  InitChain(&hotspots);
  Parsed parsed;
  parsed.result = ParseLine(&hotspots, line_index, buffer.data());
  if (parsed.result == READ_OK) parsed.display = buffer.data();
  for (Chain *at = hotspots.link; at != END_MARK; at = at->link) {
    Hotspot *spot = RecordOf<Hotspot>(at);
    EXPECT_EQ(spot->line, line_index);
    parsed.spots.push_back({spot->column, spot->text, spot->target});
  }
  FreeChain(&hotspots);
  return parsed;
}

struct Case {
  const char *id;
  std::string source;
  std::string display;
  std::vector<Spot> spots;
};

const std::string HYO = "\x95\x5c";  // a double-byte character whose trail byte is a backslash

// Some rules the rows pin down: a tab fills up to the next multiple of 8, so at column 6 it gives
// two spaces and at column 8 eight. A lead byte takes the next byte with it whatever that is, so
// "\x81<x>" has no hotspot while "\x81 <a>" has one at column 3. A second "<" restarts the
// hotspot: "<a<b>" gives only b. After a colon the target goes on collecting, so "<a:b<c>" has
// text c and target "b<c", until another colon restarts it, as in "<a:b<c:d>" with target d.
const std::vector<Case> CASES = {
    {"empty", "", "", {}},
    {"plain", "plain text: a > b", "plain text: a > b", {}},
    {"guide line 0", "Welcome. See <Installation> or <the options:options>.",
     "Welcome. See <Installation> or <the options>.",
     {{14, "Installation", "Installation"}, {32, "the options", "options"}}},
    {"command", "Run <@dir:@dir /w> to list files. Type \\<Enter\\> to go on.",
     "Run <@dir> to list files. Type <Enter> to go on.", {{5, "@dir", "@dir /w"}}},
    {"two hotspots", "<a:b> and <c>", "<a> and <c>", {{1, "a", "b"}, {9, "c", "c"}}},
    {"empty target", "<a:>", "<a>", {{1, "a", ""}}},
    {"colon in target", "<a:b:c>", "<a>", {{1, "a", "b:c"}}},
    {"escaped close", "<a\\>b>", "<a>b>", {{1, "a>b", "a>b"}}},
    {"open inside display part", "<a<b>", "<a<b>", {{3, "b", "b"}}},
    {"open inside target part", "<a:b<c>", "<a>", {{3, "c", "b<c"}}},
    {"colon after open inside target", "<a:b<c:d>", "<a>", {{3, "c", "d"}}},
    {"unclosed with target", "<abc:def", "<abc", {}},
    {"unclosed display", "x <abc", "x <abc", {}},
    {"stray close and colon", "a>b:c", "a>b:c", {}},
    {"escaped open", "\\<y>", "<y>", {}},
    {"two backslashes", "C:\\\\APP", "C:\\APP", {}},
    {"backslash at end", "end\\", "end\\", {}},
    {"escaped tab", "\\\tx", "\tx", {}},
    {"tab at 0", "\tx", "        x", {}},
    {"tab at 6", "abcdef\tx", "abcdef  x", {}},
    {"tab at 7", "abcdefg\tx", "abcdefg x", {}},
    {"tab at 8", "abcdefgh\tx", "abcdefgh        x", {}},
    {"tab in display part", "<a\tb>", "<a      b>", {{1, "a\tb", "a\tb"}}},
    {"tab in target part", "<ab:c\td>", "<ab    >", {{1, "ab", "c d"}}},
    {"trail backslash then escape", HYO + "\\<x>", HYO + "<x>", {}},
    {"trail backslash is no escape", HYO + "<x>", HYO + "<x>", {{3, "x", "x"}}},
    {"trail byte is no mark-up", "\x81<x>", "\x81<x>", {}},
    {"lead byte at the end", "ab\x81", "ab\x81", {}},
    {"invalid pair", "\x81 <a>", "\x81 <a>", {{3, "a", "a"}}},
    {"double-byte text", "\x83\x81\x83\x82<\x8a\xbf:k>", "\x83\x81\x83\x82<\x8a\xbf>", {{5, "\x8a\xbf", "k"}}},
};

TEST(LineParser, TableOfSourceLines) {
  for (const Case &c : CASES) {
    Parsed parsed = Parse(c.source);
    EXPECT_EQ(parsed.result, READ_OK) << c.id;
    EXPECT_EQ(parsed.display, c.display) << c.id;
    ASSERT_EQ(parsed.spots.size(), c.spots.size()) << c.id;
    for (size_t i = 0; i < c.spots.size(); ++i) {
      EXPECT_EQ(parsed.spots[i].column, c.spots[i].column) << c.id << " hotspot " << i;
      EXPECT_EQ(parsed.spots[i].text, c.spots[i].text) << c.id << " hotspot " << i;
      EXPECT_EQ(parsed.spots[i].target, c.spots[i].target) << c.id << " hotspot " << i;
    }
  }
}

// A load passes the lines LineIsPlain accepts over the parser, and parses the
// others with shared buffers into an arena: both must give what the parse
// gives.
TEST(LineParser, PlainLinesAndTheArenaParseGiveTheParsersResults) {
  std::vector<std::pair<std::string, bool>> plain = {
      {"", true},
      {"plain text: a > b", true},
      {HYO + " text", true},                   // a trail backslash is text
      {"ab\x81", true},                       // a lead byte at the end
      {std::string(1023, 'x'), true},
      {std::string(1024, 'x'), false},         // only the first 1023 bytes are kept
      {"a\\b", false},
      {"\x81\\" + std::string("\\<"), false},  // the pair, then an escape
      {"a\tb", false},
      {"<a>", false},
      {std::string(40, 'y') + "<", false},    // past the first sixteen-byte step
  };
  for (const Case &c : CASES) plain.push_back({c.source, LineIsPlain(c.source.data(), c.source.size())});
  for (const auto &[source, is_plain] : plain) {
    SCOPED_TRACE(source.substr(0, 40));
    EXPECT_EQ(LineIsPlain(source.data(), source.size()), is_plain);
    Parsed parsed = Parse(source);
    if (is_plain) {
      EXPECT_EQ(parsed.display, source);
      EXPECT_TRUE(parsed.spots.empty());
    }
    std::vector<char> buffer(LINE_BUFFER_SIZE, '\x7f');
    std::memcpy(buffer.data(), source.c_str(), source.size() + 1);
    Arena arena;
    InitArena(&arena);
    Chain hotspots;
    InitChain(&hotspots);
    ChainBuilder builder = StartChain(&hotspots);
    ParseWork work;
    ASSERT_EQ(ParseLineInArena(&builder, &arena, 7, buffer.data(), &work), READ_OK);
    EXPECT_EQ(std::string(buffer.data()), parsed.display);
    size_t i = 0;
    for (Chain *at = hotspots.link; at != END_MARK; at = at->link, ++i) {
      Hotspot *spot = RecordOf<Hotspot>(at);
      ASSERT_LT(i, parsed.spots.size());
      EXPECT_EQ(spot->line, 7);
      EXPECT_EQ(spot->column, parsed.spots[i].column);
      EXPECT_EQ(spot->text, parsed.spots[i].text);
      EXPECT_EQ(spot->target, parsed.spots[i].target);
    }
    EXPECT_EQ(i, parsed.spots.size());
    FreeArena(&arena);
  }
}

TEST(LineParser, HotspotsCarryTheLineIndex) {
  Parsed parsed = Parse("<a> <b>", 41);
  ASSERT_EQ(parsed.spots.size(), 2u);  // the index is checked inside Parse
}

TEST(LineParser, OnlyTheFirst1023BytesAreParsed) {
  std::string source(1020, 'x');
  // The "<" stands at index 1020, so "<ab" fills indexes 1020 to 1022 and the "c" and ">" fall
  // outside. What is left is an unclosed "<", which is shown as text and makes no hotspot.
  source += "<abc>";
  Parsed parsed = Parse(source);
  EXPECT_EQ(parsed.display, std::string(1020, 'x') + "<ab");
  EXPECT_TRUE(parsed.spots.empty());
}

TEST(LineParser, TabsExpandingPastTheBufferAreCut) {
  std::vector<char> buffer(LINE_BUFFER_SIZE + 16, '\x7f');
  std::memset(buffer.data(), '\t', 1023);
  buffer[1023] = '\0';
  Chain hotspots;
  InitChain(&hotspots);
  ASSERT_EQ(ParseLine(&hotspots, 0, buffer.data()), READ_OK);
  EXPECT_EQ(std::strlen(buffer.data()), LINE_BUFFER_SIZE - 1);
  EXPECT_EQ(std::string(buffer.data(), 8), std::string(8, ' '));
  EXPECT_EQ(buffer[LINE_BUFFER_SIZE], '\x7f');  // nothing written past the buffer
}

TEST(LineParser, HotspotBeyondTheCutIsLeftOut) {
  // Begins before the cut: kept at the column the mark-up gives it.
  std::string near(400, '\t');
  near += "<near>";
  Parsed parsed = Parse(near);
  ASSERT_EQ(parsed.spots.size(), 1u);
  // 400 tabs widen to 3200 columns, so the "<" is at 3200 and the text at 3201, still short of the
  // cut. The 600 tabs below reach 4800, which is past it.
  EXPECT_EQ(parsed.spots[0].column, 400 * 8 + 1);
  // Begins past it: the line shows none of it, so it could only be followed
  // unseen.
  std::string far(600, '\t');
  far += "<far>";
  parsed = Parse(far);
  EXPECT_EQ(parsed.display.size(), LINE_BUFFER_SIZE - 1);
  EXPECT_TRUE(parsed.spots.empty());
}

// Each allocation of the parse's arena failing in turn: the parse says so,
// and once the arena is freed nothing is left.
TEST(LineParser, ArenaThatCannotGrowReportsOne) {
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 100);
    std::vector<char> buffer(LINE_BUFFER_SIZE);
    std::strcpy(buffer.data(), "<a:b> and <c>");
    Arena arena;
    InitArena(&arena);
    Chain hotspots;
    InitChain(&hotspots);
    ChainBuilder builder = StartChain(&hotspots);
    ParseWork work;
    long live = HeapLiveBlocks();
    HeapFailAt(n);
    ReadResult result = ParseLineInArena(&builder, &arena, 0, buffer.data(), &work);
    HeapFailNever();
    FreeArena(&arena);
    EXPECT_EQ(HeapLiveBlocks(), live) << n;
    if (result == READ_OK) {
      EXPECT_GT(n, 1);  // some allocation did fail
      break;
    }
    EXPECT_EQ(result, READ_NO_MEMORY) << n;
  }
}

}  // namespace


// Two parses of a line where it stands found the same targets and notes.
static void ExpectSameParse(const ParseNotes &span_notes, const ParseTargets &span_targets, const ParseNotes &notes,
                            const ParseTargets &targets) {
  ASSERT_EQ(span_targets.count, targets.count);
  // The targets are packed one after another, each with its terminator, and `used` counts those
  // too: "<a:b> and <c>" gives b, zero, c, zero and a `used` of 4. Comparing by length keeps the
  // check from ending at the first zero.
  EXPECT_EQ(std::string(span_targets.bytes, span_targets.used), std::string(targets.bytes, targets.used));
  EXPECT_EQ(span_notes.source_cut, notes.source_cut);
  EXPECT_EQ(span_notes.display_cut, notes.display_cut);
  EXPECT_EQ(span_notes.lost_hotspots, notes.lost_hotspots);
  EXPECT_EQ(span_notes.unclosed_column, notes.unclosed_column);
}

// The notes tell what the display text and the hotspots do not show; the
// parse where the line stands gives them with the targets of the hotspots
// that the parse makes.
TEST(LineParser, NotesTellWhatTheResultsDoNotShow) {
  struct NoteCase {
    const char *id;
    std::string source;
    bool source_cut, display_cut;
    int lost_hotspots, unclosed_column;
  };
  const NoteCase cases[] = {
      {"plain", "a <b:c> d", false, false, 0, -1},
      {"unclosed", "see <main and", false, false, 0, 4},
      {"unclosed-in-target", "<a:b", false, false, 0, 0},
      {"restarted-then-closed", "<a<b>", false, false, 0, -1},
      {"escaped-is-no-hotspot", "\\<a", false, false, 0, -1},
      {"exactly-the-limit", std::string(1023, 'x'), false, false, 0, -1},
      {"source-cut", std::string(1024, 'x'), true, false, 0, -1},
      {"closing-past-the-source-cut", std::string(1020, 'x') + "<abcdef>", true, false, 0, 1020},
      {"display-cut", std::string(600, '\t') + "<a> <b>", false, true, 2, -1},
      {"display-cut-before-a-hotspot-that-fits", "<a>" + std::string(600, '\t'), false, true, 0, -1},
  };
  for (const NoteCase &c : cases) {
    SCOPED_TRACE(c.id);
    Parsed plain = Parse(c.source);
    EXPECT_EQ(plain.result, READ_OK);
    // Not terminated: mark-up right after the line's end must not be read
    // as part of it.
    std::string span = c.source + "<z>";
    ParseWork work;
    ParseNotes notes;
    ParseTargets targets;
    ParseSpanTargets(span.data(), c.source.size(), &work, &notes, &targets);
    EXPECT_EQ(notes.source_cut, c.source_cut);
    EXPECT_EQ(notes.display_cut, c.display_cut);
    EXPECT_EQ(notes.lost_hotspots, c.lost_hotspots);
    EXPECT_EQ(notes.unclosed_column, c.unclosed_column);
    ASSERT_EQ(targets.count, static_cast<int>(plain.spots.size()));
    const char *target = targets.bytes;
    for (const Spot &spot : plain.spots) {
      EXPECT_EQ(std::string(target), spot.target);
      target += std::strlen(target) + 1;
    }
    bool needs_parse = LineNeedsParse(c.source.data(), c.source.size());
    if (!needs_parse) { EXPECT_TRUE(plain.spots.empty() && !notes.source_cut && notes.unclosed_column < 0); }
  }
}

// A zero byte ends the line for the parse where it stands, as the line's
// end does; a long line is cut at the same place.
TEST(LineParser, SpanParseStopsAtAZeroByte) {
  const std::string cases[] = {
      std::string("a <b> c\0<d> <e", 14),
      std::string(1022, 'x') + std::string("\0<y>", 4),
      std::string(1023, 'x') + std::string("\0", 1) + std::string(100, 'y'),
      std::string(1020, 'x') + "<abc>" + std::string("\0<q>", 4),
  };
  for (const std::string &line : cases) {
    SCOPED_TRACE(line.size());
    ParseWork work;
    ParseNotes notes, span_notes;
    ParseTargets targets, span_targets;
    ParseSpanTargets(line.data(), line.find('\0'), &work, &notes, &targets);
    ParseSpanTargets(line.data(), line.size(), &work, &span_notes, &span_targets);
    ExpectSameParse(span_notes, span_targets, notes, targets);
  }
}
