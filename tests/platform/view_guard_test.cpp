#include "platform/view_guard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/text_stream.h"

namespace {

struct ViewGuardTest : ::testing::Test {
  std::string path = ::testing::TempDir() + "kovex_view_" + std::to_string(getpid()) + ".txt";
  void TearDown() override { std::remove(path.c_str()); }
  // `size` bytes, each the low byte of its offset's page number and place.
  void Store(size_t size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    for (size_t i = 0; i < size; ++i) std::fputc(ByteAt(i), file);
    std::fclose(file);
  }
  static char ByteAt(size_t offset) { return static_cast<char>(offset / 4096 * 7 + offset % 251); }
};

// A part reads one byte of the view at its offset into it.
struct Touch {
  const StreamView *view;
  size_t at;
  int got;
};

void TouchByte(void *part) {
  auto *touch = static_cast<Touch *>(part);
  touch->got = static_cast<unsigned char>(touch->view->bytes[touch->at]);
}

}  // namespace

// The view holds the file's bytes from any offset, also after pages of it
// were let go, and none when the host cannot give one.
TEST_F(ViewGuardTest, ViewHoldsTheFileFromAnyOffset) {
  Store(5 * 4096 + 17);
  TextStream *stream = StreamOpen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  for (int64_t from : {0, 1, 4095, 4096, 9000}) {
    StreamView view;
    size_t length = static_cast<size_t>(5 * 4096 + 17 - from);
    ASSERT_TRUE(StreamViewAt(stream, from, length, &view)) << from;
    EXPECT_EQ(view.offset, from);
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < length; i += 97) ASSERT_EQ(view.bytes[i], ByteAt(from + i)) << from << " " << i;
      EXPECT_EQ(view.bytes[length - 1], ByteAt(from + length - 1));
      StreamViewDone(view, from + 3, static_cast<int64_t>(length) - 3);
    }
    StreamUnview(&view);
    EXPECT_EQ(view.bytes, nullptr);
  }
  StreamView none;
  EXPECT_FALSE(StreamViewAt(stream, 0, 0, &none));
  EXPECT_FALSE(StreamViewAt(stream, -1, 10, &none));
  StreamClose(stream);
}

// The file cut short under the view: the parts that touch its bytes gone
// fail, on any thread, and the others read what is left; the action for the
// fault is the one before the run once it returns.
TEST_F(ViewGuardTest, PartsThatTouchBytesGoneFail) {
  Store(8 * 4096);
  TextStream *stream = StreamOpen(path.c_str(), "r");
  ASSERT_NE(stream, nullptr);
  StreamView view;
  ASSERT_TRUE(StreamViewAt(stream, 100, 8 * 4096 - 100, &view));
  ASSERT_EQ(truncate(path.c_str(), 2 * 4096 + 5), 0);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
  for (int threads : {1, 4}) {
    Touch touches[16];
    void *parts[16];
    bool faulted[16] = {};
    for (int i = 0; i < 16; ++i) {
      touches[i] = {&view, static_cast<size_t>(i) * 2000, -1};
      parts[i] = &touches[i];
    }
    ASSERT_TRUE(RunGuardedOverView(view, TouchByte, parts, 16, threads, faulted));
    for (int i = 0; i < 16; ++i) {
      size_t offset = 100 + touches[i].at;
      // The page that holds the file's new end is there whole.
      bool gone = offset >= 3 * 4096;
      EXPECT_EQ(faulted[i], gone) << threads << " " << i;
      if (!gone && offset < 2 * 4096 + 5) {
        EXPECT_EQ(touches[i].got, static_cast<unsigned char>(ByteAt(offset))) << threads << " " << i;
      }
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    const int kept = SA_SIGINFO | SA_NODEFER | SA_RESTART | SA_ONSTACK;  // the C library adds its own
    EXPECT_EQ(after.sa_flags & kept, before.sa_flags & kept);
  }
  StreamUnview(&view);
  StreamClose(stream);
}

// A part of a run over a view of `path` that touches another view, of
// `other`, cut short.
void TouchOutsideTheView(const std::string &path, const std::string &other) {
  TextStream *stream = StreamOpen(path.c_str(), "r");
  TextStream *cut = StreamOpen(other.c_str(), "r");
  StreamView view, elsewhere;
  if (stream == nullptr || cut == nullptr || !StreamViewAt(stream, 0, 4 * 4096, &view) ||
      !StreamViewAt(cut, 0, 4 * 4096, &elsewhere) || truncate(other.c_str(), 0) != 0)
    return;
  Touch touch = {&elsewhere, 3 * 4096, -1};
  void *parts[1] = {&touch};
  bool faulted[1] = {};
  RunGuardedOverView(view, TouchByte, parts, 1, 1, faulted);
}

// A fault outside the view during the run is the program's own, and goes to
// the action there before: here the default, which ends the process.
TEST_F(ViewGuardTest, FaultOutsideTheViewIsNotCaught) {
  Store(4 * 4096);
  std::string other = path + ".other";
  FILE *file = std::fopen(other.c_str(), "wb");
  for (int i = 0; i < 4 * 4096; ++i) std::fputc('o', file);
  std::fclose(file);
  EXPECT_DEATH(TouchOutsideTheView(path, other), "");
  std::remove(other.c_str());
}
