// The last search's match and its marks: every match of the searched text
// in the window is marked while the match is current, from the search that
// found it until a key that is no search command. The search command makes
// a match current; the view loop draws the marks and ends them.
#pragma once

#include "document/search_text.h"
#include "document/topic_records.h"

struct SearchMatch {
  const SearchText *text;  // what was searched for; outlives the match
  Topic *topic;            // at the cache's front while the match is current
  LineIndex line;          // the Line holding the match
  long column;             // its first byte in the Line's display text
  long length;             // its bytes
};

// Makes the match current; its marks show from the next time they are drawn.
void SetSearchMatch(const SearchMatch &match);
// The current match when it is in this topic, else null.
const SearchMatch *SearchMatchIn(const Topic *topic);
// The marks of the matches in the window, when the current match is in this
// topic.
void DrawSearchMarks(Topic *topic);
// A key other than a search command came: the match is no longer current and
// its marks go (the window is drawn again without them, the current hotspot
// highlighted).
void EndSearchMarks(Topic *topic);
