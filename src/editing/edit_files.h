// The names and offsets of one edit, shared by its steps. The buffers come
// from the edit's scratch pool and live until the edit is finished.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/document.h"
#include "platform/files.h"

// Name buffers hold any document path the document record can hold, with a
// four-byte extension added, so a derived name is never cut short.
constexpr size_t EDIT_NAME_SIZE = PATH_SIZE + 8;

struct EditFiles {
  char *document_name;     // the document's path, as the user gave it
  char *backup_name;       // where the old text is kept: the name with ".BAK"
  char *index_name;        // the index file renewed after a splice
  char *work_name;         // the work file the editor gets
  char *work_backup_name;  // where an editor may leave a backup of the work file
  char *copied_name;       // the topic as copied out, left alone by the editor
  int64_t start;           // where the topic's text begins in the document
  int64_t end;             // where the text after the topic begins
  FileStamp work_stamp;    // the work file's as it was given to the editor
  char *text_name;         // the text spliced in, in the document's encoding: the work file, or
                           // its converted form when the work file is UTF-8
  bool utf8;               // the work file is in UTF-8
};
