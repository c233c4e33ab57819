// A topic's text for pipes and scripts (`kovex --text`): what the window
// would show, with no screen around it.
#pragma once

// Writes the display text of the named topic's Lines (hotspots as the window
// shows them) to standard output, one line each, in the locale's encoding
// as the screen gets it. 0 when written; 1 when the document cannot be
// opened or holds no topic of that name, told on standard error.
int WriteTopicText(const char *document_name, const char *topic_name);
