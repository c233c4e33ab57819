#include <gtest/gtest.h>

#include "base/chain.h"

namespace {
struct Item {
  Chain link;
  int id;
};
}  // namespace

TEST(Chain, EmptyHead) {
  Chain head;
  InitChain(&head);
  EXPECT_EQ(Count(&head), 0);
  EXPECT_EQ(PopFront(&head), END_MARK);
  EXPECT_EQ(LastLink(&head), &head);
  EXPECT_EQ(NthLink(&head, 1), nullptr);
  EXPECT_EQ(NthLink(&head, 0), &head);
  EXPECT_NE(END_MARK, nullptr);
}
