// The sample guide is the README's first document: every link in it must
// lead somewhere, and it must show each form of the mark-up at least once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/document.h"
#include "document/topic_lines.h"
#include "document/topic_index.h"
#include "support/test_files.h"

namespace {

TEST(SampleGuide, EveryLinkLeadsToATopicAndEveryFormIsUsed) {
  const std::string path = std::string(KOVEX_SOURCE_DIR) + "/samples/guide.txt";
  const std::string bytes = ReadBytes(path);
  ASSERT_FALSE(bytes.empty());
  // A Hidden section is left out of the index, so the walk over the topics cannot meet it and the
  // raw bytes are searched instead.
  EXPECT_NE(bytes.find("\r\nHidden:"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n@"), std::string::npos);
  EXPECT_NE(bytes.find("\x95\x5c<"), std::string::npos);   // a trail byte 0x5C before a link
  EXPECT_NE(bytes.find("\x84\x9f"), std::string::npos);    // box drawing
  EXPECT_NE(bytes.find("\\<"), std::string::npos);
  EXPECT_EQ(bytes.find("\n\n"), std::string::npos);        // CR LF throughout

  // No index file is expected under this name, so the topics come from scanning the guide itself.
  Document *document = OpenDocument(path.c_str(), "sample_guide_absent.IDX");
  ASSERT_NE(document, nullptr);
  EXPECT_STRNE(DocumentTitle(), "");
  EXPECT_NE(SerchIndex(DocumentIndex(document), "main"), 0);
  bool long_topic = false, wide_line = false, command = false, tab = false, untargeted = false;
  for (Chain *at = DocumentIndex(document)->link; at != END_MARK; at = at->link) {
    const char *name = RecordOf<IndexEntry>(at)->name;
    // A full cache drops its least recently used topic on a new load, so the pointer is used only
    // within this turn of the loop.
    Topic *topic = FindTopic(document, name);
    ASSERT_NE(topic, nullptr) << name;
    ASSERT_TRUE(LinkAllHotspots(topic));
    long_topic |= Count(&topic->lines) > 22;
    // strlen counts bytes, so a double-byte character adds two: forty of them make 80 and are not
    // yet wide.
    for (Chain *line = topic->lines.link; line != END_MARK; line = line->link)
      wide_line |= std::strlen(RecordOf<Line>(line)->text) > 80;
    for (Chain *link = topic->hotspots.link; link != END_MARK; link = link->link) {
      Hotspot *spot = RecordOf<Hotspot>(link);
      // A link written without a target, such as <main>, gets its own text as the target, so the
      // two strings are equal.
      untargeted |= std::strcmp(spot->text, spot->target) == 0;
      if (spot->target[0] == '@') command = true;
      else EXPECT_NE(SerchIndex(DocumentIndex(document), spot->target), 0) << name << " links to " << spot->target;
    }
  }
  // Tabs are looked for in the source because the parser has already turned them into blanks in
  // the lines' text.
  tab = bytes.find('\t') != std::string::npos;
  EXPECT_TRUE(long_topic);
  EXPECT_TRUE(wide_line);
  EXPECT_TRUE(command);
  EXPECT_TRUE(tab);
  EXPECT_TRUE(untargeted);
  CloseDocument(document);
}

}  // namespace
