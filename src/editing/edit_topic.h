// The external edit: the topic on the screen is copied into a work file, an
// outside editor runs on it, and a changed work file is spliced back into the
// document, which keeps its old text as a ".BAK" backup. The document's name
// holds a whole text, old or new, at every moment, and the backup name a
// whole old one.
//
// The edit runs in steps, each in the module of its concern: prepare the
// files (work_file.h), run the editor (work_file.h), check the document and
// splice (splice.h), and finish, which is the one way out once the document
// is closed: it deletes or keeps the work files, and opens the document again.
#pragma once

#include <cstdint>

#include "document/document.h"

// Edits the topic of that name whose text begins at the offset (the topic on
// view, by its own place: a second topic of the same name is edited as
// itself). Closes the document and returns the one opened on the
// (rewritten) file; the same document, untouched, when the edit's buffers or
// its work file cannot be had, or when no marker line of the name ends at
// the offset any more (the system line says so, and nothing is made). The
// name must outlive the document (the caller's copy). Null when the document
// cannot be opened again, with the reason in `reopen`: the run cannot go on.
Document *EditTopic(Document *document, const char *topic_name, int64_t offset, OpenFailure *reopen = nullptr);

// The file's modification time in whole seconds, -1 when its status cannot
// be read. The edit itself compares full stamps (platform/files.h).
int32_t FileTime(const char *file_name);
