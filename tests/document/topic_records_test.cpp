#include "document/topic_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/heap.h"

#include "support/shift_jis.h"

namespace {

TEST(TopicRecords, NewTopicStartsAtItsBeginning) {
  Topic *topic = NewTopic("main");
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(topic->lines.link, END_MARK);
  EXPECT_EQ(topic->hotspots.link, END_MARK);
  EXPECT_EQ(topic->first_shown, &topic->lines);
  EXPECT_EQ(topic->top_line, 0);
  EXPECT_EQ(topic->left_column, 0);
  EXPECT_EQ(topic->current_hotspot, nullptr);
  EXPECT_STREQ(topic->name, "main");
  FreeTopic(topic);
}

TEST(TopicRecords, EachRecordIsOneBlockWithItsOwnTexts) {
  long live = HeapLiveBlocks();
  Topic *topic = NewTopic("t");
  char text[] = "text", target[] = "target";
  Hotspot *first = AddHotspot(&topic->hotspots, 0, 1, text, target);
  Hotspot *second = AddHotspot(&topic->hotspots, 2, 3, "b", "");
  AddLine(&topic->lines, "line");
  // Overwritten after the adds: a record that kept only pointers would now read XXXX and YYYYYY.
  std::strcpy(text, "XXXX");
  std::strcpy(target, "YYYYYY");
  // The Topic, two Hotspots and one Line make four; a text in a block of its own would raise the
  // count.
  EXPECT_EQ(HeapLiveBlocks(), live + 4);
  EXPECT_EQ(RecordOf<Hotspot>(topic->hotspots.link), first);
  EXPECT_EQ(RecordOf<Hotspot>(first->link.link), second);
  EXPECT_EQ(second->link.link, END_MARK);
  EXPECT_STREQ(first->text, "text");
  EXPECT_STREQ(first->target, "target");
  EXPECT_STREQ(second->target, "");
  EXPECT_EQ(second->line, 2);
  EXPECT_EQ(second->column, 3);
  FreeTopic(topic);
  EXPECT_EQ(HeapLiveBlocks(), live);
}

TEST(TopicRecords, FailedAllocationsAreNone) {
  HeapFailAt(1);
  EXPECT_EQ(NewTopic("t"), nullptr);
  Chain head;
  InitChain(&head);
  HeapFailAt(1);
  EXPECT_EQ(AddLine(&head, "x"), nullptr);
  HeapFailAt(1);
  EXPECT_EQ(AddHotspot(&head, 0, 0, "x", "y"), nullptr);
  EXPECT_EQ(head.link, END_MARK);
  // The refused adds left the chain empty, and freeing an empty chain must leave it still ending
  // in END_MARK.
  FreeChain(&head);
  EXPECT_EQ(head.link, END_MARK);
}

}  // namespace
