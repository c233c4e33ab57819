// The topic window: the Lines of one Topic on the rows between the title
// line and the system line (1 to 22 on a 24-row screen), scrolled by
// line, page and column, with Shift-JIS-safe edges, in the attributes of
// viewer/look.h.
#pragma once

#include <cstdint>

#include "document/topic_records.h"

void DrawTextRow(int16_t row, const char *text, uint8_t attribute);
void DrawLineText(int16_t row, const char *text, int16_t left);
void PositionWindow(Topic *topic, LineIndex line_index);
// How many Lines the topic has; after the first call without a walk.
LineIndex TopicLineCount(Topic *topic);
void DrawWindow(Topic *topic);
void LineUp(Topic *topic);
void LineDown(Topic *topic);
void PageUp(Topic *topic);
void PageDown(Topic *topic);
void PageTop(Topic *topic);
void PageEnd(Topic *topic);
void ScrollLeft(Topic *topic);
void ScrollRight(Topic *topic);
