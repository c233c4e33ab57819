// The history of visits: the places the reader has been, in the order of
// the visits, with one of them current. Back and forward steps move along
// it; a visit made from anywhere but the newest entry drops the entries
// after the current one, as a browser does. Entries are places (names and
// positions), so the history outlives the cache and the edit.
#pragma once

#include "base/place.h"
#include "document/document.h"
#include "document/topic_records.h"

constexpr int VISITS_LIMIT = 300;  // the oldest entries go beyond this

struct History {
  Place entries[VISITS_LIMIT];  // oldest first
  int count;
  int current;  // index of the place on view, -1 while empty
};

void InitHistory(History *history);
void FreeHistory(History *history);
// The current entry (the topic on view) takes the topic's place as it is
// now: before the topic is left, so that a step back comes to it where the
// reader left it.
void KeepPlace(History *history, const Topic *topic);
// The topic is on view now: when it is not the current entry's topic, it
// becomes a new entry after the current one, in place of any entries after it.
void ArriveAt(History *history, const Topic *topic);
// One step back (-1) or forward (1): the place to show, and now current;
// null at the oldest or the newest entry, where nothing changes.
const Place *StepHistory(History *history, int direction);
// The entry becomes the current one: the place to show (null when out of range).
const Place *GoToEntry(History *history, int index);
// After the document was opened anew (the edit): entries whose topic its
// index no longer holds are dropped, and runs of one topic that this left
// side by side become one.
void ForgetMissingTopics(History *history, Document *document);
