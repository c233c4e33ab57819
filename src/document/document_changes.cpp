// The file's modification time says how long it has been still. A time
// ahead of the host's clock (a file from another machine's clock) cannot
// say that: such a change counts once two checks in a row found the same
// stamp.
#include "document/document_changes.h"

#include "platform/files.h"

FileChange CheckDocumentFile(Document *document) {
  FileStamp now;
  if (FileStatus(document->path, &now) != 0) return DOCUMENT_FILE_SAME;
  if (!document->file_known) {
    document->file_stamp = now;
    document->file_known = true;
    return DOCUMENT_FILE_SAME;
  }
  if (SameVersion(&now, &document->file_stamp)) return DOCUMENT_FILE_SAME;
  int64_t age = StampAgeMs(&now);
  bool seen_before = document->seen_known && SameVersion(&now, &document->seen_stamp);
  if (age >= FILE_QUIET_MS || (age < 0 && seen_before)) return DOCUMENT_FILE_CHANGED;
  document->seen_stamp = now;
  document->seen_known = true;
  return DOCUMENT_FILE_CHANGING;
}
