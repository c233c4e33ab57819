// The view loop over one topic: the commands that stay inside the topic; the
// others end the loop and are handed back.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "document/topic_records.h"
#include "viewer/keyboard.h"

// Shows the topic in `shown` until a command ends the view, and gives that
// command (EXIT at the end of input) for the navigation loop to carry out;
// LINES_UNMADE, before any key, when a Line on view found no memory for its
// parse. A topic that a lookup for the screen gave paused is read whole
// after its first window is drawn; when its rest cannot be read, the topic
// the document gives instead (FinishShownTopic) is shown, with the read
// error held on the system line, and `shown` is set to it. Null in `shown`
// (and EXIT) when none comes: the document's `lookup` tells why, and the run
// cannot go on. Each key reads the status of the document's file once:
// FILE_CHANGED when it has changed and been still long enough since. A scan
// of the document that stopped at the topic reads the rest once the topic is
// drawn, before the first key, and the title line is drawn again when the
// title changed; EXIT, with no key taken, when it could not read it all
// (DocumentScanFailure tells why, and the run cannot go on).
Command RunViewer(Document *document, Topic **shown);
// The key that named the mark of the last GO_MARK.
int AskedMark();

// Draws everything anew at the size the screen has now, or the one row that
// says the terminal is too small: after a stop, a change of size or a redraw
// key, when the terminal may show anything. The top line, the left column
// and the current hotspot stay as they are.
void DrawTopicAnew(Topic *topic);
