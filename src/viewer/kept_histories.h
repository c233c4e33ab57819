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

// What a key does to a list's filter, which both lists share: Backspace
// takes a byte off a filter that has one, Ctrl+P and Ctrl+N bring back the
// filters typed before (the cursor keys move the selection in a list), and a
// text byte is added where it fits. FILTER_WIDER: the list is to be made
// again from the whole; FILTER_NARROWER: from what it shows; FILTER_KEPT:
// the key was the filter's but changed nothing to show; FILTER_NOT_ITS:
// some other key.
enum FilterEdit { FILTER_NOT_ITS, FILTER_KEPT, FILTER_WIDER, FILTER_NARROWER };
FilterEdit EditListFilter(InputLine *filter, int16_t key);
