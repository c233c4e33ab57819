// The work file of an edit: the topic's text copied out for the editor, the
// editor run on it, and whether it came back changed.
#pragma once

#include "text/encoding.h"

#include "document/document.h"
#include "editing/edit_files.h"

// The editor command: the "Editor" setting, else $VISUAL, else $EDITOR;
// else the built-in default "Vz" when the PATH holds it, else the first of
// the host's usual editors that the PATH holds. Null when there is none.
// `from_settings` tells whether it is the setting's value, the program's
// own text, or a name from the host.
const char *EditorProgram(bool *from_settings);

// The encoding the editor takes for a document in `document`: the
// "EditEncoding" setting ("document", or its older name "sjis", for the
// document's own bytes; "utf-8"), else "locale", the terminal's: Shift-JIS,
// EUC-JP or UTF-8 as the locale's codeset says.
Encoding EditorEncoding(Encoding document);
// Whether the work file is UTF-8 made from the document's Shift-JIS or
// EUC-JP and brought back to it; otherwise it holds the document's bytes
// (the editor's encoding is the document's, or one no way reaches).
bool EditInUtf8(Encoding document);

// Makes the work file and the copy kept aside, each a new file, and writes
// the topic's text, from its start offset, into both, the work file in UTF-8 when the files say so;
// sets the files' start and end offsets. The files go in the current
// directory, else in $TMPDIR (or /tmp) when the current directory cannot
// take them. 0 done; -1 when no place could, with nothing left behind and
// both names empty.
int WriteWorkFile(EditFiles *files, Document *document, int64_t start);

enum WorkFileText {
  WORK_TEXT_SAME,     // the edited text gives back the topic exactly
  WORK_TEXT_READY,    // the text to splice, in the document's encoding, is in the text file
  WORK_TEXT_REFUSED,  // not taken: a line holds what the user must mend (the message says which)
  WORK_TEXT_FAILED,   // not taken: a read, the conversion or a write failed, after its message
};

// Takes a changed work file back. A work file in the document's own
// encoding is the text itself; a UTF-8 one of a Shift-JIS or EUC-JP
// document is converted against the topic as copied out into a new file
// beside the work file, named in `text_name`, or refused before anything is
// written when a line holds a character the document's encoding has no form
// for (the message names the line and
// the character, and `notice`, of `size` bytes, gets the same with the work
// file's name in the short form the system line holds), or found to be the
// same text.
WorkFileText TakeWorkFile(EditFiles *files, char *notice, size_t size);

// Room for the work file's name as the shell gets it: every byte a quote
// at worst, each one four bytes, between two quotes.
constexpr size_t QUOTED_NAME_SIZE = 4 * EDIT_NAME_SIZE + 3;

enum EditorResult {
  EDITOR_NO_CHANGE,       // the work file is as it was given
  EDITOR_CHANGED,         // ended normally with the work file changed
  EDITOR_FAILED_CHANGED,  // failed or was killed after changing the work file
  EDITOR_FAILED,          // failed, was killed or never started, the work file as it was given
};

// Runs the editor command line (`host_editor`, the editor in the host's
// form, one blank, the work file's name quoted for the shell where it holds more
// than plain characters; `command` has room for the editor, a blank and
// QUOTED_NAME_SIZE) with the
// terminal in its normal mode, and tells from the work file's full stamp
// what came of it. `editor` is the editor as the messages name it.
void RunEditor(const EditFiles *files, const char *editor, const char *host_editor, char *command,
               EditorResult *result);

// True when what stands under the work file's name after the editor may be
// read: a regular file of the user's own. A symbolic link (whose target's
// text would be spliced in), a FIFO or a device (whose open or read would
// wait for ever) or another user's file is not read; false after the
// message that says which, the name left as it is.
bool WorkFileTrusted(const EditFiles *files);

// True when the work file holds exactly the bytes it was given (the copy
// kept aside): a save that changed only the file's time is no edit. The
// buffers are `size` bytes each.
bool WorkFileUnchanged(const EditFiles *files, char *buffer, char *other, size_t size);

// The edited text as the splice takes it: bytes on the heap.
struct EditedText {
  char *bytes;
  size_t length;
};

// Reads the work file whole, bytes as stored. 0 done; -1 after "Error %s"
// with its name when it cannot be opened or read (or memory runs out), the
// text then empty. Like every file of the edit that another program had in
// its hands, it is read only as a regular file of the user's own, never
// through a symbolic link. FreeEditedText releases it either way.
int ReadEditedText(const char *work_name, EditedText *text);
void FreeEditedText(EditedText *text);
