// Where the match is among all matches of the document: "3/17 [text]" on
// the system line after a search, the matches counted in index order from
// the document's start (text the viewer never shows is never counted). The
// count of a text is made once, after the screen shows the match, and kept
// for `n` and `N`, which only count within the match's own topic.
#pragma once

#include "document/document.h"
#include "document/search_text.h"
#include "document/topic_records.h"

// The search found a match: its number is shown from the next ShowSearchCount.
// `note` (a message of the program's, or null) follows the number.
void AskSearchCount(Document *document, const SearchText *text, Topic *topic, LineIndex line, long column,
                    const char *note);
// After the screen is drawn: the count asked for, made when it is not known
// yet for the text, and held on the system line, drawn at once.
void ShowSearchCount(Topic *topic);
// The document was opened anew (the edit): a count kept is not of its text.
void ForgetSearchCount();

// The count itself, for the list of hits and the tests: every match of the
// text in the document; -1 when memory ran out for the walk.
long CountDocumentMatches(Document *document, const SearchText *text);
// The match's number among them, from 1; 0 when its topic is not one of the
// index's (or the count could not be made).
long MatchNumber(Document *document, const SearchText *text, Topic *topic, LineIndex line, long column);
