// The state file's entries: one document's places taken from the bytes,
// and the bytes written again with that entry first and the others kept.
#include "settings/document_places.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/heap.h"

namespace {

struct Places : ::testing::Test {
  DocumentPlaces places;
  void SetUp() override { InitDocumentPlaces(&places); }
  void TearDown() override { FreeDocumentPlaces(&places); }
  bool Parse(const std::string &bytes, const char *document) {
    return ParseDocumentPlaces(bytes.data(), bytes.size(), document, &places);
  }
  std::string Compose(const std::string &old, const char *document) {
    size_t size = 0;
    char *bytes = ComposeStateFile(old.empty() ? nullptr : old.data(), old.size(), document, &places, &size);
    std::string text(bytes, size);
    HeapFree(bytes);
    return text;
  }
};

const char FILE_OF_TWO[] =
    "kovex state 1\r\n"
    "document /a/one%20doc.txt\r\n"
    "last 120 40 2 52 6 Topic%20one\r\n"
    "mark a 0 0 0 -1 0 main\r\n"
    "mark Z 9 1 0 3 4 %82%A0\r\n"
    "document /b/two.txt\n"
    "later-keyword kept as it is\n"
    "mark b 5 5 5 5 5 other\n";

TEST_F(Places, TheDocumentsEntryIsTakenAndNoOther) {
  ASSERT_TRUE(Parse(FILE_OF_TWO, "/a/one doc.txt"));
  ASSERT_TRUE(PlaceSet(&places.last));
  EXPECT_STREQ(places.last.name, "Topic one");
  EXPECT_EQ(places.last.offset, 120);
  EXPECT_EQ(places.last.top_line, 40);
  EXPECT_EQ(places.last.left_column, 2);
  EXPECT_EQ(places.last.hotspot_line, 52);
  EXPECT_EQ(places.last.hotspot_column, 6);
  EXPECT_STREQ(places.marks[MarkSlot('a')].name, "main");
  EXPECT_EQ(places.marks[MarkSlot('a')].hotspot_line, -1);
  EXPECT_STREQ(places.marks[MarkSlot('Z')].name, "\x82\xA0");
  EXPECT_FALSE(PlaceSet(&places.marks[MarkSlot('b')]));  // the other document's

  ASSERT_TRUE(Parse(FILE_OF_TWO, "/c/none.txt"));
  EXPECT_FALSE(PlaceSet(&places.last));
  EXPECT_FALSE(PlaceSet(&places.marks[MarkSlot('a')]));
}

TEST_F(Places, BrokenBytesGiveNothing) {
  const char *broken[] = {
      "",                                                              // no header
      "kovex state 2\r\n",                                             // another format
      "kovex state 1\r\nlast 1 2 3 4 5 main\r\n",                      // a place before any document
      "kovex state 1\r\ndocument /d\r\nlast 1 2 3 4 main\r\n",         // a number missing
      "kovex state 1\r\ndocument /d\r\nlast -1 2 3 4 5 main\r\n",      // an offset below 0
      "kovex state 1\r\ndocument /d\r\nlast 1 2 99999 4 5 main\r\n",   // a column out of range
      "kovex state 1\r\ndocument /d\r\nmark 1 1 2 3 4 5 main\r\n",     // no letter
      "kovex state 1\r\ndocument /d\r\nlast 1 2 3 4 5 a b\r\n",        // a field too many
      "kovex state 1\r\ndocument /d\r\nlast 1 2 3 4 5 %0\r\n",         // a bad escape
      "kovex state 1\r\ndocument /d\r\nlast 1 2 3 4 5 %00\r\n",        // a zero byte
  };
  for (const char *bytes : broken) {
    SCOPED_TRACE(bytes);
    ASSERT_TRUE(SetPlaceName(&places.last, "before"));
    EXPECT_FALSE(Parse(bytes, "/d"));
    EXPECT_STREQ(places.last.name, "before");  // nothing taken
  }
}

TEST_F(Places, ComposedFileReadsBackWithTheOthersKept) {
  ASSERT_TRUE(SetPlaceName(&places.last, "a name\twith blanks%"));
  places.last.offset = 7;
  places.last.top_line = 3;
  ASSERT_TRUE(SetPlaceName(&places.marks[MarkSlot('q')], "main"));
  std::string written = Compose(FILE_OF_TWO, "/b/two.txt");
  EXPECT_EQ(written.rfind("kovex state 1\r\ndocument /b/two.txt\r\nlast 7 3 0 -1 0 a%20name%09with%20blanks%25\r\n", 0), 0u)
      << written;
  // The old entry of the document is gone, the other one kept whole.
  EXPECT_EQ(written.find("mark b 5"), std::string::npos);
  EXPECT_EQ(written.find("later-keyword"), std::string::npos);
  EXPECT_NE(written.find("document /a/one%20doc.txt\r\nlast 120 40 2 52 6 Topic%20one\r\n"), std::string::npos);

  DocumentPlaces again;
  InitDocumentPlaces(&again);
  ASSERT_TRUE(ParseDocumentPlaces(written.data(), written.size(), "/b/two.txt", &again));
  EXPECT_STREQ(again.last.name, "a name\twith blanks%");
  EXPECT_STREQ(again.marks[MarkSlot('q')].name, "main");
  FreeDocumentPlaces(&again);
}

TEST_F(Places, OnlyTheNewestEntriesAreKept) {
  std::string old = "kovex state 1\r\n";
  for (int d = 0; d < DOCUMENTS_KEPT + 20; ++d) old += "document /d" + std::to_string(d) + "\r\nlast 1 0 0 -1 0 t\r\n";
  std::string written = Compose(old, "/new");
  size_t documents = 0;
  for (size_t at = written.find("document "); at != std::string::npos; at = written.find("document ", at + 1))
    ++documents;
  EXPECT_EQ(documents, static_cast<size_t>(DOCUMENTS_KEPT));
  EXPECT_NE(written.find("document /d0\r\n"), std::string::npos);  // the file lists the newest first
  EXPECT_EQ(written.find("document /d" + std::to_string(DOCUMENTS_KEPT - 1) + "\r\n"), std::string::npos);
}

TEST(MarkSlots, LettersOnly) {
  EXPECT_EQ(MarkSlot('a'), 0);
  EXPECT_EQ(MarkSlot('z'), 25);
  EXPECT_EQ(MarkSlot('A'), 26);
  EXPECT_EQ(MarkSlot('Z'), 51);
  for (int key : {int('0'), int('\''), int(' '), 0, 0x150, 0xE0}) EXPECT_EQ(MarkSlot(key), -1) << key;
}

// A save that changes nothing in the file leaves the file as it stands (no
// new file renamed over it, nothing flushed); one that changes a place
// replaces it.
TEST_F(Places, SaveThatChangesNothingLeavesTheFile) {
  std::string home = ::testing::TempDir() + "kovex_places_" + std::to_string(getpid());
  const char *before = std::getenv("XDG_STATE_HOME");
  std::string kept = before != nullptr ? before : "";
  ASSERT_EQ(setenv("XDG_STATE_HOME", home.c_str(), 1), 0);
  std::string file = home + "/kovex/state";
  auto identity = [&file] {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? static_cast<long>(info.st_ino) : -1L;
  };
  ASSERT_TRUE(SetPlaceName(&places.last, "main"));
  ASSERT_EQ(SaveDocumentPlaces("/d/one.txt", &places), 0);
  long first = identity();
  ASSERT_NE(first, -1);
  ASSERT_EQ(SaveDocumentPlaces("/d/one.txt", &places), 0);
  EXPECT_EQ(identity(), first);
  places.last.top_line = 9;
  ASSERT_EQ(SaveDocumentPlaces("/d/one.txt", &places), 0);
  EXPECT_NE(identity(), first);
  DocumentPlaces again;
  InitDocumentPlaces(&again);
  bool broken = true;
  EXPECT_EQ(LoadDocumentPlaces("/d/one.txt", &again, &broken), STATE_READ);
  EXPECT_FALSE(broken);
  EXPECT_EQ(again.last.top_line, 9);
  FreeDocumentPlaces(&again);
  unlink(file.c_str());
  rmdir((home + "/kovex").c_str());
  rmdir(home.c_str());
  if (before != nullptr) setenv("XDG_STATE_HOME", kept.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
}

}  // namespace
