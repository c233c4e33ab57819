#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text_stream.h"
#include "support/failing_reads.h"
#include "support/reference_reader.h"

namespace {
struct TextStreamTest : ::testing::Test {
  // The process id keeps test programs running at once off each other's file. Tests within one
  // process reuse the name, so TearDown removes it after each.
  std::string path = ::testing::TempDir() + "kovex_stream_" + std::to_string(getpid()) + ".txt";
  void TearDown() override { std::remove(path.c_str()); }

  void Store(const std::string &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  std::string Stored() {
    std::string bytes;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
      int c;
      while ((c = std::fgetc(file)) != EOF) bytes += static_cast<char>(c);
      std::fclose(file);
    }
    return bytes;
  }
  // Every piece read with the limit, in order, each with its line feed
  // when it ended in one.
  std::vector<std::string> ReadPieces(size_t limit) {
    std::vector<std::string> pieces;
    TextStream *stream = StreamOpen(path.c_str(), "r");
    if (stream == nullptr) return pieces;
    std::string buffer(limit + 1, '\0');
    LineRead got;
    while ((got = StreamNextLine(stream, &buffer[0], limit, false)).status == READ_OK)
      pieces.push_back(std::string(got.text, got.length) + (got.line_end ? "\n" : ""));
    StreamClose(stream);
    return pieces;
  }
};

using Pieces = std::vector<std::string>;

TEST_F(TextStreamTest, ReadingDropsCarriageReturns) {
  // Both CRs of "two" go, not just the one next to the line feed, and "three" comes without a line
  // feed because the file has none there.
  Store("one\r\ntwo\r\r\nthree");
  EXPECT_EQ(ReadPieces(100), (Pieces{"one\n", "two\n", "three"}));
}

TEST_F(TextStreamTest, ByteOneAEndsTheFile) {
  Store("one\ntw\x1Ao\nthree\n");
  EXPECT_EQ(ReadPieces(100), (Pieces{"one\n", "tw"}));
}

TEST_F(TextStreamTest, LongLineComesInPiecesOfTheLimit) {
  // Of the 4104 bytes the first piece takes 4094 and has no line feed, which marks it as cut; the
  // other 10 follow with the line feed.
  std::string line(4094 + 10, 'a');
  Store(line + "\nb\n");
  Pieces pieces = ReadPieces(4094);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], std::string(4094, 'a'));
  EXPECT_EQ(pieces[1], std::string(10, 'a') + "\n");
  EXPECT_EQ(pieces[2], "b\n");
}

TEST_F(TextStreamTest, PositionsAreRawOffsetsAndSeekBackReadsAgain) {
  Store("ab\r\ncd\r\nef\r\n");
  TextStream *stream = StreamOpen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  char buffer[16];
  EXPECT_EQ(StreamTell(stream), 0);
  StreamNextLine(stream, buffer, 15, false);
  int32_t second = StreamTell(stream);
  EXPECT_EQ(second, 4);  // the CR counts
  StreamNextLine(stream, buffer, 15, false);
  EXPECT_EQ(StreamTell(stream), 8);
  while (StreamNextLine(stream, buffer, 15, false).status == READ_OK) {
  }
  EXPECT_TRUE(StreamAtEnd(stream));
  ASSERT_EQ(StreamSeek(stream, second), 0);
  EXPECT_FALSE(StreamAtEnd(stream));
  LineRead got = StreamNextLine(stream, buffer, 15, false);
  ASSERT_EQ(got.status, READ_OK);
  EXPECT_EQ(std::string(got.text, got.length), "cd");
  EXPECT_TRUE(got.line_end);
  EXPECT_EQ(StreamSeek(stream, -1), -1);
  EXPECT_EQ(StreamNextLine(stream, buffer, 15, false).status, READ_END);
  StreamClose(stream);
}

TEST_F(TextStreamTest, WritingPutsLineFeedAsCrLfAndAppendAdds) {
  TextStream *stream = StreamOpen(path.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(StreamPuts(stream, "a\nb"), 0);
  // Three characters become four bytes: a, CR, LF, b. The append below therefore starts at 4, not
  // at 0.
  EXPECT_EQ(StreamTell(stream), 4);
  EXPECT_EQ(StreamClose(stream), 0);
  stream = StreamOpen(path.c_str(), "a");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(StreamTell(stream), 4);
  EXPECT_EQ(StreamPrintf(stream, "%d\n", 7), 0);
  EXPECT_EQ(StreamClose(stream), 0);
  EXPECT_EQ(Stored(), "a\r\nb7\r\n");
  stream = StreamOpen(path.c_str(), "w");  // "w" replaces
  ASSERT_NE(stream, nullptr);
  StreamClose(stream);
  EXPECT_EQ(Stored(), "");
}

// Writes of every size, line feeds at every place around the buffer's edge
// and in runs, with and without bare feeds: the file holds the bytes with
// each line feed as CR LF (or alone), as a byte-at-a-time writer gives.
TEST_F(TextStreamTest, WritesOfRunsGiveTheBytesOfAByteAtATimeWriter) {
  std::mt19937 random(7);
  for (bool bare : {false, true}) {
    SCOPED_TRACE(bare ? "bare feeds" : "CR LF");
    std::string expected;
    TextStream *stream = StreamOpen(path.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    StreamWriteBareFeeds(stream, bare);
    for (int write = 0; write < 800; ++write) {
      // Mostly short writes, now and then one longer than the buffer.
      size_t length = random() % 8 == 0 ? random() % 70000 : random() % 200;
      std::string bytes(length, 'x');
      for (char &c : bytes) c = random() % 5 == 0 ? '\n' : static_cast<char>('a' + random() % 26);
      ASSERT_EQ(StreamWrite(stream, bytes.data(), bytes.size()), 0);
      for (char c : bytes) expected += c == '\n' && !bare ? std::string("\r\n") : std::string(1, c);
      ASSERT_EQ(StreamTell(stream), static_cast<int64_t>(expected.size()));
    }
    ASSERT_EQ(StreamClose(stream), 0);
    ASSERT_EQ(Stored(), expected);
  }
}

// A file made beside another to be renamed over it: its name is the path
// and six more letters, and what is written, past several stretches that
// go to the disk while the writing goes on, is all there after the sync.
TEST_F(TextStreamTest, FileMadeBesideHoldsEverythingWrittenAfterItsSync) {
  char name[512];
  TextStream *stream = StreamCreateBeside(path.c_str(), name, sizeof name);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::string(name).rfind(path + ".", 0), 0u);
  std::string expected;
  for (int line = 0; expected.size() < (13u << 20); ++line) {
    std::string text = "line " + std::to_string(line) + std::string(line % 97, 'x');
    ASSERT_EQ(StreamPuts(stream, (text + "\n").c_str()), 0);
    expected += text + "\r\n";
  }
  EXPECT_EQ(StreamSync(stream), 0);
  ASSERT_EQ(StreamClose(stream), 0);
  ASSERT_EQ(std::rename(name, path.c_str()), 0);
  EXPECT_TRUE(Stored() == expected);
}

TEST_F(TextStreamTest, DirectoryIsThereButDoesNotOpenForReading) {
  std::string directory = ::testing::TempDir() + "kovex_stream_dir_" + std::to_string(getpid());
  mkdir(directory.c_str(), 0700);
  // Being accessible does not mean that a path can be opened, so callers still have to check
  // StreamOpen for null.
  EXPECT_TRUE(FileAccessible(directory.c_str()));
  EXPECT_EQ(StreamOpen(directory.c_str(), "r"), nullptr);
  rmdir(directory.c_str());
  EXPECT_FALSE(FileAccessible(directory.c_str()));
  EXPECT_EQ(StreamOpen(directory.c_str(), "r"), nullptr);
}

// What the line reader gives, in place or copied: the piece without its
// line feed, exactly as the piece-by-piece read would cut it.
TEST_F(TextStreamTest, NextLineGivesThePieceInPlaceOrCopied) {
  struct Case {
    const char *stored;
    size_t limit;
    bool in_place;  // asked for
    std::vector<std::pair<std::string, bool>> pieces;  // text, line end
    std::vector<bool> where;  // each piece given in the stream's buffer
  } cases[] = {
      {"one\r\ntwo\n", 100, true, {{"one", true}, {"two", true}}, {true, true}},
      {"one\r\ntwo\n", 100, false, {{"one", true}, {"two", true}}, {false, false}},
      {"a\rb\r\nc", 100, true, {{"ab", true}, {"c", false}}, {false, false}},
      {"abcdef\n", 4, true, {{"abcd", false}, {"ef", true}}, {false, true}},
      {"tw\x1Ao\n", 100, true, {{"tw", false}}, {false}},
  };
  for (const Case &c : cases) {
    Store(c.stored);
    TextStream *stream = StreamOpen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    std::string buffer(c.limit + 1, 'x');
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      LineRead got = StreamNextLine(stream, &buffer[0], c.limit, c.in_place);
      ASSERT_EQ(got.status, READ_OK) << c.stored << " " << i;
      EXPECT_EQ(std::string(got.text, got.length), c.pieces[i].first) << c.stored << " " << i;
      EXPECT_EQ(got.line_end, c.pieces[i].second) << c.stored << " " << i;
      EXPECT_EQ(got.text != buffer.data(), c.where[i]) << c.stored << " " << i;
      if (got.text == buffer.data()) { EXPECT_EQ(buffer[got.length], '\0'); }
    }
    EXPECT_EQ(StreamNextLine(stream, &buffer[0], c.limit, c.in_place).status, READ_END) << c.stored;
    EXPECT_EQ(StreamNextLine(stream, &buffer[0], c.limit, c.in_place).status, READ_END) << c.stored;
    StreamClose(stream);
  }
}

// The whole lines of the buffer as stored, up to the last line feed before a
// 0x1A; the bytes passed count as read, and the read after them goes on
// with the rest of the line.
TEST_F(TextStreamTest, PeekedLinesAreTheBufferUpToItsLastLineFeed) {
  Store("one\r\ntwo\nthr\x1A\nee\n");
  TextStream *stream = StreamOpen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  size_t length;
  const char *lines = StreamPeekLines(stream, &length);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(std::string(lines, length), "one\r\ntwo\n");
  StreamPass(stream, 5);
  EXPECT_EQ(StreamTell(stream), 5);
  lines = StreamPeekLines(stream, &length);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(std::string(lines, length), "two\n");
  StreamPass(stream, 4);
  EXPECT_EQ(StreamPeekLines(stream, &length), nullptr);  // "thr" has no line feed before the 0x1A
  char buffer[16];
  LineRead got = StreamNextLine(stream, buffer, 15, true);
  EXPECT_EQ(std::string(got.text, got.length), "thr");
  EXPECT_EQ(StreamNextLine(stream, buffer, 15, true).status, READ_END);
  EXPECT_EQ(StreamPeekLines(stream, &length), nullptr);
  StreamClose(stream);
}

TEST_F(TextStreamTest, NulByteInsideALineCounts) {
  // The length is given because the constructor would otherwise stop at the first zero byte. Each
  // line takes 5 of the 10 bytes.
  Store(std::string("n\0l\r\nx\0\r\r\n", 10));
  TextStream *stream = StreamOpen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  char buffer[16];
  for (bool in_place : {true, false}) {
    StreamSeek(stream, 0);
    LineRead got = StreamNextLine(stream, buffer, 15, in_place);
    EXPECT_EQ(std::string(got.text, got.length), std::string("n\0l", 3));
    got = StreamNextLine(stream, buffer, 15, in_place);
    EXPECT_EQ(std::string(got.text, got.length), std::string("x\0", 2));
  }
  StreamClose(stream);
}

// A read that fails part-way is never taken for the end of the file, and
// the piece it cut short is never given.
TEST_F(TextStreamTest, ReadErrorIsNotTheEnd) {
  const std::string filler = "filler line of the first buffer and the second one\r\n";
  std::string bytes = "first\r\n";
  while (bytes.size() < 70000) bytes += filler;
  Store(bytes + "last\r\n");
  int fd = NextDescriptor();
  TextStream *stream = StreamOpen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  char buffer[128];
  ASSERT_EQ(StreamNextLine(stream, buffer, 127, true).status, READ_OK);  // the first buffer is in
  ASSERT_TRUE(FailReadsOn(fd));
  LineRead got;
  int lines = 1;
  while ((got = StreamNextLine(stream, buffer, 127, lines % 2 == 0)).status == READ_OK) {
    EXPECT_EQ(std::string(got.text, got.length), "filler line of the first buffer and the second one") << lines;
    ++lines;
  }
  EXPECT_EQ(got.status, READ_ERROR);
  EXPECT_LE((lines - 1) * filler.size(), 65536u);  // nothing past the first buffer
  EXPECT_EQ(StreamNextLine(stream, buffer, 127, true).status, READ_ERROR);
  EXPECT_TRUE(StreamAtEnd(stream));
  EXPECT_TRUE(StreamFailed(stream));
  StreamClose(stream);

  stream = StreamOpen(UNREADABLE_FILE, "r");  // opens, and its first read fails
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(StreamNextLine(stream, buffer, 127, false).status, READ_ERROR);
  StreamClose(stream);
}
}  // namespace

namespace {
// A stream set to end at an offset reads its stretch as a file of that size,
// across refills of its buffer, and the peek of whole lines stops there too.
TEST_F(TextStreamTest, StreamEndsAtTheOffsetGiven) {
  std::string far(200000, 'x');
  Store("a\r\nbb\r\n" + far + "\r\ncc\r\ndd\r\n");
  int64_t second = 3, fourth = static_cast<int64_t>(7 + far.size() + 2);
  TextStream *stream = StreamOpen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(StreamSeek(stream, second), 0);
  StreamEndAt(stream, fourth + 4);
  std::vector<std::string> lines;
  char buffer[70000];
  for (;;) {
    LineRead got = StreamNextLine(stream, buffer, 65536, true);
    if (got.status != READ_OK) {
      EXPECT_EQ(got.status, READ_END);
      break;
    }
    lines.emplace_back(got.text, got.length);
  }
  EXPECT_EQ(lines.size(), 6u);  // "bb", the long line in four pieces, "cc"
  EXPECT_EQ(lines.front(), "bb");
  EXPECT_EQ(lines.back(), "cc");
  EXPECT_EQ(StreamTell(stream), fourth + 4);
  size_t length;
  EXPECT_EQ(StreamPeekLines(stream, &length), nullptr);
  StreamClose(stream);
}
// The reads, in place, copied and both in turn, against the byte-at-a-time
// reader: the same pieces, positions and end, over files that cross the
// stream's buffer with carriage returns, 0x1A and zero bytes anywhere.
TEST_F(TextStreamTest, NextLineAgreesWithTheByteAtATimeReader) {
  const std::string alphabet = std::string("aaaaaaaaaaaa\n\n\n\r\0", 17);
  std::mt19937 random(2024);
  for (int round = 0; round < 24; ++round) {
    std::string bytes;
    size_t size = round % 4 == 0 ? 140000 : random() % 3000;
    while (bytes.size() < size) {
      if (random() % 40 == 0) bytes += std::string(random() % 5000, 'w');
      else bytes += alphabet[random() % alphabet.size()];
    }
    if (round % 6 == 5) bytes.insert(random() % (bytes.size() + 1), 1, '\x1a');
    Store(bytes);
    const size_t limits[] = {1, 15, 100, 4094};
    for (size_t limit : limits) {
      if (limit == 1 && bytes.size() > 3000) continue;  // a read for each byte: the small files show it
      for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE("round " + std::to_string(round) + ", limit " + std::to_string(limit) + ", mode " +
                     std::to_string(mode));
        ReferenceReader reader;
        ASSERT_TRUE(ReferenceOpen(path, &reader));
        TextStream *stream = StreamOpen(path.c_str(), "r");
        ASSERT_NE(stream, nullptr);
        std::string buffer(limit + 1, '\0');
        for (int piece = 0;; ++piece) {
          std::string expected = ReferenceReadPiece(&reader, limit);
          LineRead got = StreamNextLine(stream, &buffer[0], limit, mode == 1 || (mode == 2 && piece % 2 == 0));
          ASSERT_EQ(got.status, expected.empty() ? READ_END : READ_OK) << "piece " << piece;
          if (expected.empty()) break;
          ASSERT_EQ(std::string(got.text, got.length) + (got.line_end ? "\n" : ""), expected) << "piece " << piece;
          ASSERT_EQ(StreamTell(stream), ReferenceTell(reader)) << "piece " << piece;
          // A read in place does not look past its line, so only a copied
          // one can have met the end.
          if (reader.at_end || mode == 0) { ASSERT_EQ(StreamAtEnd(stream), reader.at_end) << "piece " << piece; }
        }
        EXPECT_TRUE(StreamAtEnd(stream));
        StreamClose(stream);
      }
    }
  }
}
}  // namespace
