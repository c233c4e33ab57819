// Chains: the intrusive singly-linked lists that every record of the viewer
// lives in. A record's first field is its link, so the address of a record and
// the address of its link are the same value; these operations work on links
// and know nothing else of the records. They never allocate or release.
#pragma once

#include <cstdint>

struct Chain {
  Chain *link;  // next record of the chain, or END_MARK after the last one
};

// The link value with every bit set: the end of every chain, never null.
extern Chain *const END_MARK;

// Sets a head to the empty chain.
inline void InitChain(Chain *head) { head->link = END_MARK; }

// The record becomes the first of the chain; its old link is overwritten.
void PushFront(Chain *head, Chain *record);
// The record becomes the last of the chain (walks from the head).
void Append(Chain *head, Chain *record);
// The last record, the head itself for an empty chain, END_MARK for END_MARK.
Chain *LastLink(Chain *head);
// The first record, taken out with END_MARK in its link; END_MARK when empty.
Chain *PopFront(Chain *head);
// Null when the record was found and taken out; the record when it is absent.
Chain *Unlink(Chain *head, Chain *record);
int Count(Chain *head);
// The head for n <= 0, else the n-th record from 1; null past the end.
Chain *NthLink(Chain *head, int16_t n);

// Appending n records one by one from the head costs n*n/2 steps. A builder
// remembers the last link, so that building a long chain in order is linear
// and leaves exactly the chain that n Appends would.
struct ChainBuilder {
  Chain *last;  // the chain's last link: the head when empty
};
ChainBuilder StartChain(Chain *head);
// Called once for every record of a long chain, so it is open to inlining.
inline void BuilderAppend(ChainBuilder *builder, Chain *record) {
  record->link = builder->last->link;
  builder->last->link = record;
  builder->last = record;
}

// A record's link, for records whose first field is `Chain link`.
template <class Record> inline Chain *LinkOf(Record *record) {
  return reinterpret_cast<Chain *>(record);
}
template <class Record> inline Record *RecordOf(Chain *link) {
  return reinterpret_cast<Record *>(link);
}
