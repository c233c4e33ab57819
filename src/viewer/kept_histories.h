// The input line's histories: one for the search, one for the go-to and
// one for the filters of the lists. With the setting "SaveHistory" (1
// unless it is 0) they are read from the state directory when an input
// line first asks for one, so that nothing is read for the first screen,
// and written back at the end of the run when they changed.
#pragma once

#include "viewer/input_line.h"

enum HistoryKind { SEARCH_HISTORY, GOTO_HISTORY, FILTER_HISTORY, HISTORY_KINDS };

InputHistory *KeptHistory(HistoryKind kind);
// Adds the text as KeptHistory(kind)'s newest and notes the change.
void KeepInHistory(HistoryKind kind, const char *text);
// At the end of the run: the histories written when they changed (and may be
// saved). 0 done or nothing to do, -1 when the file could not be written.
int SaveKeptHistories();
// For the tests: everything forgotten, as at the start of a run.
void ResetKeptHistories();
