// The work file of an edit: the topic's text copied out for the editor, the
// editor run on it, and whether it came back changed.
#pragma once

#include "document/document.h"
#include "editing/edit_files.h"

// The editor command: the "Editor" setting, else the host's conventional
// editor variables, else the built-in default.
const char *EditorProgram();

// Makes the work file and the copy kept aside, each a new file, and writes
// the topic's text into both; sets the files' start and end offsets. The
// files go in the current directory, else in $TMPDIR (or /tmp) when the
// current directory cannot take them. 0 done; -1 when no place could, with
// nothing left behind and both names empty.
int WriteWorkFile(EditFiles *files, Document *document, const char *topic_name);

enum EditorResult {
  EDITOR_NO_CHANGE,       // the work file is as it was given
  EDITOR_CHANGED,         // ended normally with the work file changed
  EDITOR_FAILED_CHANGED,  // failed or was killed after changing the work file
};

// Runs the editor command line (the command, one blank, the work file's
// name; `command` has room for it) with the terminal in its normal mode, and
// tells from the work file's full stamp what came of it.
void RunEditor(const EditFiles *files, const char *editor, char *command, EditorResult *result);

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
// text then empty. FreeEditedText releases it either way.
int ReadEditedText(const char *work_name, EditedText *text);
void FreeEditedText(EditedText *text);
