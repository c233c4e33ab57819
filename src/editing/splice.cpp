// The splice. Before anything is written the document is read again and
// compared piece by piece with the topic as it was copied out, so an edit
// never lands on a document that changed meanwhile; the new text is written
// beside the document and renamed over it, the old one kept under the backup
// name, so that a crash at any point leaves one whole text under each name.
#include "editing/splice.h"

#include <cstdint>
#include <cstring>

#include "base/messages.h"
#include "base/pool.h"
#include "document/text_format.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "platform/text_stream.h"

// The same piece: the same bytes, and a line feed after both or neither.
static bool SamePiece(const LineRead &a, const LineRead &b) {
  return a.length == b.length && a.line_end == b.line_end && std::memcmp(a.text, b.text, a.length) == 0;
}

SpliceCheck CheckSpliceStreams(TextStream *document, TextStream *copy, int64_t start, int64_t end, char *line,
                               char *other) {
  if (start <= 0 || end < start) return SPLICE_BAD_OFFSETS;
  bool line_begins = true;  // the next piece starts a line
  bool line_is_marker = false;
  bool start_found = false;
  // Pieces are copied into the buffers (never given in place), so each is
  // zero-terminated for the marker test.
  LineRead got{};

  // The start offset must be where the line after a marker line begins.
  while ((got = StreamNextLine(document, line, PIECE_LIMIT, false)).status == READ_OK) {
    if (line_begins) line_is_marker = MarkerOf(line) != NOT_MARKER;
    line_begins = got.line_end;
    int64_t position = StreamTell(document);
    if (position >= start) {
      start_found = position == start && line_begins && line_is_marker;
      break;
    }
  }
  if (got.status == READ_ERROR) return SPLICE_DOCUMENT_UNREADABLE;
  if (!start_found) return SPLICE_START_NOT_AFTER_MARKER;

  // The text from there must be the text copied out, piece for piece. A
  // read that fails on either side says nothing about the text, so it is
  // told as the file that could not be read.
  for (;;) {
    LineRead want = StreamNextLine(copy, other, PIECE_LIMIT, false);
    if (want.status == READ_ERROR) return SPLICE_COPY_UNREADABLE;
    if (want.status == READ_END) break;
    got = StreamNextLine(document, line, PIECE_LIMIT, false);
    if (got.status == READ_ERROR) return SPLICE_DOCUMENT_UNREADABLE;
    if (got.status == READ_END || !SamePiece(got, want)) return SPLICE_TEXT_DIFFERS;
    line_begins = got.line_end;
  }
  if (StreamTell(document) != end) return SPLICE_TEXT_DIFFERS;

  // And it must end where the next marker line begins, or at the file's end.
  got = StreamNextLine(document, line, PIECE_LIMIT, false);
  if (got.status == READ_ERROR) return SPLICE_DOCUMENT_UNREADABLE;
  if (got.status == READ_OK && !(line_begins && MarkerOf(line) != NOT_MARKER)) return SPLICE_END_NOT_AT_MARKER;
  return SPLICE_INTACT;
}

SpliceCheck CheckSpliceRange(const char *document_name, int64_t start, int64_t end, const char *copied_out,
                             char *line, char *other) {
  if (start <= 0 || end < start) return SPLICE_BAD_OFFSETS;
  TextStream *document = StreamOpen(document_name, "r");
  if (document == nullptr) return SPLICE_DOCUMENT_UNREADABLE;
  TextStream *copy = StreamOpen(copied_out, "r");
  if (copy == nullptr) {
    StreamClose(document);
    return SPLICE_COPY_UNREADABLE;
  }
  SpliceCheck check = CheckSpliceStreams(document, copy, start, end, line, other);
  StreamClose(copy);
  StreamClose(document);
  return check;
}

const char *SpliceCheckMessage(SpliceCheck check) {
  switch (check) {
    case SPLICE_INTACT:
      return "";
    case SPLICE_DOCUMENT_UNREADABLE:
      return MSG_DOCUMENT_UNREADABLE;
    case SPLICE_COPY_UNREADABLE:
      return MSG_COPY_UNREADABLE;
    case SPLICE_BAD_OFFSETS:
    case SPLICE_START_NOT_AFTER_MARKER:
    case SPLICE_TEXT_DIFFERS:
    case SPLICE_END_NOT_AT_MARKER:
    case SPLICE_REPLACED:
      break;
    case SPLICE_READ_ONLY:
      return MSG_READ_ONLY;
    case SPLICE_HARD_LINKED:
      return MSG_HARD_LINKED;
    case SPLICE_EDIT_UNDER_WAY:
      return MSG_EDIT_UNDER_WAY;
  }
  // Each of these means the file under the name is no longer the one the
  // edit was taken from, or its offsets no longer fit it; the user's remedy
  // is the same for all of them.
  return MSG_DOCUMENT_CHANGED;
}

ReadResult CopyFileRange(const char *destination, const char *source, int64_t start, int64_t end) {
  ScratchPool *pool = NewPool();
  char *line = PoolAlloc(pool, LINE_BUFFER_SIZE);
  if (line == nullptr) {
    FreePool(pool);
    return READ_NO_MEMORY;
  }
  TextStream *out = StreamOpen(destination, "a");
  if (out == nullptr) {
    OutFormatHost(MSG_COPY_ERROR, destination);
    FreePool(pool);
    return READ_ERROR;
  }
  TextStream *in = StreamOpen(source, "r");
  if (in == nullptr) {
    StreamClose(out);
    OutFormatHost(MSG_COPY_ERROR, source);
    FreePool(pool);
    return READ_ERROR;
  }

  const char *failed = nullptr;  // the file to name when the copy fails
  // The copy stops only where a line ends exactly at the end offset; running
  // past it would carry text that belongs elsewhere, so that is a failure.
  bool bounded = end != -1;
  bool end_met = !bounded || start == end;
  bool done = bounded && end_met;
  if (StreamSeek(in, start) != 0) failed = source;
  while (failed == nullptr && !done) {
    LineRead got = StreamNextLine(in, line, PIECE_LIMIT, true);
    if (got.status == READ_ERROR) failed = source;
    if (got.status != READ_OK) break;
    if (StreamWrite(out, got.text, got.length) != 0 || (got.line_end && StreamWrite(out, "\n", 1) != 0))
      failed = destination;
    if (bounded) {
      int64_t position = StreamTell(in);
      end_met = position == end;
      done = position >= end;
    }
  }
  if (failed == nullptr && !end_met) failed = source;
  StreamClose(in);
  if (StreamClose(out) != 0 && failed == nullptr) failed = destination;
  FreePool(pool);
  if (failed != nullptr) {
    OutFormatHost(MSG_COPY_ERROR, failed);
    return READ_ERROR;
  }
  return READ_OK;
}

SpliceCheck CheckDocumentFile(const char *document_name, const char *backup_name) {
  FileFacts facts;
  if (FileFactsOf(document_name, &facts) != 0 || facts.directory) return SPLICE_DOCUMENT_UNREADABLE;
  if (facts.links > 1 && !(facts.links == 2 && SameFile(document_name, backup_name))) return SPLICE_HARD_LINKED;
  if ((facts.mode & 0200) == 0) return SPLICE_READ_ONLY;
  return SPLICE_INTACT;
}

// How often the name may turn out to hold another file than the one just
// locked (another edit renamed its new text over it meanwhile) before the
// splice gives up: each time, the next open finds the newer file.
static constexpr int HOLD_TRIES = 8;

SpliceCheck HoldDocument(const char *document_name, DocumentHold *hold) {
  hold->handle = -1;
  for (int tried = 0; tried < HOLD_TRIES; ++tried) {
    int handle;
    FileLockResult locked = FileOpenLocked(document_name, &handle);
    if (locked == FILE_LOCK_BUSY) return SPLICE_EDIT_UNDER_WAY;
    if (locked == FILE_LOCK_FAILED) return SPLICE_DOCUMENT_UNREADABLE;
    // Where the file system takes no lock, the comparisons before the
    // renames are all the guard there is; the edit is not refused for it.
    FileIdentity named;
    if (FileIdentityOfHandle(handle, &hold->identity) != 0 || FileIdentityOfName(document_name, &named) != 0) {
      FileClose(handle);
      return SPLICE_DOCUMENT_UNREADABLE;
    }
    // A lock on a file that left the name between the open and the lock
    // guards nothing: the edit that renamed its text over it has let go.
    if (SameFileIdentity(&hold->identity, &named)) {
      hold->handle = handle;
      return SPLICE_INTACT;
    }
    FileClose(handle);
  }
  return SPLICE_REPLACED;
}

void ReleaseDocument(DocumentHold *hold) {
  if (hold->handle >= 0) FileClose(hold->handle);
  hold->handle = -1;
}

FitResult FitEditedText(EditedText *text, bool crlf) {
  size_t lines = 0;
  for (size_t i = 0; i < text->length; ++i) {
    if (text->bytes[i] == '\x1A') return FIT_END_OF_FILE_BYTE;
    if (text->bytes[i] == '\n') ++lines;
  }
  // At most one more byte per line end, and one line end more.
  size_t room = text->length + (crlf ? lines + 2 : 1);
  char *fitted = static_cast<char *>(HeapAlloc(room));
  if (fitted == nullptr) return FIT_NO_MEMORY;
  size_t length = 0;
  for (size_t i = 0; i < text->length; ++i) {
    char byte = text->bytes[i];
    if (byte == '\r' && i + 1 < text->length && text->bytes[i + 1] == '\n') continue;
    if (byte == '\n' && crlf) fitted[length++] = '\r';
    fitted[length++] = byte;
  }
  if (length > 0 && fitted[length - 1] != '\n') {
    if (crlf) fitted[length++] = '\r';
    fitted[length++] = '\n';
  }
  HeapFree(text->bytes);
  text->bytes = fitted;
  text->length = length;
  return FIT_DONE;
}

// Room for a raw copy: large enough that a document of hundreds of
// megabytes is copied in few calls, small enough for a scratch pool.
static constexpr uint16_t COPY_BUFFER_SIZE = 32768;

// The rewrite's own files and buffers.
struct Rewrite {
  ScratchPool *pool;
  char *target;      // the file replaced: the document, or what its link points at
  char *kept_name;   // the old text, to become the backup
  char *fresh_name;  // the new text, to become the document
  char *buffer;
  FileFacts facts;   // of the target
  const DocumentHold *hold;
  int source;        // the target, read
  int fresh;         // the new text, written
};

// The directory part of a path, separator included ("" for none), into
// `directory` of EDIT_NAME_SIZE bytes.
static void DirectoryOf(char *directory, const char *path) {
  const char *slash = std::strrchr(path, '/');
  size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
  std::memcpy(directory, path, length);
  directory[length] = '\0';
}

// Appends the source's bytes from `start` up to `end` (-1: to its end) to
// the handle. 0, or -1 when a read or a write fails, or the source ends
// before `end`.
static int CopyRaw(Rewrite *rewrite, int destination, int64_t start, int64_t end) {
  if (FileSeek(rewrite->source, start) != 0) return -1;
  int64_t left = end < 0 ? INT64_MAX : end - start;
  while (left > 0) {
    size_t want = left < COPY_BUFFER_SIZE ? static_cast<size_t>(left) : COPY_BUFFER_SIZE;
    int64_t got = FileRead(rewrite->source, rewrite->buffer, want);
    if (got < 0) return -1;
    if (got == 0) return end < 0 ? 0 : -1;
    if (FileWrite(destination, rewrite->buffer, static_cast<size_t>(got)) != 0) return -1;
    left -= got;
  }
  return 0;
}

// True when the document's first line ends with CR LF, or it has no line end
// at all; false for a document of LF lines.
static bool UsesCrLf(Rewrite *rewrite) {
  if (FileSeek(rewrite->source, 0) != 0) return true;
  char previous = '\0';
  int64_t got;
  while ((got = FileRead(rewrite->source, rewrite->buffer, COPY_BUFFER_SIZE)) > 0) {
    for (int64_t i = 0; i < got; ++i) {
      if (rewrite->buffer[i] == '\n') return previous == '\r';
      previous = rewrite->buffer[i];
    }
  }
  return true;
}

// The old text under a new name beside the backup name, for the rename that
// makes it the backup. A second name of the same file costs nothing; where
// that cannot be had (the link's target elsewhere, a file system without
// hard links) it is a copy with the document's mode, synced. 0 or -1.
static int KeepOldText(Rewrite *rewrite, const EditFiles *files) {
  char *directory = rewrite->buffer;  // free until the copy
  DirectoryOf(directory, files->backup_name);
  int kept = FileCreateUniqueIn(rewrite->kept_name, EDIT_NAME_SIZE, directory, "KVB");
  if (kept < 0) return -1;
  if (!rewrite->facts.symlink) {
    FileClose(kept);
    FileDelete(rewrite->kept_name);
    if (FileLink(rewrite->target, rewrite->kept_name) == 0) return 0;
    kept = FileCreateUniqueIn(rewrite->kept_name, EDIT_NAME_SIZE, directory, "KVB");
    if (kept < 0) return -1;
  }
  if (CopyRaw(rewrite, kept, 0, -1) != 0 || FileKeepFacts(kept, &rewrite->facts) != 0) {
    FileClose(kept);
    return -1;
  }
  return FileSyncClose(kept);
}

// Writes the new text beside the target: the text before the topic, the
// edited text fitted to the document's line ends, and the text after it,
// with the progress messages. 0; -1 after the message that names the file a
// copy failed on; 1 when the edited text is refused, after its message.
static int WriteNewText(Rewrite *rewrite, const EditFiles *files) {
  char *directory = rewrite->buffer;
  DirectoryOf(directory, rewrite->target);
  rewrite->fresh = FileCreateUniqueIn(rewrite->fresh_name, EDIT_NAME_SIZE, directory, "KVN");
  OutMessage(MSG_COPY_FIRST);
  bool crlf = UsesCrLf(rewrite);
  if (rewrite->fresh < 0 || CopyRaw(rewrite, rewrite->fresh, 0, files->start) != 0) {
    OutFormatHost(MSG_COPY_ERROR, files->document_name);
    return -1;
  }
  OutMessage(MSG_COPY_EDITED);
  EditedText text;
  if (ReadEditedText(files->text_name, &text) != 0) return -1;
  FitResult fit = FitEditedText(&text, crlf);
  int written = fit == FIT_DONE ? FileWrite(rewrite->fresh, text.bytes, text.length) : -1;
  FreeEditedText(&text);
  if (fit == FIT_END_OF_FILE_BYTE) {
    OutMessage(MSG_EDITED_HAS_EOF);
    return 1;
  }
  if (fit == FIT_NO_MEMORY) OutMessage(MSG_NO_MEMORY);
  if (written != 0) {
    OutFormatHost(MSG_COPY_ERROR, files->document_name);
    return -1;
  }
  OutMessage(MSG_COPY_REST);
  int copied = CopyRaw(rewrite, rewrite->fresh, files->end, -1);
  if (copied == 0) copied = FileKeepFacts(rewrite->fresh, &rewrite->facts);
  // Every byte is on the disk before the name can reach the file.
  int closed = FileSyncClose(rewrite->fresh);
  rewrite->fresh = -1;
  if (copied != 0 || closed != 0) {
    OutFormatHost(MSG_COPY_ERROR, files->document_name);
    return -1;
  }
  return 0;
}

// Finds the file to replace and opens it; -1 when it cannot be read, or
// when a directory stands under the backup name, which no rename replaces.
static int OpenTarget(Rewrite *rewrite, const EditFiles *files) {
  FileFacts backup;
  if (FileFactsOf(files->backup_name, &backup) == 0 && backup.directory) return -1;
  if (FileFactsOf(files->document_name, &rewrite->facts) != 0) return -1;
  if (!rewrite->facts.symlink) std::strcpy(rewrite->target, files->document_name);
  else if (FileResolve(files->document_name, rewrite->target, EDIT_NAME_SIZE) != 0) return -1;
  rewrite->source = FileOpenRead(rewrite->target);
  return rewrite->source < 0 ? -1 : 0;
}

// True when the target is still the file that was held and checked, as it
// was then. Asked just before each rename: a program that takes no lock and
// saved in the meantime (in place, or by a rename of its own) would
// otherwise lose its save to the splice.
static bool TargetAsHeld(const Rewrite *rewrite) {
  FileIdentity now;
  return FileIdentityOfName(rewrite->target, &now) == 0 && SameIdentity(&now, &rewrite->hold->identity);
}

// The same of the file the new text is copied from.
static bool SourceAsHeld(const Rewrite *rewrite) {
  FileIdentity now;
  return FileIdentityOfHandle(rewrite->source, &now) == 0 && SameIdentity(&now, &rewrite->hold->identity);
}

// Undoes what was made: the document and the backup are as they were.
static void DropRewrite(Rewrite *rewrite) {
  if (rewrite->fresh >= 0) FileClose(rewrite->fresh);
  if (rewrite->source >= 0) FileClose(rewrite->source);
  if (rewrite->fresh_name[0] != '\0') FileDelete(rewrite->fresh_name);
  if (rewrite->kept_name[0] != '\0') FileDelete(rewrite->kept_name);
}

// The text outside the topic is copied as raw bytes; the new text goes into
// a new file beside the document that takes the document's mode and owner
// and is synced before it is renamed over the name: the rename is the one
// moment the name changes from the old text to the new.
RewriteResult SpliceEdit(const EditFiles *files, const DocumentHold *hold) {
  OutMessage(MSG_CHANGING);
  Rewrite rewrite;
  rewrite.pool = NewPool();
  rewrite.target = PoolAlloc(rewrite.pool, EDIT_NAME_SIZE);
  rewrite.kept_name = PoolAlloc(rewrite.pool, EDIT_NAME_SIZE);
  rewrite.fresh_name = PoolAlloc(rewrite.pool, EDIT_NAME_SIZE);
  rewrite.buffer = PoolAlloc(rewrite.pool, COPY_BUFFER_SIZE);
  if (rewrite.target == nullptr || rewrite.kept_name == nullptr || rewrite.fresh_name == nullptr ||
      rewrite.buffer == nullptr) {
    OutMessage(MSG_NO_MEMORY);
    FreePool(rewrite.pool);
    return REWRITE_LEFT;
  }
  rewrite.kept_name[0] = rewrite.fresh_name[0] = '\0';
  rewrite.source = rewrite.fresh = -1;
  rewrite.hold = hold;

  RewriteResult result = REWRITE_LEFT;
  int written;
  OutMessage(MSG_MAKING_BACKUP);
  bool opened = OpenTarget(&rewrite, files) == 0;
  if (opened && !SourceAsHeld(&rewrite)) {
    OutMessage(MSG_DOCUMENT_CHANGED);
  } else if (!opened || KeepOldText(&rewrite, files) != 0) {
    OutMessage(MSG_NO_BACKUP);
  } else if ((written = WriteNewText(&rewrite, files)) != 0) {
    if (written < 0) OutMessage(MSG_COPY_FAILED_RESTORED);
    else result = REWRITE_TEXT_REFUSED;
  } else if (!TargetAsHeld(&rewrite)) {
    OutMessage(MSG_DOCUMENT_CHANGED);
  } else if (FileRename(rewrite.kept_name, files->backup_name) != 0) {
    // The older backup stays as it was, and so does the document.
    OutMessage(MSG_NO_BACKUP);
  } else {
    // A rename between two names of one file does nothing: the backup was
    // the document's second name already, and this one is not needed.
    FileDelete(rewrite.kept_name);
    rewrite.kept_name[0] = '\0';
    FileSyncDirectoryOf(files->backup_name);
    // The backup now holds the text that was checked, which the name still
    // held a moment ago; a save that came since stays under the name.
    if (!TargetAsHeld(&rewrite)) {
      OutMessage(MSG_DOCUMENT_CHANGED);
    } else if (FileRename(rewrite.fresh_name, rewrite.target) != 0) {
      OutFormatHost(MSG_COPY_ERROR, files->document_name);
      OutMessage(MSG_COPY_FAILED_RESTORED);
    } else {
      rewrite.fresh_name[0] = '\0';
      FileSyncDirectoryOf(rewrite.target);
      OutMessage(MSG_CHANGED);
      result = REWRITE_DONE;
    }
  }
  DropRewrite(&rewrite);
  FreePool(rewrite.pool);
  return result;
}
