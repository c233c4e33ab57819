// The files the program keeps between runs, in the user's state directory
// ($XDG_STATE_HOME/kovex, or ~/.local/state/kovex): read whole, and only
// when nobody but the user can have written them; written whole, for the
// user alone, beside the old one and renamed over it, so that a reader
// finds the old file or the new one and never a part. Each concern keeps
// one file of its own here under a name of its own ("state" holds the
// places in documents).
#pragma once

#include <cstddef>

enum StateRead {
  STATE_READ,        // the bytes are in `*bytes`
  STATE_ABSENT,      // no file yet, or no state directory can be named
  STATE_UNREADABLE,  // something is there that cannot be read (or is too large to be ours)
  STATE_FOREIGN,     // another user's file: not read
  STATE_SHARED,      // a file others may write: not read
};

// The largest file read: anything larger was not written by the program.
constexpr size_t STATE_FILE_LIMIT = 4 * 1024 * 1024;

// The file's whole contents in a new heap block (zero-terminated, for the
// caller to free with HeapFree) and their size, when STATE_READ.
StateRead ReadStateFile(const char *name, char **bytes, size_t *size);
// Replaces the file with these bytes, making the directory when it is not
// there. 0 done, -1 when any step failed: the old file is then as it was.
int WriteStateFile(const char *name, const char *bytes, size_t size);
// The state directory itself: STATE_READ when it is the user's alone,
// STATE_ABSENT when it is not there yet (or cannot be named), otherwise why
// a file in it is not to be trusted nor written.
StateRead StateDirectoryState();
