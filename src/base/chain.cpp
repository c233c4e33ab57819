// Chains: the walk always starts at the head; no count and no tail are kept.
#include "base/chain.h"

Chain *const END_MARK = reinterpret_cast<Chain *>(~static_cast<uintptr_t>(0));

// Inserts after any link, not just a head, which is how Append reuses it; the old link must be
// copied before it is overwritten.
void PushFront(Chain *head, Chain *record) {
  record->link = head->link;
  head->link = record;
}

Chain *LastLink(Chain *head) {
  if (head == END_MARK) return END_MARK;
  Chain *at = head;
  while (at->link != END_MARK) at = at->link;
  return at;
}

void Append(Chain *head, Chain *record) { PushFront(LastLink(head), record); }

Chain *PopFront(Chain *head) {
  if (head == END_MARK || head->link == END_MARK) return END_MARK;
  Chain *first = head->link;
  head->link = first->link;
  first->link = END_MARK;
  return first;
}

// The walk stays one link behind the candidate, so the first record needs no special case.
Chain *Unlink(Chain *head, Chain *record) {
  for (Chain *at = head; at->link != END_MARK; at = at->link) {
    if (at->link == record) {
      at->link = record->link;
      record->link = END_MARK;
      return nullptr;
    }
  }
  return record;
}

int Count(Chain *head) {
  int count = 0;
  for (Chain *at = head; at->link != END_MARK; at = at->link) ++count;
  return count;
}

// With two records, n = 2 gives the second and n = 3 gives null.
Chain *NthLink(Chain *head, int16_t n) {
  Chain *at = head;
  for (int left = n; left > 0; --left) {
    if (at->link == END_MARK) return nullptr;
    at = at->link;
  }
  return at;
}

// Unlinking the chain's last record while building leaves the builder's `last` outside the chain.
ChainBuilder StartChain(Chain *head) { return ChainBuilder{LastLink(head)}; }

