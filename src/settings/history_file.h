// The input line's histories kept between runs, in the state file "history"
// (state_files.h). The file is text, one text a line, oldest first, each
// line the history's name, one blank and the text as typed (Shift-JIS),
// control bytes and "%" written as "%" and two hexadecimal digits:
//   kovex history 1
//   search needle
//   goto main
//   filter ref
// A line of another name is passed over, for what a later version adds.
#pragma once

#include <cstddef>

#include "settings/state_files.h"

// Each text of the file in order, as its history's name and the text.
typedef void (*HistoryTaker)(void *context, const char *name, const char *text);
// False when the bytes are not a history file: nothing is taken then.
bool ParseHistoryFile(const char *bytes, size_t size, HistoryTaker take, void *context);

// The file's bytes, made a text at a time (heap block, zero-terminated).
struct HistoryFileBytes {
  char *bytes;
  size_t size;
  size_t room;
  bool failed;  // memory ran out: the bytes are not to be written
};
void StartHistoryFile(HistoryFileBytes *file);
void AddHistoryText(HistoryFileBytes *file, const char *name, const char *text);
void FreeHistoryFile(HistoryFileBytes *file);

// The file as it stands, when it and its directory are the user's alone:
// STATE_READ with the texts taken, otherwise why it was passed over (the
// bytes then not looked at). `broken` is set for a file that is not a
// history file.
StateRead LoadHistoryFile(HistoryTaker take, void *context, bool *broken);
// Writes the bytes over the file, beside it and renamed: 0 done, -1 not.
// Never over a file or in a directory that is not the user's alone.
int SaveHistoryFile(const HistoryFileBytes *file);
