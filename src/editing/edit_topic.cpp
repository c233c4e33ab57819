#include "editing/edit_topic.h"

#include <cstring>

#include "base/messages.h"
#include "base/pool.h"
#include "document/text_format.h"
#include "document/topic_index.h"
#include "document/topic_loading.h"
#include "driver/file_names.h"
#include "driver/reserve.h"
#include "platform/files.h"
#include "platform/lifecycle.h"
#include "platform/output.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/text_stream.h"
#include "settings/settings_store.h"
#include "viewer/screen.h"

// Name buffers hold any document path the document record can hold, with a
// four-byte extension added, so a derived name is never cut short.
static constexpr size_t NAME_SIZE = PATH_SIZE + 8;
// Longest editor command value taken; a longer one refuses the edit.
static constexpr size_t EDITOR_LIMIT = 16384;

static const char WORK_PREFIX[] = "KVE";    // the work file the editor gets
static const char COPIED_PREFIX[] = "KVO";  // the topic as copied out, kept aside

int CopyFileRange(const char *destination, const char *source, int32_t start, int32_t end) {
  ScratchPool *pool = NewPool();
  char *line = PoolAlloc(pool, LINE_BUFFER_SIZE);
  if (line == nullptr) {
    FreePool(pool);
    EndOutOfMemory();
  }
  TextStream *out = StreamOpen(destination, "a");
  if (out == nullptr) {
    OutFormat(MSG_COPY_ERROR, destination);
    FreePool(pool);
    return -1;
  }
  TextStream *in = StreamOpen(source, "r");
  if (in == nullptr) {
    StreamClose(out);
    OutFormat(MSG_COPY_ERROR, source);
    FreePool(pool);
    return -1;
  }

  const char *failed = nullptr;  // the file to name when the copy fails
  // The copy stops only where a line ends exactly at the end offset; running
  // past it would carry text that belongs elsewhere, so that is a failure.
  bool bounded = end != -1;
  bool end_met = !bounded || start == end;
  bool done = bounded && end_met;
  if (StreamSeek(in, start) != 0) failed = source;
  while (failed == nullptr && !done && !StreamAtEnd(in)) {
    size_t got = StreamReadLine(in, line, PIECE_LIMIT);
    if (got == 0) break;
    if (StreamWrite(out, line, got) != 0) failed = destination;
    if (bounded) {
      int32_t position = StreamTell(in);
      end_met = position == end;
      done = position >= end;
    }
  }
  if (failed == nullptr && (StreamFailed(in) || !end_met)) failed = source;
  StreamClose(in);
  if (StreamClose(out) != 0 && failed == nullptr) failed = destination;
  FreePool(pool);
  if (failed != nullptr) {
    OutFormat(MSG_COPY_ERROR, failed);
    return -1;
  }
  return 0;
}

int32_t FileTime(const char *file_name) {
  FileStamp stamp;
  if (FileStatus(file_name, &stamp) != 0) return -1;
  return static_cast<int32_t>(stamp.seconds);
}

int SpliceRangeIntact(const char *document_name, int32_t start, int32_t end, const char *copied_out,
                      char *line, char *other) {
  if (start <= 0 || end < start) return 0;
  TextStream *document = StreamOpen(document_name, "r");
  if (document == nullptr) return 0;
  TextStream *copy = StreamOpen(copied_out, "r");
  if (copy == nullptr) {
    StreamClose(document);
    return 0;
  }
  int intact = 0;
  bool line_begins = true;  // the next piece starts a line
  bool line_is_marker = false;
  bool start_found = false;
  size_t got;

  // The start offset must be where the line after a marker line begins.
  while ((got = StreamReadLine(document, line, PIECE_LIMIT)) > 0) {
    if (line_begins) line_is_marker = MarkerOf(line) != NOT_MARKER;
    line_begins = line[got - 1] == '\n';
    int32_t position = StreamTell(document);
    if (position >= start) {
      start_found = position == start && line_begins && line_is_marker;
      break;
    }
  }
  if (!start_found) goto done;

  // The text from there must be the text copied out, piece for piece.
  for (;;) {
    size_t want = StreamReadLine(copy, other, PIECE_LIMIT);
    if (want == 0) break;
    got = StreamReadLine(document, line, PIECE_LIMIT);
    if (got != want || std::memcmp(line, other, got) != 0) goto done;
    line_begins = line[got - 1] == '\n';
  }
  if (StreamFailed(copy) || StreamTell(document) != end) goto done;

  // And it must end where the next marker line begins, or at the file's end.
  got = StreamReadLine(document, line, PIECE_LIMIT);
  if (got == 0) intact = StreamFailed(document) ? 0 : 1;
  else intact = (line_begins && MarkerOf(line) != NOT_MARKER) ? 1 : 0;

done:
  StreamClose(copy);
  StreamClose(document);
  return intact;
}

// The editor command: the "Editor" setting, else the host's conventional
// editor variables, else the built-in default.
static const char *EditorProgram() {
  Setting *setting = FindSetting("Editor");
  if (setting != nullptr) return setting->value;
  const char *editor = EnvironmentValue("VISUAL");
  if (editor == nullptr) editor = EnvironmentValue("EDITOR");
  return editor != nullptr ? editor : "Vz";
}

[[noreturn]] static void WorkFileFailure(ScratchPool *pool, const char *work_name, const char *copied_name) {
  if (work_name[0] != '\0') FileDelete(work_name);
  if (copied_name[0] != '\0') FileDelete(copied_name);
  OutMessage(MSG_WORK_FILE_ERROR);
  FreePool(pool);
  ExitProgram(1);
}

// Rewrites the document from the text before the topic, the edited work file
// and the text after it. The old document stays whole under the backup name
// throughout, and goes back under its own name when a copy fails. 1 when the
// document was rewritten; 0 when it was left as it was, after a message.
static int Splice(const char *document_name, const char *backup_name, const char *work_name,
                  int32_t start, int32_t end) {
  OutMessage(MSG_CHANGING);
  FileDelete(backup_name);
  OutMessage(MSG_MAKING_BACKUP);
  if (FileRename(document_name, backup_name) != 0) {
    OutMessage(MSG_NO_BACKUP);
    return 0;
  }
  OutMessage(MSG_COPY_FIRST);
  int copied = CopyFileRange(document_name, backup_name, 0, start);
  if (copied == 0) {
    OutMessage(MSG_COPY_EDITED);
    copied = CopyFileRange(document_name, work_name, 0, -1);
  }
  if (copied == 0) {
    OutMessage(MSG_COPY_REST);
    copied = CopyFileRange(document_name, backup_name, end, -1);
  }
  if (copied == 0) {
    OutMessage(MSG_CHANGED);
    return 1;
  }
  // The rename puts the old document back in one step, over the partial one.
  if (FileRename(backup_name, document_name) == 0) OutMessage(MSG_COPY_FAILED_RESTORED);
  else OutFormat(MSG_COPY_FAILED_OLD_AT, backup_name);
  return 0;
}

Document *EditTopic(Document *document, const char *topic_name) {
  const char *editor = EditorProgram();
  size_t editor_length = std::strlen(editor);
  if (editor_length > EDITOR_LIMIT) return document;

  ScratchPool *pool = NewPool();
  char *command = PoolAlloc(pool, static_cast<uint16_t>(editor_length + 1 + NAME_SIZE));
  char *work_name = PoolAlloc(pool, NAME_SIZE);
  char *copied_name = PoolAlloc(pool, NAME_SIZE);
  char *document_name = PoolAlloc(pool, NAME_SIZE);
  char *backup_name = PoolAlloc(pool, NAME_SIZE);
  char *work_backup_name = PoolAlloc(pool, NAME_SIZE);
  char *index_name = PoolAlloc(pool, NAME_SIZE);
  char *line = PoolAlloc(pool, LINE_BUFFER_SIZE);
  char *other = PoolAlloc(pool, LINE_BUFFER_SIZE);
  if (command == nullptr || work_name == nullptr || copied_name == nullptr || document_name == nullptr ||
      backup_name == nullptr || work_backup_name == nullptr || index_name == nullptr || line == nullptr ||
      other == nullptr) {
    FreePool(pool);
    return document;
  }

  std::strncpy(document_name, document->path, NAME_SIZE - 1);
  document_name[NAME_SIZE - 1] = '\0';
  backup_name[0] = work_backup_name[0] = index_name[0] = '\0';
  work_name[0] = copied_name[0] = '\0';
  DeriveFileName(backup_name, NAME_SIZE, ".BAK", document_name);
  DeriveFileName(index_name, NAME_SIZE, ".IDX", document_name);
  // A document named like its own backup or index file (MANUAL.BAK,
  // MANUAL.IDX) would be deleted by the splice as the old backup, or after it
  // as the old index: no edit is begun on it.
  if (SameFile(document_name, backup_name) || SameFile(document_name, index_name)) {
    OutMessage(MSG_NAME_IS_DOCUMENT);
    FreePool(pool);
    return document;
  }
  if (FileCreateUnique(work_name, NAME_SIZE, WORK_PREFIX) != 0) WorkFileFailure(pool, work_name, copied_name);
  DeriveFileName(work_backup_name, NAME_SIZE, ".BAK", work_name);
  if (FileCreateUnique(copied_name, NAME_SIZE, COPIED_PREFIX) != 0) WorkFileFailure(pool, work_name, copied_name);

  int32_t start = SerchIndex(&document->index, topic_name);
  int32_t end = WriteTopicFileRaw(document->file, start, work_name);
  if (end == -1) WorkFileFailure(pool, work_name, copied_name);
  // A second copy of the same text, left alone by the editor: the splice
  // compares the document with it before it trusts the two offsets.
  if (WriteTopicFileRaw(document->file, start, copied_name) != end) WorkFileFailure(pool, work_name, copied_name);
  CloseDocument(document);

  std::memcpy(command, editor, editor_length);
  command[editor_length] = ' ';
  std::strcpy(command + editor_length + 1, work_name);
  ResetScreen();

  FileStamp before;
  if (FileStatus(work_name, &before) != 0) WorkFileFailure(pool, work_name, copied_name);
  OutMessage(MSG_HISTORY_LOST);
  int status = RunCommand(command);
  FileStamp after;
  bool changed = FileStatus(work_name, &after) == 0 && !SameStamp(&before, &after);

  bool keep_work = false;   // the work file holds an edit that is not in the document
  bool index_gone = false;  // the old index file was deleted and must be renewed
  if (!changed) {
    OutMessage(MSG_NOT_EDITED);
  } else if (status != 0) {
    // An editor that failed or was killed may have left half a text behind:
    // it is not spliced, but it is not thrown away either.
    OutMessage(MSG_NOT_EDITED);
    OutMessage(MSG_EDITOR_FAILED);
    keep_work = true;
  } else if (!SpliceRangeIntact(document_name, start, end, copied_name, line, other)) {
    OutMessage(MSG_DOCUMENT_CHANGED);
    keep_work = true;
  } else {
    // From the rename to the last copy the document's name holds a partial
    // text; a signal from outside waits until the splice is over or undone.
    TermHoldSignals();
    if (Splice(document_name, backup_name, work_name, start, end) == 0) {
      keep_work = true;
    } else {
      // Only a document that was rewritten makes its old index file wrong.
      index_gone = FileDelete(index_name) == 0;
    }
    TermReleaseSignals();
  }
  FileDelete(copied_name);

  if (keep_work) {
    OutFormat(MSG_WORK_KEPT, work_name);
  } else {
    OutMessage(MSG_DELETING_WORK);
    FileDelete(work_name);
  }
  OutMessage(MSG_DELETING_WORK_BACKUP);
  FileDelete(work_backup_name);

  OutMessage(MSG_REOPENING);
  Document *reopened = OpenDocument(document_name, index_name);
  if (reopened == nullptr) {
    FreePool(pool);
    ExitProgram(1);
  }
  if (index_gone) {
    OutMessage(MSG_NEW_INDEX);
    SaveIndexFile(reopened, index_name);
  }
  OutMessage("\n");
  FreePool(pool);
  return reopened;
}
