// The loader against the whole-topic reference reading, on random documents
// made of the bytes and lines that matter to the cutting of pieces (CR LF,
// lone carriage returns, 0x1A, NUL, lines around the piece limit and the parse
// limit, marker words, a last line without line end) and to the mark-up. Each
// topic is compared Line by Line in a random order, as the window and the
// searches make Lines, and then whole, with its Hotspots linked; and once
// more loaded with a pause after its first Lines and then read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "support/reference_topic.h"
#include "support/test_files.h"

namespace {

std::string RandomText(std::mt19937 &random, size_t length) {
  static const std::string alphabet =
      std::string("<>:\\\t axyz\x81\x82\x95\x5c\xe0\xfc\x40", 17) + std::string(1, '\0') + "\r\x1a";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    // Carriage returns, NUL and 0x1A are rare, so that most topics run long.
    char c = alphabet[random() % alphabet.size()];
    if ((c == '\r' || c == '\0' || c == '\x1a') && random() % 40 != 0) c = 'q';
    text += c;
  }
  return text;
}

// With `long_topics`, marker lines are rare and 0x1A is left out, so that
// topics run past the pause of a load that may pause.
std::string RandomDocument(std::mt19937 &random, bool long_topics = false) {
  static const char *const markers[] = {"Topic:a", "topic:b", "@c", "HIDDEN:d", "Hidden:", "Title:t", " Topic:no",
                                        "@",       "Topi",    "T",  "h"};
  static const size_t long_lengths[] = {PARSE_LIMIT - 1, PARSE_LIMIT,     PARSE_LIMIT + 1, PARSE_LIMIT + 2,
                                        PIECE_LIMIT - 2, PIECE_LIMIT - 1, PIECE_LIMIT,     PIECE_LIMIT + 1,
                                        2 * PIECE_LIMIT - 1, 2 * PIECE_LIMIT, 9000};
  static const char *const ends[] = {"\r\n", "\n", "\r\n", "\r\r\n", "\r", "\n\r"};
  std::string bytes;
  size_t lines = long_topics ? 600 + random() % 2400 : random() % (random() % 4 == 0 ? 3000 : 60);
  for (size_t i = 0; i < lines; ++i) {
    switch (random() % 12) {
      case 0:
        if (random() % 3 == 0 && (!long_topics || random() % 60 == 0))
          bytes += markers[random() % (sizeof markers / sizeof *markers)];
        else bytes += "<link:target> and <b>";
        break;
      case 1: {
        size_t length = long_lengths[random() % (sizeof long_lengths / sizeof *long_lengths)];
        std::string text(length, 'w');
        if (random() % 2 == 0) text[random() % length] = '<';
        if (random() % 3 == 0) text[random() % length] = '\r';
        if (random() % 4 == 0) text[0] = '\t';
        bytes += text;
        break;
      }
      default: {
        std::string text = RandomText(random, random() % 70);
        if (long_topics && !text.empty() && text[0] == '@') text[0] = 'q';  // no "@" marker line
        bytes += text;
      }
    }
    bytes += ends[random() % (sizeof ends / sizeof *ends)];
  }
  if (random() % 3 == 0) bytes += RandomText(random, random() % 30);  // a last line without line end
  // 0x1A ends the document as a marker line ends a topic.
  if (long_topics) std::replace(bytes.begin(), bytes.end(), '\x1a', 'q');
  return bytes;
}

std::vector<ReferenceSpot> SpotsOfLine(Topic *topic, LineIndex index) {
  std::vector<ReferenceSpot> spots;
  for (Hotspot *h = LineHotspots(topic, index); h != nullptr; h = NextOnLine(h))
    spots.push_back({h->line, h->column, h->text, h->target});
  return spots;
}

// The whole topic as the reference shows it: every Line's display text, the
// Hotspot chain and which of them is current.
ReferenceTopic Whole(Topic *topic) {
  ReferenceTopic whole;
  EXPECT_TRUE(LinkAllHotspots(topic));
  for (Chain *at = topic->lines.link; at != END_MARK; at = at->link) whole.lines.push_back(DisplayText(topic, at));
  int i = 0;
  for (Chain *at = topic->hotspots.link; at != END_MARK; at = at->link, ++i) {
    Hotspot *h = RecordOf<Hotspot>(at);
    if (h == topic->current_hotspot) whole.current = i;
    whole.spots.push_back({h->line, h->column, h->text, h->target});
  }
  return whole;
}

// A topic of megabytes: its later rooms and its array of Lines are blocks of
// large pages, and pieces carried over into them must come out as the
// reference reads them.
TEST(TopicLoadingModel, TopicOfLargeRoomsAgreesWithTheReference) {
  std::mt19937 random(1357);
  std::string bytes;
  for (int i = 0; bytes.size() < (size_t{3} << 20); ++i) {
    std::string text = RandomText(random, static_cast<size_t>(random() % 90));
    std::replace(text.begin(), text.end(), '\x1a', 'q');  // the topic runs to the end
    bytes += "L" + std::to_string(i) + " " + text + "\r\n";
  }
  WriteBytes("loading_model.txt", bytes);
  TextStream *file = StreamOpen("loading_model.txt", "r");
  ASSERT_NE(file, nullptr);
  ReferenceTopic expected = ReferenceLoad(file, 0);
  ASSERT_GT(expected.lines.size(), size_t{40000});  // past the array's fourth size
  Topic *topic = LoadTopicFile(file, 0, "t");
  ASSERT_NE(topic, nullptr);
  ReferenceTopic whole = Whole(topic);
  EXPECT_EQ(whole.lines, expected.lines);
  EXPECT_EQ(whole.spots, expected.spots);
  EXPECT_EQ(whole.current, expected.current);
  FreeTopic(topic);
  StreamClose(file);
}

TEST(TopicLoadingModel, LinesInAnyOrderAndWholeAgreeWithTheReference) {
  std::mt19937 random(2468);
  int paused = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string bytes = RandomDocument(random, round % 5 == 0);
    WriteBytes("loading_model.txt", bytes);
    TextStream *file = StreamOpen("loading_model.txt", "r");
    ASSERT_NE(file, nullptr);
    std::vector<int64_t> offsets = {0, static_cast<int64_t>(random() % (bytes.size() + 1))};
    size_t marker = bytes.find("\nTopic:a");
    if (marker != std::string::npos) offsets.push_back(static_cast<int64_t>(marker + 10));
    for (int64_t offset : offsets) {
      SCOPED_TRACE("offset " + std::to_string(offset));
      ReferenceTopic expected = ReferenceLoad(file, offset);
      ASSERT_FALSE(expected.read_failed);

      Topic *topic = LoadTopicFile(file, offset, "t");
      ASSERT_NE(topic, nullptr);
      ASSERT_EQ(topic->line_count, static_cast<LineIndex>(expected.lines.size()));
      // The first Hotspot is current before any Line is asked for.
      if (expected.current < 0) {
        EXPECT_EQ(topic->current_hotspot, nullptr);
      } else {
        ASSERT_NE(topic->current_hotspot, nullptr);
        const ReferenceSpot &first = expected.spots[0];
        EXPECT_EQ((ReferenceSpot{topic->current_hotspot->line, topic->current_hotspot->column,
                                 topic->current_hotspot->text, topic->current_hotspot->target}),
                  first);
      }
      std::vector<LineIndex> order(expected.lines.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<LineIndex>(i);
      std::shuffle(order.begin(), order.end(), random);
      order.resize(order.size() / 2);  // half of them: the rest are made by the link below
      for (LineIndex i : order) {
        ASSERT_EQ(DisplayText(topic, LinkOf(&topic->line_array[i])), expected.lines[static_cast<size_t>(i)]) << i;
        std::vector<ReferenceSpot> line_spots;
        for (const ReferenceSpot &spot : expected.spots)
          if (spot.line == i) line_spots.push_back(spot);
        ASSERT_EQ(SpotsOfLine(topic, i), line_spots) << i;
      }
      ReferenceTopic whole = Whole(topic);
      EXPECT_EQ(whole.lines, expected.lines);
      EXPECT_EQ(whole.spots, expected.spots);
      EXPECT_EQ(whole.current, expected.current);
      FreeTopic(topic);

      // Linked at once, before any Line is made.
      topic = LoadTopicFile(file, offset, "t");
      ASSERT_NE(topic, nullptr);
      whole = Whole(topic);
      EXPECT_EQ(whole.lines, expected.lines);
      EXPECT_EQ(whole.spots, expected.spots);
      FreeTopic(topic);

      // Paused after its first Lines, some of them drawn, then read whole.
      topic = LoadTopicFile(file, offset, "t", nullptr, true);
      ASSERT_NE(topic, nullptr);
      if (TopicLoadPaused(topic)) {
        ++paused;
        for (int n = 0; n < 30; ++n) {
          LineIndex i = static_cast<LineIndex>(random() % static_cast<size_t>(topic->line_count));
          ASSERT_EQ(DisplayText(topic, LinkOf(&topic->line_array[i])), expected.lines[static_cast<size_t>(i)]) << i;
        }
        ASSERT_TRUE(FinishTopicLoad(topic));
      }
      whole = Whole(topic);
      EXPECT_EQ(whole.lines, expected.lines);
      EXPECT_EQ(whole.spots, expected.spots);
      EXPECT_EQ(whole.current, expected.current);
      FreeTopic(topic);
    }
    StreamClose(file);
  }
  EXPECT_GT(paused, 10);
  std::remove("loading_model.txt");
}

}  // namespace
