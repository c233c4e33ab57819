#include "editing/splice.h"

#include <cstring>

#include "base/messages.h"
#include "base/pool.h"
#include "document/text_format.h"
#include "driver/reserve.h"
#include "platform/files.h"
#include "platform/output.h"
#include "platform/text_stream.h"

SpliceCheck CheckSpliceRange(const char *document_name, int32_t start, int32_t end, const char *copied_out,
                             char *line, char *other) {
  if (start <= 0 || end < start) return SPLICE_BAD_OFFSETS;
  TextStream *document = StreamOpen(document_name, "r");
  if (document == nullptr) return SPLICE_DOCUMENT_UNREADABLE;
  TextStream *copy = StreamOpen(copied_out, "r");
  if (copy == nullptr) {
    StreamClose(document);
    return SPLICE_COPY_UNREADABLE;
  }
  SpliceCheck check = SPLICE_INTACT;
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
  if (StreamFailed(document)) check = SPLICE_DOCUMENT_UNREADABLE;
  else if (!start_found) check = SPLICE_START_NOT_AFTER_MARKER;

  // The text from there must be the text copied out, piece for piece.
  while (check == SPLICE_INTACT) {
    size_t want = StreamReadLine(copy, other, PIECE_LIMIT);
    if (want == 0) break;
    got = StreamReadLine(document, line, PIECE_LIMIT);
    if (got != want || std::memcmp(line, other, got) != 0) check = SPLICE_TEXT_DIFFERS;
    else line_begins = line[got - 1] == '\n';
  }
  if (check == SPLICE_INTACT && StreamFailed(copy)) check = SPLICE_COPY_UNREADABLE;
  if (check == SPLICE_INTACT && StreamTell(document) != end) check = SPLICE_TEXT_DIFFERS;

  // And it must end where the next marker line begins, or at the file's end.
  if (check == SPLICE_INTACT) {
    got = StreamReadLine(document, line, PIECE_LIMIT);
    if (got == 0 && StreamFailed(document)) check = SPLICE_DOCUMENT_UNREADABLE;
    else if (got != 0 && !(line_begins && MarkerOf(line) != NOT_MARKER)) check = SPLICE_END_NOT_AT_MARKER;
  }
  StreamClose(copy);
  StreamClose(document);
  return check;
}

const char *SpliceCheckMessage(SpliceCheck check) {
  switch (check) {
    case SPLICE_INTACT:
      return "";
    case SPLICE_BAD_OFFSETS:
    case SPLICE_DOCUMENT_UNREADABLE:
    case SPLICE_COPY_UNREADABLE:
    case SPLICE_START_NOT_AFTER_MARKER:
    case SPLICE_TEXT_DIFFERS:
    case SPLICE_END_NOT_AT_MARKER:
      break;
  }
  // Each of these means the offsets taken before the edit no longer fit the
  // file under the name; the user's remedy is the same for all of them.
  return MSG_DOCUMENT_CHANGED;
}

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

int SpliceEdit(const EditFiles *files) {
  OutMessage(MSG_CHANGING);
  FileDelete(files->backup_name);
  OutMessage(MSG_MAKING_BACKUP);
  if (FileRename(files->document_name, files->backup_name) != 0) {
    OutMessage(MSG_NO_BACKUP);
    return 0;
  }
  OutMessage(MSG_COPY_FIRST);
  int copied = CopyFileRange(files->document_name, files->backup_name, 0, files->start);
  if (copied == 0) {
    OutMessage(MSG_COPY_EDITED);
    copied = CopyFileRange(files->document_name, files->work_name, 0, -1);
  }
  if (copied == 0) {
    OutMessage(MSG_COPY_REST);
    copied = CopyFileRange(files->document_name, files->backup_name, files->end, -1);
  }
  if (copied == 0) {
    OutMessage(MSG_CHANGED);
    return 1;
  }
  // The rename puts the old document back in one step, over the partial one.
  if (FileRename(files->backup_name, files->document_name) == 0) OutMessage(MSG_COPY_FAILED_RESTORED);
  else OutFormat(MSG_COPY_FAILED_OLD_AT, files->backup_name);
  return 0;
}
