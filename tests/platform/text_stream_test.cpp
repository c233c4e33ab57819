#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text_stream.h"

namespace {
struct TextStreamTest : ::testing::Test {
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
  // Every piece read with the limit, in order.
  std::vector<std::string> ReadPieces(size_t limit) {
    std::vector<std::string> pieces;
    TextStream *stream = StreamOpen(path.c_str(), "r");
    if (stream == nullptr) return pieces;
    std::string buffer(limit + 1, '\0');
    size_t got;
    while ((got = StreamReadLine(stream, &buffer[0], limit)) > 0) pieces.emplace_back(buffer.data(), got);
    StreamClose(stream);
    return pieces;
  }
};

using Pieces = std::vector<std::string>;

TEST_F(TextStreamTest, ReadingDropsCarriageReturns) {
  Store("one\r\ntwo\r\r\nthree");
  EXPECT_EQ(ReadPieces(100), (Pieces{"one\n", "two\n", "three"}));
}

TEST_F(TextStreamTest, ByteOneAEndsTheFile) {
  Store("one\ntw\x1Ao\nthree\n");
  EXPECT_EQ(ReadPieces(100), (Pieces{"one\n", "tw"}));
}

TEST_F(TextStreamTest, LongLineComesInPiecesOfTheLimit) {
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
  StreamReadLine(stream, buffer, 15);
  int32_t second = StreamTell(stream);
  EXPECT_EQ(second, 4);  // the CR counts
  StreamReadLine(stream, buffer, 15);
  EXPECT_EQ(StreamTell(stream), 8);
  while (StreamReadLine(stream, buffer, 15) > 0) {
  }
  EXPECT_TRUE(StreamAtEnd(stream));
  ASSERT_EQ(StreamSeek(stream, second), 0);
  EXPECT_FALSE(StreamAtEnd(stream));
  ASSERT_EQ(StreamReadLine(stream, buffer, 15), 3u);
  EXPECT_STREQ(buffer, "cd\n");
  EXPECT_EQ(StreamSeek(stream, -1), -1);
  EXPECT_EQ(StreamReadLine(stream, buffer, 15), 0u);
  StreamClose(stream);
}

TEST_F(TextStreamTest, WritingPutsLineFeedAsCrLfAndAppendAdds) {
  TextStream *stream = StreamOpen(path.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(StreamPuts(stream, "a\nb"), 0);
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

TEST_F(TextStreamTest, DirectoryIsThereButDoesNotOpenForReading) {
  std::string directory = ::testing::TempDir() + "kovex_stream_dir_" + std::to_string(getpid());
  mkdir(directory.c_str(), 0700);
  EXPECT_TRUE(FileAccessible(directory.c_str()));
  EXPECT_EQ(StreamOpen(directory.c_str(), "r"), nullptr);
  rmdir(directory.c_str());
  EXPECT_FALSE(FileAccessible(directory.c_str()));
  EXPECT_EQ(StreamOpen(directory.c_str(), "r"), nullptr);
}
}  // namespace
