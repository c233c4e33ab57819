// The visited list: the history of visits as a list, the newest first, the
// place on view marked, narrowed and chosen from as the topic list is.
#pragma once

#include "viewer/history.h"

// The list on the screen until Enter or Esc: the index in the history of
// the entry chosen, -1 when none was (or memory ran out for the list).
int RunVisitedList(const History *history);
