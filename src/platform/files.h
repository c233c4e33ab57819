// Files as whole things: delete, rename, status and the safe creation of
// work files. The external edit needs these beside the text streams; the
// status carries the modification time at the host's full resolution and the
// size, so that an edit saved within the same second still shows.
#pragma once

#include <cstddef>
#include <cstdint>

struct FileStamp {
  int64_t seconds;      // modification time, whole seconds
  int64_t nanoseconds;  // and the part of a second
  int64_t size;         // size in bytes as stored
};

// 0 with the stamp filled, -1 when the status cannot be read.
int FileStatus(const char *path, FileStamp *stamp);
// True when both the time and the size are the same.
bool SameStamp(const FileStamp *a, const FileStamp *b);
// True when the two names reach the same file (the same names, or one file
// under two names); false when either does not exist and the names differ.
bool SameFile(const char *a, const char *b);
// 0 done, -1 failed (the file is then as it was).
int FileDelete(const char *path);
// Replaces `to` atomically when it is a file. 0 done, -1 failed, in which
// case neither name has changed.
int FileRename(const char *from, const char *to);
// Creates a new, empty file in the current directory, the way mkstemp does:
// never an existing one, mode 0600. Its name is `prefix` and six letters or
// digits, with no dot. 0 with the name in `name` (size bytes), -1 when no
// file could be made or the name does not fit.
int FileCreateUnique(char *name, size_t size, const char *prefix);
