// Putting an edited topic back into the document: the checks that the
// document is still what the edit was taken from, and the rewrite.
#pragma once

#include <cstdint>

#include "editing/edit_files.h"
#include "editing/work_file.h"
#include "platform/files.h"
#include "platform/text_stream.h"

// What the check before a splice found; only SPLICE_INTACT lets it go on.
enum SpliceCheck {
  SPLICE_INTACT,
  SPLICE_BAD_OFFSETS,            // the start is not past the file's start, or the end is before it
  SPLICE_DOCUMENT_UNREADABLE,    // the file under the document's name cannot be opened or read
  SPLICE_COPY_UNREADABLE,        // the copy kept aside cannot be opened or read
  SPLICE_START_NOT_AFTER_MARKER, // the start is not where the line after a marker line begins
  SPLICE_TEXT_DIFFERS,           // the text from the start is not the text copied out
  SPLICE_END_NOT_AT_MARKER,      // that text is followed by something other than a marker line or the end
  SPLICE_READ_ONLY,              // the document's mode gives its owner no write permission
  SPLICE_HARD_LINKED,            // the document has other names, which a rewrite would split from it
  SPLICE_EDIT_UNDER_WAY,         // another edit holds the document
  SPLICE_REPLACED,               // the name was given another file while the splice took hold of it
};

// The document as the splice holds it, from its checks through both
// renames: open, under an exclusive lock that every edit takes, and as it
// was when it was taken. An edit that finds the lock taken does not wait
// for it; a program that takes no lock is met by the comparison of the
// name's file with `identity` just before each rename.
struct DocumentHold {
  int handle;             // -1 when nothing is held
  FileIdentity identity;  // of the file locked, when the lock was taken
};
// Takes the hold on the file the document's name reaches. SPLICE_INTACT
// when taken; SPLICE_EDIT_UNDER_WAY when another edit holds the lock;
// SPLICE_DOCUMENT_UNREADABLE when the file cannot be opened; SPLICE_REPLACED
// when the name kept being given other files while the lock was taken. The
// hold is empty unless taken.
SpliceCheck HoldDocument(const char *document_name, DocumentHold *hold);
// Lets the lock go (nothing when the hold is empty).
void ReleaseDocument(DocumentHold *hold);

// The checks of the document file itself: it is there, it may be written
// by its mode bits (not by what the process may do: root may write
// anything), and it has no other names. A new file renamed over the name
// would leave another name with the old text, so such a file is refused;
// the one other name that is allowed is the backup name, which the splice
// gives the old text anyway (a rewrite killed between its renames leaves
// the two names on one file).
SpliceCheck CheckDocumentFile(const char *document_name, const char *backup_name);

// The checks before a splice: the file under the document's name still holds
// at the start offset exactly the text in `copied_out` (the topic as it was
// copied out for the edit), the start offset follows a marker line, and the
// end offset, where that text ends, begins a marker line or is the file's end.
// `line` and `other` are line buffers of LINE_BUFFER_SIZE bytes.
SpliceCheck CheckSpliceRange(const char *document_name, int64_t start, int64_t end, const char *copied_out,
                             char *line, char *other);
// The same checks on the two files open for reading, each at its start
// (the streams stay open). A read that fails on either is told as that file
// being unreadable, never as a text that differs.
SpliceCheck CheckSpliceStreams(TextStream *document, TextStream *copy, int64_t start, int64_t end, char *line,
                               char *other);

// The message that tells the user why a check refused the splice.
const char *SpliceCheckMessage(SpliceCheck check);

// Appends the lines of the source from the start offset to the destination,
// up to the line that ends exactly at the end offset (-1: to the source's
// end). READ_OK when everything was copied and written; READ_ERROR after
// "Error %s" when a file cannot be opened, a read, write or close fails, or
// the end offset is not met exactly at the end of a line; READ_NO_MEMORY,
// with nothing done, when no line buffer could be had.
ReadResult CopyFileRange(const char *destination, const char *source, int64_t start, int64_t end);

// What FitEditedText found.
enum FitResult {
  FIT_DONE,
  FIT_END_OF_FILE_BYTE,  // the text holds a 0x1A, which readers take as the end of the file
  FIT_NO_MEMORY,
};

// Gives the edited text the document's line ends: each line feed, with a
// carriage return before it or not, becomes CR LF (or a lone LF when
// `crlf` is false), and a text that does not end with a line end gets one.
// Any other carriage return stays as it is.
FitResult FitEditedText(EditedText *text, bool crlf);

// Rewrites the document from the text before the topic, the edited work file
// and the text after it, keeping the old text under the backup name.
// The document must be held (HoldDocument, checks done): when the file under
// the name is no longer the one held, as it was then, nothing is renamed.
// The name holds a whole old or a whole new text at every moment, and the
// backup name a whole old one; the text outside the topic keeps its bytes,
// and the file its mode and owner. A symbolic link stays a link: the file it
// points at is replaced, and the backup is made beside the link.
enum RewriteResult {
  REWRITE_DONE,          // the document was rewritten
  REWRITE_LEFT,          // left as it was, after a message
  REWRITE_TEXT_REFUSED,  // left as it was: the edited text holds a byte no document may
                         // (0x1A), which the user can take out of the work file
};
RewriteResult SpliceEdit(const EditFiles *files, const DocumentHold *hold);
