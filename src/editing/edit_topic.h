// The external edit: the topic on the screen is copied into a work file, an
// outside editor runs on it, and a changed work file is spliced back into the
// document, which keeps its old text as a ".BAK" backup. The old text is
// complete at every moment under the document's name or its backup name.
#pragma once

#include <cstdint>

#include "document/document.h"

// Closes the document and returns the one opened on the (rewritten) file; the
// same document, untouched, when the edit's buffers cannot be had. The name
// must outlive the document (the caller's copy). Ends the program with
// status 1 when the work file cannot be made or read, or when the document
// cannot be opened again.
Document *EditTopic(Document *document, const char *topic_name);

// Appends the lines of the source from the start offset to the destination,
// up to the line that ends exactly at the end offset (-1: to the source's
// end). 0 when everything was copied and written; -1 after "Error %s" when a
// file cannot be opened, a read, write or close fails, or the end offset is
// not met exactly at the end of a line.
int CopyFileRange(const char *destination, const char *source, int32_t start, int32_t end);

// The file's modification time in whole seconds, -1 when its status cannot
// be read. The edit itself compares full stamps (platform/files.h).
int32_t FileTime(const char *file_name);

// The checks before a splice: the file under the document's name still holds
// at the start offset exactly the text in `copied_out` (the topic as it was
// copied out for the edit), the start offset follows a marker line, and the
// end offset, where that text ends, begins a marker line or is the file's end.
// `line` and `other` are line buffers of LINE_BUFFER_SIZE bytes. 1 when all
// hold, 0 otherwise.
int SpliceRangeIntact(const char *document_name, int32_t start, int32_t end, const char *copied_out,
                      char *line, char *other);
