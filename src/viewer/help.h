// The key list: each command of the viewer with every key that gives it now
// (the settings file's keys included) and what it does, shown in the window
// and scrolled like a topic; Esc, q or h goes back.
#pragma once

#include "document/topic_records.h"

// The list as the Lines of a new Topic (freed by the caller with FreeTopic),
// or null when memory runs out.
Topic *MakeHelpTopic();
// Shows the list until Esc, q or h (or the end of the input).
void RunHelp();
// Posts the first screen's word on how to reach the help ("h でキーの一覧",
// with the key the help has now), unless the settings give a key guide of
// their own.
void PostHelpHint();
