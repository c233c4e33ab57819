// Whether the open document's file has changed on disk since it was opened:
// one status read of its name, compared with the stamp taken at the open
// (its time, its size and which file it is). A change counts only once the
// file has been still for a moment, so that a file still being written is
// never read half-way.
#pragma once

#include "document/document.h"

// How long a changed file must have been left alone before it is read.
constexpr int FILE_QUIET_MS = 500;

enum FileChange {
  DOCUMENT_FILE_SAME,      // as opened (or its status cannot be read: what is open is all there is)
  DOCUMENT_FILE_CHANGING,  // changed, and written to too lately to be read yet
  DOCUMENT_FILE_CHANGED,   // changed, and still since: to be opened anew
};
FileChange CheckDocumentFile(Document *document);
