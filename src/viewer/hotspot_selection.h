// Hotspot selection: which hotspot of a topic is current, how the keys move
// the selection within and beyond the window, and how the current one is
// drawn. The view loop and the search both move the selection, so it lives
// apart from either.
#pragma once

#include <cstdint>

#include "base/chain.h"
#include "document/topic_records.h"

void DrawHotspot(Topic *topic, uint8_t attribute);
// Where DrawHotspot draws the current hotspot: its Line and the bytes of its
// display text from `column`, `length` of them; false when it draws nothing.
bool HotspotDrawnAt(Topic *topic, LineIndex *line, long *column, long *length);
void HighlightHotspot(Topic *topic);
void UnhighlightHotspot(Topic *topic);
Hotspot *SelectFirstHotspot(Topic *topic);
// A hotspot is in view when its line is in the window and at least one of
// its columns is (wrapped, when a row shows any of it): only such a hotspot
// is followed by a key.
bool HotspotInView(Topic *topic, const Hotspot *hotspot);
// Makes the first hotspot in view current and draws it; false, with
// nothing changed, when no hotspot is in view.
bool SelectFirstInView(Topic *topic);
// The hotspots in view, in document order: their count, at most `room` of
// them stored.
int HotspotsInView(Topic *topic, Hotspot **found, int room);
// The hotspot whose display text holds byte `column` of Line `line_index`,
// or null.
Hotspot *HotspotAt(Topic *topic, LineIndex line_index, long column);
// Makes the hotspot current, the old one drawn plain and the new one
// highlighted.
void MakeHotspotCurrent(Topic *topic, Hotspot *hotspot);
void NextHotspot(Topic *topic);
void PreviousHotspot(Topic *topic);
void WindowTopHotspot(Topic *topic);
void WindowEndHotspot(Topic *topic);
// A window shifted sideways goes back to column 0 when the current hotspot
// shows whole there: true when it did (the caller draws it anew).
bool HotspotBringsBack(Topic *topic);
// A start of null yields null; the walk begins after the start link.
Hotspot *FindHotspotForward(Chain *start, LineIndex first_line, LineIndex end_line, int16_t column);
Hotspot *FindHotspotBackward(Chain *hotspots, LineIndex first_line, LineIndex line, int16_t column);
Hotspot *FindLastHotspotInRange(Chain *start, LineIndex first_line, LineIndex end_line, int16_t column);
