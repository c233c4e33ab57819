// The list of every hit: each match of a search text in the document, in
// index order, one a row as its topic's name, its line's number and the
// line's text around it with the match underlined; narrowed by a filter
// typed in (rows that hold the text), chosen with Enter, left with Esc. The
// list shows its first screen as soon as it has a window's worth of rows
// (or the document is searched through) and goes on finding the rest while
// no key waits, its count on the system line. Text the viewer never shows
// is never listed.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "document/match_walk.h"
#include "document/search_text.h"
#include "viewer/input_line.h"

// At most this many rows are kept: a list longer than that is no help to
// read, and its rows would take memory without end. The count goes on.
constexpr long HITS_KEPT = 200000;

struct Hit {
  long entry;        // the topic's place in the index
  LineIndex line;    // the Line holding the match
  long column;       // its first byte in the Line's display text
  long length;       // its bytes
  size_t text;       // where the row's text around it begins in `texts`
  uint16_t hit_at;   // the match's first byte in that text
};

struct HitList {
  const SearchText *search;
  MatchWalk walk;
  IndexEntry **entries;  // the walk's index in order, kept after the walk (heap)
  bool walking;       // the walk goes on
  bool walk_open;     // the walk is to be ended
  bool rescanned;     // the walk began again on a scan of the document
  Topic *topic;       // the topic being walked, from Line `next_line` on; null between topics
  long topic_entry;
  LineIndex next_line;
  Hit *hits;          // found so far, in order (heap)
  long count;
  long room;
  char *texts;        // each hit's text, zero-terminated, one after another (heap)
  size_t used;
  size_t texts_room;
  long total;         // every match found so far, those past HITS_KEPT too
  long *shown;        // indexes into hits that pass the filter (heap)
  long shown_count;
  long shown_room;
  InputLine filter;
  long selected;      // index into shown, -1 when nothing shows
  long top;           // index into shown of the window's first row
  bool no_memory;     // the rows could not all be kept
};

enum HitListResult { HITS_GOING, HITS_CHOSEN, HITS_CANCELLED };

// Starts the walk; false when memory ran out (nothing to close then).
bool OpenHitList(HitList *list, Document *document, const SearchText *search);
void CloseHitList(HitList *list);
// One more stretch of a topic walked: false when the walk has ended (or
// ends now).
bool StepHitList(HitList *list);
// One key code applied to the list, `rows` rows on view.
HitListResult HitListKey(HitList *list, int16_t key, int rows);
// The selected hit, or null.
const Hit *SelectedHit(const HitList *list);
// The row's text as it is shown, for the tests: name, line number, text.
void HitRowText(const HitList *list, long index, char *row, size_t size, long *hit_at);
void DrawHitList(const HitList *list);

// The list on the screen until Enter or Esc: true with the chosen hit's
// topic (through the cache) and place, false when none was chosen.
bool RunHitList(Document *document, const SearchText *search, Topic **topic, LineIndex *line, long *column,
                long *length);
