// A topic's text for pipes and scripts (`kovex --text`): what the window
// would show, with no screen around it.
#pragma once

// Writes the display text of the named topic's Lines (hotspots as the window
// shows them) to standard output, one line each, in the locale's encoding
// as the screen gets it. 0 when written; 1 when the document holds no
// topic of that name or a read error kept it, told on standard error. A
// document that cannot be opened, and memory that runs out, end the run
// as they do before the viewer's first screen.
int WriteTopicText(const char *document_name, const char *topic_name);
