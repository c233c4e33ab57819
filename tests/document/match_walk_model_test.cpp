// The count of a topic's matches made from the document's bytes against the
// count of the topic loaded, each Line made and its display text walked by
// characters with a match tried at each: on random documents in each
// encoding, made of what the cutting and the parse change (mark-up that
// splits a match, escapes, tabs, stray carriage returns, NUL, 0x1A, lines
// longer than a piece, marker and "Hidden:" lines, text before any marker,
// ASCII bytes that are a double-byte character's second byte, ill-formed
// bytes), for texts made of the same parts; and with every allocation of
// the walk failing in turn.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/match_walk.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "platform/heap.h"
#include "support/test_files.h"
#include "text/encoding.h"
#include "text/sjis.h"

namespace {

struct Parts {
  std::vector<std::string> characters;  // the encoding's own characters, a stray byte among them
};

Parts PartsOf(Encoding encoding) {
  switch (encoding) {
    case ENC_SJIS:  // 表 and ソ end in a backslash, ヌ in "k"; a half-width kana; a lone lead byte
      return {{"\x95\x5c", "\x83\x5c", "\x83\x6b", "\x82\xa9", "\x88\xea", "\xb1", "\x81"}};
    case ENC_EUC_JP:  // あ, 表, a half-width kana, a three-byte character, a lone lead byte
      return {{"\xa4\xa2", "\xc9\xbd", "\x8e\xb1", "\x8f\xb0\xa1", "\xa4"}};
    case ENC_UTF8:  // あ, 表, a half-width kana, a lone continuation and a cut character
      return {{"\xe3\x81\x82", "\xe8\xa1\xa8", "\xef\xbd\xb1", "\x81", "\xe3\x81"}};
  }
  return {};
}

std::string Piece(std::mt19937 &random, const Parts &parts) {
  static const char *const ascii[] = {"k", "e", "y", "key", "KEY", "ke", " ", "<", ">", ":", "\\", "\t",
                                      "<k:t>", "<e>", "k<e", "y>", "\\<", "\\\\", "x"};
  switch (random() % 10) {
    case 0:
    case 1:
      return parts.characters[random() % parts.characters.size()];
    case 2:  // rare bytes
      if (random() % 30 == 0) return std::string(1, "\r\0\x1a"[random() % 3]);
      return "k";
    default:
      return ascii[random() % (sizeof ascii / sizeof *ascii)];
  }
}

std::string RandomDocument(std::mt19937 &random, const Parts &parts) {
  static const char *const markers[] = {"Topic:a", "@b", "topic:c", "Hidden:h", "HIDDEN:", "Title:key", "@"};
  static const char *const ends[] = {"\r\n", "\n", "\r\n", "\r\r\n"};
  std::string bytes;
  size_t lines = 20 + random() % 200;
  for (size_t i = 0; i < lines; ++i) {
    unsigned kind = random() % 14;
    if (kind == 0) {
      if (random() % 4 == 0) bytes += "\r";  // dropped in reading: the marker still leads
      bytes += markers[random() % (sizeof markers / sizeof *markers)];
      bytes += std::to_string(random() % 8);
    } else if (kind == 1 && random() % 4 == 0) {
      // Longer than the parse reads, or than a piece.
      size_t length = random() % 2 == 0 ? 1000 + random() % 60 : 4080 + random() % 40;
      std::string line;
      while (line.size() < length) line += Piece(random, parts);
      bytes += line;
    } else {
      size_t pieces = random() % 12;
      for (size_t p = 0; p < pieces; ++p) bytes += Piece(random, parts);
    }
    if (i + 1 < lines || random() % 2 == 0) bytes += ends[random() % (sizeof ends / sizeof *ends)];
  }
  return bytes;
}

std::string RandomText(std::mt19937 &random, const Parts &parts) {
  static const char *const ascii[] = {"k", "e", "y", "ke", "key", "ey", " ", "y k", "K", ":", "<", "\\", "e>"};
  std::string text;
  size_t units = 1 + random() % 3;
  for (size_t u = 0; u < units; ++u) {
    if (random() % 3 == 0) text += parts.characters[random() % parts.characters.size()];
    else text += ascii[random() % (sizeof ascii / sizeof *ascii)];
  }
  return text;
}

// The topic loaded and every Line made; its display text walked character
// by character as the window classes them, a match tried at each.
long LoadedCount(Document *document, const IndexEntry *entry, const SearchText *search) {
  Topic *topic = LoadTopicFile(document->file, entry->offset, entry->name);
  EXPECT_NE(topic, nullptr);
  if (topic == nullptr) return -1;
  long count = 0;
  for (LineIndex i = 0; i < topic->line_count; ++i) {
    EXPECT_TRUE(MakeLine(topic, &topic->line_array[i]));
    for (const char *at = topic->line_array[i].text; *at != '\0'; at += CharacterBytes(at))
      if (MatchAt(search, at) > 0) ++count;
  }
  FreeTopic(topic);
  return count;
}

// The walk's count for each entry (the entries it passes over count 0);
// false when memory ran out on the way.
// Where the raw search's anchor stands in the text goes to `anchor_offset`.
bool WalkCounts(Document *document, const SearchText *search, std::vector<long> *counts,
                size_t *anchor_offset = nullptr) {
  MatchWalk walk;
  if (!StartMatchWalk(&walk, document, search)) return false;
  if (anchor_offset != nullptr) *anchor_offset = walk.raw.key_count > 0 ? RawAnchorOffset(&walk.raw) : 0;
  counts->assign(static_cast<size_t>(walk.count), 0);
  bool whole = true;
  for (long entry; NextWalkEntry(&walk, &entry);) {
    long found = CountEntryMatches(&walk, entry);
    if (found < 0) {
      whole = false;
      break;
    }
    (*counts)[static_cast<size_t>(entry)] = found;
  }
  EXPECT_FALSE(walk.stale);
  whole = whole && !walk.missed;
  EndMatchWalk(&walk);
  return whole;
}

struct MatchWalkModel : ::testing::TestWithParam<Encoding> {
  void SetUp() override { SetDocumentEncoding(GetParam()); }
  void TearDown() override { SetDocumentEncoding(ENC_SJIS); }
};

TEST_P(MatchWalkModel, TheCountFromTheBytesIsTheCountOfTheTopicLoaded) {
  const Parts parts = PartsOf(GetParam());
  std::mt19937 random(25 + GetParam());
  long compared = 0, matches = 0, behind = 0;
  for (int round = 0; round < 150; ++round) {
    const std::string bytes = RandomDocument(random, parts);
    WriteBytes("walk_model.txt", bytes);
    Document *document = OpenDocument("walk_model.txt", nullptr);
    ASSERT_NE(document, nullptr);
    Chain *index = DocumentIndex(document);
    for (int t = 0; t < 6; ++t) {
      SearchText search;
      const std::string text = RandomText(random, parts);
      if (!PrepareSearchText(&search, text.c_str())) continue;
      std::vector<long> counts;
      size_t anchor_offset;
      ASSERT_TRUE(WalkCounts(document, &search, &counts, &anchor_offset));
      behind += anchor_offset > 0;
      size_t i = 0;
      for (IndexEntry *e = FirstIndexEntry(index); e != nullptr; e = NextIndexEntry(index, e), ++i) {
        long loaded = LoadedCount(document, e, &search);
        ASSERT_EQ(counts[i], loaded) << "round " << round << " text \"" << text << "\" topic " << e->name;
        ++compared;
        matches += loaded;
      }
    }
    CloseDocument(document);
  }
  // The documents are not all empty of topics and of matches, and many
  // texts are looked for through an anchor that is not their first byte.
  EXPECT_GT(compared, 1000);
  EXPECT_GT(matches, 1000);
  EXPECT_GT(behind, 100);
}

TEST_P(MatchWalkModel, OutOfMemoryAtEveryStepTheCountIsWholeOrSaysSo) {
  const Parts parts = PartsOf(GetParam());
  std::mt19937 random(52 + GetParam());
  for (int round = 0; round < 6; ++round) {
    const std::string bytes = RandomDocument(random, parts);
    WriteBytes("walk_model.txt", bytes);
    Document *document = OpenDocument("walk_model.txt", nullptr);
    ASSERT_NE(document, nullptr);
    SearchText search;
    PrepareSearchText(&search, "k");
    std::vector<long> whole, counts;
    ASSERT_TRUE(WalkCounts(document, &search, &whole));
    long live = HeapLiveBlocks();
    for (long fail = 1; fail <= 40; ++fail) {
      HeapFailAt(fail);
      bool made = WalkCounts(document, &search, &counts);
      HeapFailNever();
      if (made) {
        EXPECT_EQ(counts, whole) << "round " << round << " failing allocation " << fail;
      }
      EXPECT_EQ(HeapLiveBlocks(), live);
    }
    CloseDocument(document);
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, MatchWalkModel, ::testing::Values(ENC_SJIS, ENC_EUC_JP, ENC_UTF8),
                         [](const ::testing::TestParamInfo<Encoding> &info) {
                           return std::string(EncodingName(info.param)) == "euc-jp"  ? std::string("EucJp")
                                  : std::string(EncodingName(info.param)) == "utf-8" ? std::string("Utf8")
                                                                                      : std::string("ShiftJis");
                         });

}  // namespace
