#include "viewer/visited_list.h"

#include "base/messages.h"
#include "document/topic_index.h"
#include "platform/heap.h"
#include "viewer/topic_list.h"

int RunVisitedList(const History *history) {
  int count = history->count;
  if (count == 0) return -1;
  // Row r shows entry count - 1 - r: the newest first.
  auto *rows = static_cast<IndexEntry **>(HeapAlloc(sizeof(IndexEntry *) * static_cast<size_t>(count)));
  if (rows == nullptr) return -1;
  int made = 0;
  for (; made < count; ++made) {
    const Place *place = &history->entries[count - 1 - made];
    rows[made] = NewIndexEntry(place->offset, place->name);
    if (rows[made] == nullptr) break;
  }
  int chosen = -1;
  long current = count - 1 - history->current;
  IndexEntry **entries = rows;
  if (made == count) {
    // The list takes an array of its own: the rows' records stay here to free.
    entries = static_cast<IndexEntry **>(HeapAlloc(sizeof(IndexEntry *) * static_cast<size_t>(count)));
    if (entries != nullptr) {
      for (int i = 0; i < count; ++i) entries[i] = rows[i];
      TopicList list;
      if (OpenListOf(&list, entries, count, current, current, MSG_VISITED_TITLE)) {
        IndexEntry *entry = RunList(&list);
        for (int i = 0; entry != nullptr && i < count; ++i)
          if (rows[i] == entry) chosen = count - 1 - i;
        CloseTopicList(&list);
      }
    }
  }
  for (int i = 0; i < made; ++i) HeapFree(rows[i]);
  HeapFree(rows);
  return chosen;
}
