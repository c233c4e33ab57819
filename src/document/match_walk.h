// Every match of a search text in the document, in index order, topic by
// topic: for the count of all matches and for the list of every hit. The
// raw search finds the next place in the file where the text may show, the
// place's topic is the index entry at or before it, and only that topic is
// loaded (or taken from the cache) and looked through; within it only the
// Lines whose source holds a place are parsed. Text the viewer never shows
// (before the first marker, after a "Hidden:" line) is never reached, as the
// search never reaches it.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "document/raw_search.h"
#include "document/search_text.h"
#include "document/topic_index.h"
#include "document/topic_records.h"

struct MatchWalk {
  Document *document;
  const SearchText *search;
  IndexEntry **entries;  // the index in order (heap)
  long count;            // entries
  RawSearch raw;
  int64_t file_size;
  long next;             // the first entry not yet looked at
  bool rising;           // offsets rise in index order, so the raw search leads
  bool stale;            // an entry's offset follows no marker line of its name
  bool missed;           // a topic could not be loaded (no memory) and was passed over
  // The file's bytes the count from the file has looked through for 0x1A,
  // [end_byte_from, end_byte_to), and the first one there (-1: none).
  int64_t end_byte_from, end_byte_to, end_byte_at;
};

// False when memory ran out (nothing to end then).
bool StartMatchWalk(MatchWalk *walk, Document *document, const SearchText *search);
void EndMatchWalk(MatchWalk *walk);

// The next index entry whose topic may hold a match, its place in `entry`;
// false at the end, or when the index no longer matches the document.
bool NextWalkEntry(MatchWalk *walk, long *entry);
// The count of the matches of that entry's topic, what VisitTopicMatches
// gives on the topic loaded, made without loading it where the document's
// bytes allow: straight from the raw search's bytes. A topic in the cache is
// counted where it is. 0 and `stale` set when the entry follows no marker
// line of its name; -1 and `missed` set when memory ran out.
long CountEntryMatches(MatchWalk *walk, long entry);
// The next topic that may hold a match, its entry's place in `entry`; null
// at the end, or when the index no longer matches the document (`stale`,
// the walk then ends: the caller rescans and walks again). Each topic given
// goes back through PutBackTopic before the next is asked for; one that
// cannot be loaded is passed over and `missed` set.
Topic *NextWalkTopic(MatchWalk *walk, long *entry);
void PutBackTopic(MatchWalk *walk, Topic *topic);

// Called for each match: its Line, the Line's display text, where the match
// begins in it and its bytes.
typedef void (*MatchVisitor)(void *context, LineIndex line, const char *text, long column, long length);
// The matches of the topic from Line `first_line` on that begin before
// (end_line, end_column), each place a match may begin counted (so "aa" is
// twice in "aaa", as `n` finds it), the visitor called for each unless it
// is null: their count. With a raw search, Lines whose source holds no
// place are passed over unparsed. -1 when a Line could not be made for want
// of memory.
long VisitTopicMatches(const RawSearch *raw, const SearchText *search, Topic *topic, LineIndex first_line,
                       LineIndex end_line, long end_column, MatchVisitor visit, void *context);
