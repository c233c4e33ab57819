// A topic's place taken and given back: the window and the current hotspot
// of a loaded topic written into a Place, and a Place's window and hotspot
// put back on the topic loaded again for it.
#pragma once

#include "base/place.h"
#include "document/topic_records.h"

// The topic's name, offset, window and current hotspot; an empty place when
// memory runs out for the name.
void TakePlace(const Topic *topic, Place *place);
// The window and the current hotspot the place names, as far as the topic
// still has them: a line past its end gives its last line, a hotspot that is
// no longer there leaves the first hotspot of the window current.
void PutPlace(Topic *topic, const Place *place);
// True when the place names the topic (its name and offset).
bool PlaceOfTopic(const Place *place, const Topic *topic);
// True when the topic stands where the place says, window and hotspot alike.
bool TopicAtPlace(const Topic *topic, const Place *place);
