// A place in a document that the reader can come back to: which topic (its
// name and where its text begins, as the index gives them), the window over
// it and its current hotspot. The history, the marks and the last position
// of a run keep places; none holds a pointer into a loaded topic, so a place
// outlives the cache, the edit and the run itself.
#pragma once

#include <cstdint>

struct Place {
  char *name;              // the topic's name (own heap copy); null: no place
  int64_t offset;          // where the topic's text begins in the document
  int32_t top_line;        // the window's first Line
  int16_t left_column;     // the window's left column, in bytes
  int32_t hotspot_line;    // the current hotspot's Line, -1 when there is none
  int16_t hotspot_column;  // and its byte column there
};

// An empty place: no name, nothing else.
Place NoPlace();
bool PlaceSet(const Place *place);
// Gives the place a copy of the name; false (the place left empty) when
// memory runs out.
bool SetPlaceName(Place *place, const char *name);
// Makes `to` a copy of `from` (an empty one when the name finds no memory).
void CopyPlace(Place *to, const Place *from);
// Frees the name; the place is empty afterwards.
void ClearPlace(Place *place);
