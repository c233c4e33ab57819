// The topic list: every topic of the index in index order, one name a row,
// the selection moved with the cursor and page keys, narrowed by a filter
// typed in (names that hold the text, compared as names are). Enter goes to
// the selected entry by its offset, so a second topic of a name is reached
// too; Esc goes back. The state is plain and fed one key at a time
// (TopicListKey), so the tests and the benchmark run it without a screen.
#pragma once

#include <cstdint>

#include "base/chain.h"
#include "document/document.h"
#include "document/topic_index.h"
#include "viewer/input_line.h"

struct TopicList {
  IndexEntry **entries;   // the index in order (heap)
  long count;             // entries
  long *shown;            // indexes into entries that pass the filters, in order (heap)
  long shown_count;
  long base_count;        // entries that pass the prefix alone: the list's size
  char prefix[INPUT_SIZE];  // names must begin with this (go-to's candidates); empty for all
  InputLine filter;       // the text typed, which names must hold
  long selected;          // index into shown, -1 when nothing shows
  long top;               // index into shown of the window's first row
  long marked;            // index into entries of the row marked with "*"
                          // (the visited list's place on view); -1 for a
                          // list that marks none and draws no mark column
  const char *title;      // the title line's format, "%ld" for base_count
};

enum ListResult { LIST_GOING, LIST_CHOSEN, LIST_CANCELLED };

// Fills the list from the index with the entry of the topic on view selected
// (by offset and name; the first entry when it is not there). Null prefix
// for every topic. False when memory runs out (nothing to close then).
bool OpenTopicList(TopicList *list, Chain *index, const char *prefix, int64_t offset, const char *name);
// Fills the list from entries that the caller made (the list takes the
// array, from HeapAlloc, and frees it on close; the entries stay the
// caller's), with entry `selected` selected and entry `marked` marked.
// False when memory runs out (the array is freed).
bool OpenListOf(TopicList *list, IndexEntry **entries, long count, long selected, long marked, const char *title);
void CloseTopicList(TopicList *list);
// One key code applied to the list, `rows` rows on view.
ListResult TopicListKey(TopicList *list, int16_t key, int rows);
// The selected entry, or null when nothing shows.
IndexEntry *SelectedEntry(const TopicList *list);

// The title line, the rows of names and the system line with the filter.
void DrawTopicList(const TopicList *list);

// The list on the screen until Enter or Esc: the entry chosen, or null.
IndexEntry *RunList(TopicList *list);
// The list on the screen until Enter or Esc: the topic to show next (the one
// chosen, through the cache, or `current`).
Topic *RunTopicList(Document *document, Topic *current, const char *prefix);
