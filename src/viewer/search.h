// Search: `/` and `?` read a text on the input line and look for it in the
// display text from the window's place onwards, through the rest of the
// topic and then the other topics in index order, wrapping round the
// document once; `n` and `N` look for the same text again. The topic of the
// match is shown through the document's cache, its line in the window, and
// becomes the current match (viewer/search_marks.h), whose marks stay until
// the next key that is not `n` or `N`. Text the viewer never shows (before the first marker, after a
// "Hidden:" line) is never searched.
#pragma once

#include "document/document.h"
#include "document/search_text.h"
#include "document/topic_records.h"

enum SearchKind {
  SEARCH_FORWARD,     // `/`: a new text, towards the end
  SEARCH_BACKWARD,    // `?`: a new text, towards the start
  SEARCH_SAME_WAY,    // `n`: the last text, the last way
  SEARCH_OTHER_WAY,   // `N`: the last text, the other way
  SEARCH_ALL_HITS,    // `&`: a new text (or the last), every hit in a list to choose from
};

// Runs the command on the topic on view; the topic to show next (the same
// one when nothing was found or the input was cancelled), with a message
// posted for the system line when there is one to give.
Topic *RunSearch(Document *document, Topic *current, SearchKind kind);

// Where a search found its match.
struct SearchHit {
  Topic *topic;     // in the document's cache, at its front
  LineIndex line;   // the Line holding the match
  long column;      // its first byte in the Line's display text
  long length;      // its bytes
  bool wrapped;     // found only after going round the document's end
};
enum SearchOutcome {
  SEARCH_MISSED,     // the text is nowhere
  SEARCH_FOUND,      // the hit is filled
  SEARCH_NO_MEMORY,  // the other topics could not be searched: the heap had no room for the walk
};
// The document search itself, from (line, column) of the current topic: a
// match at that place counts when `at_start` is set, otherwise only one
// after it (before it, going backward). Unless the outcome is SEARCH_FOUND,
// nothing was loaded into the cache.
SearchOutcome SearchDocument(Document *document, Topic *current, const SearchText *search, bool backward, LineIndex line,
                    long column, bool at_start, SearchHit *hit);
