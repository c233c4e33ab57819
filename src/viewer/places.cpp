#include "viewer/places.h"

#include "document/topic_lines.h"
#include "text/sjis.h"
#include "viewer/hotspot_selection.h"
#include "viewer/window.h"

void TakePlace(const Topic *topic, Place *place) {
  if (!SetPlaceName(place, topic->name)) return;
  place->offset = topic->offset;
  place->top_line = topic->top_line;
  place->left_column = topic->left_column;
  const Hotspot *hotspot = topic->current_hotspot;
  place->hotspot_line = hotspot != nullptr ? hotspot->line : -1;
  place->hotspot_column = hotspot != nullptr ? hotspot->column : 0;
}

bool PlaceOfTopic(const Place *place, const Topic *topic) {
  return PlaceSet(place) && place->offset == topic->offset && NamesEqual(place->name, topic->name);
}

bool TopicAtPlace(const Topic *topic, const Place *place) {
  const Hotspot *hotspot = topic->current_hotspot;
  return PlaceOfTopic(place, topic) && place->top_line == topic->top_line &&
         place->left_column == topic->left_column && (hotspot != nullptr ? hotspot->line : -1) == place->hotspot_line &&
         (hotspot == nullptr || hotspot->column == place->hotspot_column);
}

// The hotspot at the line and column, found on its Line alone.
static Hotspot *HotspotAt(Topic *topic, LineIndex line, int16_t column) {
  if (line < 0 || line >= TopicLineCount(topic)) return nullptr;
  if (topic->line_array != nullptr) {
    for (Hotspot *h = LineHotspots(topic, line); h != nullptr; h = NextOnLine(h))
      if (h->column == column) return h;
    return nullptr;
  }
  for (Chain *at = topic->hotspots.link; at != END_MARK; at = at->link) {
    Hotspot *h = RecordOf<Hotspot>(at);
    if (h->line == line && h->column == column) return h;
  }
  return nullptr;
}

void PutPlace(Topic *topic, const Place *place) {
  LineIndex count = TopicLineCount(topic);
  LineIndex top = place->top_line < count ? place->top_line : count - 1;
  PositionWindow(topic, top < 0 ? 0 : top);
  topic->left_column = place->left_column >= 0 ? place->left_column : 0;
  Hotspot *hotspot = place->hotspot_line >= 0 ? HotspotAt(topic, place->hotspot_line, place->hotspot_column) : nullptr;
  if (hotspot != nullptr) {
    topic->current_hotspot = hotspot;
  } else {
    topic->current_hotspot = nullptr;
    SelectFirstHotspot(topic);
  }
}
