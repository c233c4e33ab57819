#include "viewer/history.h"

#include "text/sjis.h"
#include "viewer/places.h"

void InitHistory(History *history) {
  for (Place &entry : history->entries) entry = NoPlace();
  history->count = 0;
  history->current = -1;
}

void FreeHistory(History *history) {
  for (int i = 0; i < history->count; ++i) ClearPlace(&history->entries[i]);
  history->count = 0;
  history->current = -1;
}

void KeepPlace(History *history, const Topic *topic) {
  if (history->current < 0) return;
  TakePlace(topic, &history->entries[history->current]);
}

void ArriveAt(History *history, const Topic *topic) {
  if (history->current >= 0 && PlaceOfTopic(&history->entries[history->current], topic)) return;
  for (int i = history->current + 1; i < history->count; ++i) ClearPlace(&history->entries[i]);
  history->count = history->current + 1;
  if (history->count == VISITS_LIMIT) {
    ClearPlace(&history->entries[0]);
    for (int i = 1; i < history->count; ++i) history->entries[i - 1] = history->entries[i];
    history->entries[--history->count] = NoPlace();
  }
  Place *entry = &history->entries[history->count];
  TakePlace(topic, entry);
  if (!PlaceSet(entry)) return;  // no memory for the name: the visit is not kept
  history->current = history->count++;
}

const Place *StepHistory(History *history, int direction) {
  int to = history->current + direction;
  if (history->current < 0 || to < 0 || to >= history->count) return nullptr;
  history->current = to;
  return &history->entries[to];
}

const Place *GoToEntry(History *history, int index) {
  if (index < 0 || index >= history->count) return nullptr;
  history->current = index;
  return &history->entries[index];
}

void ForgetMissingTopics(History *history, Document *document) {
  int kept = 0, current = -1;
  for (int i = 0; i < history->count; ++i) {
    Place *entry = &history->entries[i];
    bool gone = !DocumentHasTopic(document, entry->name);
    bool repeated = !gone && kept > 0 && NamesEqual(history->entries[kept - 1].name, entry->name) &&
                    history->entries[kept - 1].offset == entry->offset;
    if (gone || repeated) {
      if (i == history->current) current = kept - 1;
      ClearPlace(entry);
      continue;
    }
    if (i <= history->current) current = kept;
    history->entries[kept++] = *entry;
    if (kept - 1 != i) *entry = NoPlace();
  }
  history->count = kept;
  history->current = kept == 0 ? -1 : (current < 0 ? 0 : current);
}
