// The title line and the system line that frame the window, and the export
// of the topic on view to a file.
#pragma once

#include "document/topic_records.h"
#include "platform/command_text.h"
#include "platform/text_stream.h"

void DrawTitleLine(const char *title, const char *topic_name);  // title may be null
void DrawSystemLine(const char *text);                           // text may be null
// A message that stands on the system line in place of the key guide, from
// the next time the line is drawn until the next key: a failure the user
// must see while the topic stays on view. Copied, cut to the line's text size.
void HoldSystemMessage(const char *text);
// The same for a message of the program's with one "%s" filled with text
// from outside (a typed text, a name).
void HoldSystemMessageWith(const char *format, const char *argument);
// Why a command line (`sjis`, as the document or the settings give it) was
// not run, as CommandForHost refused it: the character it stopped at, as
// the screen shows it and by its code.
void HoldCommandRefused(const char *sjis, const HostCommand *command, CommandCheck check);
// Ends a held message; true when there was one (the line must be drawn again).
bool ReleaseSystemMessage();
// Appends the topic's display text to the export file. A topic whose Lines
// find no memory for their parse is left `unmade`, with nothing written.
void ExportTopic(Topic *topic);
// How the export writes: in the document's encoding (its bytes as they
// are) or the locale's (ExportEncoding=document|locale, document unless
// set), each line ending in CR LF or LF (ExportLineEnd=crlf|lf, CR LF
// unless set).
struct ExportForm {
  bool to_locale = false;
  bool crlf = true;
};
ExportForm ExportFormFromSettings();
// One display line and its line end, in the document's encoding or the
// locale's.
void WriteExportLine(TextStream *file, const char *text, bool to_locale);
// Shows the question and the text after it (text from outside, shown with
// placeholders for control bytes) on the system line and waits for a key:
// true only for "y". A text too long for the line is shown whole on the
// rows above it and the question alone on the line; one that even the
// screen cannot hold is refused with a message, false after any key. The
// caller draws the screen anew afterwards.
bool AskOnSystemLine(const char *question, const char *text);
