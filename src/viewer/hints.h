// Links by label: every hotspot in view gets a short label drawn over its
// first cells, and typing a label makes that hotspot current, to be
// followed, so that a link on the screen is one or two keys away however
// many stand before it.
#pragma once

#include "document/topic_records.h"

// The digits 1 to 9 while there are at most nine; beyond, two letters of
// the home row, which reach 81 labels.
constexpr int HINT_LIMIT = 81;
constexpr int HINT_LABEL_SIZE = 3;  // two characters and the zero

// The label of hotspot `index` (from 0) among `count` in view.
void HintLabel(int index, int count, char label[HINT_LABEL_SIZE]);

enum HintResult {
  HINT_CHOSEN,     // the labelled hotspot is current, to be followed
  HINT_CANCELLED,  // Esc, the end of the input, or no hotspot in view
  HINT_LOST,       // a stop or a new size took the screen: draw it anew
};
// Draws the labels over the window and reads a label. The window is drawn
// again as it was on every end but HINT_LOST.
HintResult RunHints(Topic *topic);
