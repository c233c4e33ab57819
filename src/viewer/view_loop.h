// The view loop over one topic: the commands that stay inside the topic; the
// others end the loop and are handed back.
#pragma once

#include <cstdint>

#include "document/topic_records.h"
#include "viewer/keyboard.h"

// The command that ends the view (EXIT at the end of input), for the
// navigation loop to carry out: one that leaves the topic, or TOPIC_CUT when
// the rest of a topic that came paused could not be read (FinishTopicLoad),
// so that the topic, cut short, is replaced (ReplaceCutTopic).
Command RunViewer(Topic *topic);
// The key that named the mark of the last GO_MARK.
int AskedMark();

// Draws everything anew at the size the screen has now, or the one row that
// says the terminal is too small: after a stop, a change of size or a redraw
// key, when the terminal may show anything. The top line, the left column
// and the current hotspot stay as they are.
void DrawTopicAnew(Topic *topic);
