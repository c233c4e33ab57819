#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/time.h>

#include "document/document.h"
#include "document/document_changes.h"

#include "support/test_files.h"

namespace {

// The file's modification time set `milliseconds` from now (negative: in
// the past).
void SetFileTime(const std::string &path, long milliseconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  long micros = times[0].tv_usec + (milliseconds % 1000) * 1000;
  times[0].tv_sec += milliseconds / 1000 + (micros < 0 ? -1 : micros >= 1000000 ? 1 : 0);
  times[0].tv_usec = (micros % 1000000 + 1000000) % 1000000;
  times[1] = times[0];
  utimes(path.c_str(), times);
}

const std::string TEXT = CrLf({"Topic:main", "first text"});
const std::string OTHER = CrLf({"Topic:main", "other text"});  // as long as TEXT

struct Changes : ::testing::Test {
  Document *document = nullptr;
  void Open(const std::string &bytes) {
    WriteBytes("changes.txt", bytes);
    SetFileTime("changes.txt", -5000);
    document = OpenDocument("changes.txt", nullptr);
    ASSERT_NE(document, nullptr);
  }
  void TearDown() override {
    if (document != nullptr) CloseDocument(document);
  }
};

// What each key's check says after the file was written this way.
TEST_F(Changes, AChangeCountsOnceTheFileHasBeenStill) {
  struct Case {
    const char *id;
    std::string bytes;    // written over the file; empty: left as it is
    long time_ms;         // its modification time from now
    bool replaced;        // put in place under the name by a rename
    FileChange first, second;
  } cases[] = {
      {"untouched", "", 0, false, DOCUMENT_FILE_SAME, DOCUMENT_FILE_SAME},
      {"written a moment ago", OTHER, -2000, false, DOCUMENT_FILE_CHANGED, DOCUMENT_FILE_CHANGED},
      {"still being written", OTHER, 0, false, DOCUMENT_FILE_CHANGING, DOCUMENT_FILE_CHANGING},
      // the same size and time, but another file under the name
      {"replaced", TEXT, -5000, true, DOCUMENT_FILE_CHANGED, DOCUMENT_FILE_CHANGED},
      // a clock ahead of the host's says nothing of how long: two checks do
      {"time ahead", OTHER, 60000, false, DOCUMENT_FILE_CHANGING, DOCUMENT_FILE_CHANGED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    Open(TEXT);
    if (c.replaced) {
      WriteBytes("changes.new", c.bytes);
      std::rename("changes.new", "changes.txt");
    } else if (!c.bytes.empty()) {
      WriteBytes("changes.txt", c.bytes);
    }
    if (!c.bytes.empty()) SetFileTime("changes.txt", c.time_ms);
    EXPECT_EQ(CheckDocumentFile(document), c.first);
    EXPECT_EQ(CheckDocumentFile(document), c.second);
    CloseDocument(document);
    document = nullptr;
  }
}

// A file that cannot be read any more leaves the text open as it is.
TEST_F(Changes, AFileGoneIsNoChange) {
  Open(TEXT);
  std::remove("changes.txt");
  EXPECT_EQ(CheckDocumentFile(document), DOCUMENT_FILE_SAME);
}

}  // namespace
