// The edit's work file in UTF-8, for the editors of today's terminals: the
// topic's lines (Shift-JIS or EUC-JP, `document` below; the comments say
// Shift-JIS for both) converted one by one, and the edited text brought
// back so that every byte the user did not change stays as it was. Code page
// 932 gives some characters two or three codes and some bytes no Unicode form
// at all, so a plain round trip would quietly change them: lines the user left
// alone go back as their original bytes, and a changed line keeps the old
// codes of what it still shares with its old form. The edit calls these
// around the editor's run; both work on bytes in memory and touch no file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/encoding.h"

// Bytes grown on the platform heap.
struct WorkBytes {
  char *bytes;    // null until the first byte; released by FreeWorkBytes
  size_t length;  // bytes held
  size_t room;    // bytes allocated
};

void FreeWorkBytes(WorkBytes *buffer);

// The work file's text for the topic's bytes as stored (any mix of CR LF and
// LF ends, the last line with or without one): each line in UTF-8 with a LF
// end. A byte, or a double-byte code, that has no Unicode form shows as
// U+FFFD, which the way back recognises. 0 with the text in `work` (empty on
// entry); -1 when memory ran out or the host cannot convert, `work` empty.
int MakeWorkText(Encoding document, const char *topic, size_t size, WorkBytes *work);

enum WorkOutcome {
  WORK_UNCHANGED,  // the edited text gives back exactly the topic's bytes
  WORK_CHANGED,    // the topic's new bytes (in the document's encoding) are in `sjis`
  WORK_REFUSED,    // a line holds a character the document's encoding has no form for
  WORK_FAILED,     // memory ran out or the host cannot convert
};

// Why an edited text was refused.
struct WorkRefusal {
  int32_t line;        // line of the edited text, from 1
  uint32_t character;  // its code point, or the byte that is no UTF-8
  bool not_utf8;       // `character` is a byte outside any UTF-8 character
};

// Brings the edited work text back to Shift-JIS against the topic it was
// made from (the same bytes MakeWorkText was given). A byte order mark at
// the start, CR LF ends (on every line or on some: DOS lines pasted in) and
// a missing final newline are taken as the editor's habits, not as changes;
// a CR before a LF stays the line's own only where the old line's text
// ended in one. Lines found equal by a line diff
// come back as their original bytes (line end included), as does a new line
// that repeats an old one; in a changed line the beginning and end it shares
// with its old form keep their old codes, U+FFFD there and in between takes
// back the old line's unconvertible bytes in order, and the rest converts
// (the JIS code where a character has twins) and ends with its old line end.
// New lines end with `line_end`. The text ends without a line end only when
// the topic did. With WORK_CHANGED the bytes are in `sjis` (empty on entry);
// with WORK_REFUSED `refusal` says where, and `sjis` stays empty.
WorkOutcome TakeWorkText(Encoding document, const char *topic, size_t topic_size, const char *edited, size_t edited_size,
                         const char *line_end, WorkBytes *sjis, WorkRefusal *refusal);
