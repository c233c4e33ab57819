// The work file of an edit: the topic's text copied out for the editor, the
// editor run on it, and whether it came back changed.
#pragma once

#include "document/document.h"
#include "editing/edit_files.h"

// The editor command: the "Editor" setting, else the host's conventional
// editor variables, else the built-in default.
const char *EditorProgram();

// Makes the work file and the copy kept aside, each a new file, and writes
// the topic's text into both; sets the files' start and end offsets. 0 done;
// -1 when a file cannot be made or written, after which the names of the
// files made so far are still set, for the caller to delete.
int WriteWorkFile(EditFiles *files, Document *document, const char *topic_name);

enum EditorResult {
  EDITOR_NO_CHANGE,       // the work file is as it was given
  EDITOR_CHANGED,         // ended normally with the work file changed
  EDITOR_FAILED_CHANGED,  // failed or was killed after changing the work file
};

// Runs the editor command line (the command, one blank, the work file's
// name; `command` has room for it) with the terminal in its normal mode, and
// tells from the work file's full stamp what came of it. -1 when the work
// file's status cannot be read before the editor runs.
int RunEditor(const EditFiles *files, const char *editor, char *command, EditorResult *result);
