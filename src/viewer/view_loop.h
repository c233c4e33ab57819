// The view loop over one topic: the commands that stay inside the topic; the
// others end the loop with a ViewExit.
#pragma once

#include <cstdint>

#include "document/topic_records.h"

// What RunViewer hands back: the command that ends the view, for the
// navigation loop to carry out.
enum ViewExit : int16_t {
  VIEW_MAIN_TOPIC = 0,
  VIEW_ENTER_HOTSPOT = 1,
  VIEW_RETURN_TOPIC = 2,
  VIEW_NEXT_TOPIC = 3,
  VIEW_PREVIOS_TOPIC = 4,
  VIEW_EXIT = 5,
  VIEW_EDIT_TOPIC = 6,
  VIEW_SYSTEM = 7,
  VIEW_SEARCH = 8,
  VIEW_SEARCH_BACK = 9,
  VIEW_SEARCH_NEXT = 10,
  VIEW_SEARCH_PREVIOUS = 11,
  VIEW_GOTO_TOPIC = 12,
  VIEW_TOPIC_LIST = 13,
  VIEW_HELP = 14,
  // The rest of a topic that came paused could not be read (FinishTopicLoad):
  // the topic is cut short, to be replaced (ReplaceCutTopic).
  VIEW_TOPIC_CUT = 15,
};

ViewExit RunViewer(Topic *topic);

// Draws everything anew at the size the screen has now, or the one row that
// says the terminal is too small: after a stop, a change of size or a redraw
// key, when the terminal may show anything. The top line, the left column
// and the current hotspot stay as they are.
void DrawTopicAnew(Topic *topic);
