/*
 * Runs the chain operations on small chains and checks both what they answer and what they leave
 * behind. A chain is singly linked through a Chain inside each record and ends in END_MARK, not in
 * null. Most cases are rows of a table: a Fixture builds the start chain from its own items, one
 * operation runs, and the answer, turned into a number, is compared along with the order and the
 * count. The remaining tests cover bare heads, records moved between chains, and a builder held
 * against plain appends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/chain.h"

namespace {
struct Item {
  Chain link;
  int id;
};

// A chain of up to eight items whose ids are their indexes; item 9 is never
// put into the chain by a case's start.
struct Fixture {
  // The chain runs through pointers into items of this same object, so a copied Fixture would
  // still be linked to the items of the first.
  Chain head;
  Item items[10];

  explicit Fixture(const std::vector<int> &start) {
    InitChain(&head);
    for (int i = 0; i < 10; ++i) {
      items[i].link.link = END_MARK;
      items[i].id = i;
    }
    for (int id : start) Append(&head, LinkOf(&items[id]));
  }
  std::vector<int> Order() {
    std::vector<int> order;
    // At most ten items can be in the chain, so the bound of 20 is reached only when the links
    // loop; the walk then ends and the comparison fails instead of hanging.
    for (Chain *at = head.link; at != END_MARK && order.size() < 20; at = at->link) order.push_back(RecordOf<Item>(at)->id);
    return order;
  }
  Chain *Of(int id) { return LinkOf(&items[id]); }
  // The answer of an operation as a number: an item's id, or one of these.
  int Name(Chain *answer) {
    // The three special answers are sorted out first because none of them lies inside an Item, and
    // RecordOf would compute a record that is not there.
    if (answer == END_MARK) return END;
    if (answer == nullptr) return NONE;
    if (answer == &head) return HEAD;
    return RecordOf<Item>(answer)->id;
  }
  // Negative, so they cannot be mistaken for an id from 0 to 9 or for a count.
  static constexpr int END = -1, NONE = -2, HEAD = -3, NO_ANSWER = -4;
};

// COUNT is the operation of that name, not the number of operations.
enum Op { PUSH_FRONT, APPEND, POP_FRONT, UNLINK, LAST_LINK, NTH_LINK, COUNT };

struct ChainCase {
  const char *id;
  std::vector<int> start;
  Op op;
  int argument;  // the item (PushFront, Append, Unlink) or n (NthLink)
  int answer;    // Fixture::Name of the result, the count, or NO_ANSWER
  std::vector<int> after;
};

// Two conventions show here. Unlink answers null when it took the item out and gives the item back
// when it was not in the chain. NthLink counts from 1: with three items, 3 is the last and 4 gives
// null, while 0 and below give the head.
const ChainCase CHAIN_CASES[] = {
    {"push-front-empty", {}, PUSH_FRONT, 1, Fixture::NO_ANSWER, {1}},
    {"push-front-three", {1, 2, 3}, PUSH_FRONT, 4, Fixture::NO_ANSWER, {4, 1, 2, 3}},
    {"append-empty", {}, APPEND, 1, Fixture::NO_ANSWER, {1}},
    {"append-fourth", {1, 2, 3}, APPEND, 4, Fixture::NO_ANSWER, {1, 2, 3, 4}},
    {"pop-front-empty", {}, POP_FRONT, 0, Fixture::END, {}},
    {"pop-front-only", {5}, POP_FRONT, 0, 5, {}},
    {"pop-front-first", {1, 2, 3}, POP_FRONT, 0, 1, {2, 3}},
    {"unlink-only", {1}, UNLINK, 1, Fixture::NONE, {}},
    {"unlink-first", {1, 2, 3}, UNLINK, 1, Fixture::NONE, {2, 3}},
    {"unlink-middle", {1, 2, 3}, UNLINK, 2, Fixture::NONE, {1, 3}},
    {"unlink-last", {1, 2, 3}, UNLINK, 3, Fixture::NONE, {1, 2}},
    {"unlink-absent", {1, 2, 3}, UNLINK, 9, 9, {1, 2, 3}},
    {"unlink-from-empty", {}, UNLINK, 9, 9, {}},
    {"last-link-empty", {}, LAST_LINK, 0, Fixture::HEAD, {}},
    {"last-link-three", {1, 2, 3}, LAST_LINK, 0, 3, {1, 2, 3}},
    {"nth-zero", {1, 2}, NTH_LINK, 0, Fixture::HEAD, {1, 2}},
    {"nth-negative", {1, 2}, NTH_LINK, -3, Fixture::HEAD, {1, 2}},
    {"nth-first", {1, 2, 3}, NTH_LINK, 1, 1, {1, 2, 3}},
    {"nth-count-is-last", {1, 2, 3}, NTH_LINK, 3, 3, {1, 2, 3}},
    {"nth-past-end", {1, 2, 3}, NTH_LINK, 4, Fixture::NONE, {1, 2, 3}},
    {"nth-one-on-empty", {}, NTH_LINK, 1, Fixture::NONE, {}},
    {"count-empty", {}, COUNT, 0, 0, {}},
    {"count-eight", {1, 2, 3, 4, 5, 6, 7, 8}, COUNT, 0, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
};

TEST(Chain, Cases) {
  for (const ChainCase &c : CHAIN_CASES) {
    SCOPED_TRACE(c.id);
    Fixture f(c.start);
    // Stays as it is for PushFront and Append, whose rows expect exactly this value.
    int answer = Fixture::NO_ANSWER;
    switch (c.op) {
      case PUSH_FRONT: PushFront(&f.head, f.Of(c.argument)); break;
      case APPEND: Append(&f.head, f.Of(c.argument)); break;
      case POP_FRONT: answer = f.Name(PopFront(&f.head)); break;
      case UNLINK: answer = f.Name(Unlink(&f.head, f.Of(c.argument))); break;
      case LAST_LINK: answer = f.Name(LastLink(&f.head)); break;
      case NTH_LINK: answer = f.Name(NthLink(&f.head, static_cast<int16_t>(c.argument))); break;
      case COUNT: answer = Count(&f.head); break;
    }
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(f.Order(), c.after);
    // Holds Count against the expected list in every case, so an operation that breaks the chain
    // shows even where its own answer is right.
    EXPECT_EQ(Count(&f.head), static_cast<int>(c.after.size()));
    // A record taken out, or appended last, ends in END_MARK.
    if (c.op == POP_FRONT && answer >= 0) {
      EXPECT_EQ(f.items[answer].link.link, END_MARK);
    }
    // Only a successful removal ends the item's link; the row where item 9 is absent is left out.
    if (c.op == UNLINK && answer == Fixture::NONE) {
      EXPECT_EQ(f.items[c.argument].link.link, END_MARK);
    }
    if (c.op == APPEND) {
      EXPECT_EQ(f.items[c.argument].link.link, END_MARK);
    }
  }
}

TEST(Chain, EmptyHead) {
  Chain head;
  InitChain(&head);
  EXPECT_EQ(Count(&head), 0);
  EXPECT_EQ(PopFront(&head), END_MARK);
  EXPECT_EQ(head.link, END_MARK);
  EXPECT_EQ(LastLink(&head), &head);
  EXPECT_EQ(NthLink(&head, 1), nullptr);
  EXPECT_EQ(NthLink(&head, 0), &head);
  EXPECT_NE(END_MARK, nullptr);
}

TEST(Chain, EndMarkAsHead) {
  // END_MARK can itself be passed as a head and behaves like an empty chain, so a caller at the
  // end of a chain needs no special case for these two calls.
  EXPECT_EQ(LastLink(END_MARK), END_MARK);
  EXPECT_EQ(PopFront(END_MARK), END_MARK);
}

TEST(Chain, OrderOfPushAndAppend) {
  Fixture pushed({});
  for (int id : {1, 2, 3}) PushFront(&pushed.head, pushed.Of(id));
  EXPECT_EQ(pushed.Order(), (std::vector<int>{3, 2, 1}));
  Fixture appended({});
  for (int id : {1, 2, 3}) Append(&appended.head, appended.Of(id));
  EXPECT_EQ(appended.Order(), (std::vector<int>{1, 2, 3}));
}

TEST(Chain, TakenOutRecordGoesIntoAnotherChain) {
  Fixture f({1, 2, 3});
  Chain other;
  InitChain(&other);
  Chain *popped = PopFront(&f.head);
  ASSERT_EQ(Unlink(&f.head, f.Of(3)), nullptr);
  // Item 1 goes in without being reset, since taking a record out already ended its link in
  // END_MARK.
  Append(&other, popped);
  Append(&other, f.Of(3));
  EXPECT_EQ(f.Order(), (std::vector<int>{2}));
  EXPECT_EQ(Count(&other), 2);
  EXPECT_EQ(NthLink(&other, 2), f.Of(3));
}

TEST(Chain, UnlinkTakesOnlyTheFirstOccurrence) {
  // A link that points back into the chain would loop; one occurrence is all
  // a chain can hold, so Unlink leaves the chain whole after one removal.
  Fixture f({1, 2});
  EXPECT_EQ(Unlink(&f.head, f.Of(1)), nullptr);
  EXPECT_EQ(Unlink(&f.head, f.Of(1)), f.Of(1));
  EXPECT_EQ(f.Order(), (std::vector<int>{2}));
}

TEST(ChainBuilder, BuildsTheChainThatAppendsWould) {
  // Starts once from an empty chain and once from 1, 2, so the builder must also find the end of a
  // chain that already holds records: the second round gives 1, 2, 5, 6, 7.
  for (const std::vector<int> &start : {std::vector<int>{}, std::vector<int>{1, 2}}) {
    Fixture built(start), appended(start);
    ChainBuilder builder = StartChain(&built.head);
    for (int id : {5, 6, 7}) {
      BuilderAppend(&builder, built.Of(id));
      Append(&appended.head, appended.Of(id));
    }
    EXPECT_EQ(built.Order(), appended.Order());
    EXPECT_EQ(LastLink(&built.head), built.Of(7));
    // The builder has no closing call here; the chain must be properly ended after the last
    // append.
    EXPECT_EQ(built.items[7].link.link, END_MARK);
  }
}
}  // namespace
