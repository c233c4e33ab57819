// Files as whole things: delete, rename, status and the safe creation of
// work files. The external edit needs these beside the text streams; the
// status carries the modification time at the host's full resolution and the
// size, so that an edit saved within the same second still shows.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for any path of the host, its terminator included (PATH_MAX): the
// host refuses a longer one, so the program refuses it first.
constexpr size_t HOST_PATH_SIZE = 4096;

struct FileStamp {
  int64_t seconds;      // modification time, whole seconds
  int64_t nanoseconds;  // and the part of a second
  int64_t size;         // size in bytes as stored
  int64_t device;       // the file itself: another one put in its place
  int64_t inode;        // under the same name has another
};

// 0 with the stamp filled, -1 when the status cannot be read.
int FileStatus(const char *path, FileStamp *stamp);
// True when the first stamp's time is earlier than the second's.
bool OlderStamp(const FileStamp *a, const FileStamp *b);
// True when both the time and the size are the same.
bool SameStamp(const FileStamp *a, const FileStamp *b);
// True when the time, the size and the file itself are the same: nothing
// was written to it, and no other file took its name.
bool SameVersion(const FileStamp *a, const FileStamp *b);
// How long ago the stamp's modification time was, in milliseconds by the
// host's clock (negative for a time ahead of the clock).
int64_t StampAgeMs(const FileStamp *stamp);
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

// The same in the directory given ("" for the current one), left open: the
// handle for FileWrite, or -1 (with `name` empty) when no file could be made.
int FileCreateUniqueIn(char *name, size_t size, const char *directory, const char *prefix);

// What the rewrite of a file must know of it and keep.
struct FileFacts {
  uint32_t mode;   // permission bits, set-id and sticky bits included
  uint32_t owner;
  uint32_t group;
  uint64_t links;  // names the file has
  bool symlink;    // the name itself is a symbolic link (the rest is of its target)
  bool directory;
};
// 0 with the facts of the file the name reaches, -1 when it reaches none.
int FileFactsOf(const char *path, FileFacts *facts);
// The path with every symbolic link resolved, in `target` (size bytes). 0
// done, -1 when it cannot be resolved or does not fit.
int FileResolve(const char *path, char *target, size_t size);
// Gives the file the name `to` as well; 0 done, -1 failed (`to` exists, the
// file system has no hard links, or the names are on different ones).
int FileLink(const char *from, const char *to);

// What tells one file and its text at one moment: the device and inode,
// the size and the modification time. The change time is left out on
// purpose: a second name given to the file (the backup's link) changes it,
// and nothing of the text.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  int64_t size;
  int64_t seconds;
  int64_t nanoseconds;
};
// 0 with the identity of the open file, or of the file the name reaches
// (a symbolic link followed); -1 when its status cannot be read.
int FileIdentityOfHandle(int handle, FileIdentity *identity);
int FileIdentityOfName(const char *path, FileIdentity *identity);
// The same file: device and inode.
bool SameFileIdentity(const FileIdentity *a, const FileIdentity *b);
// The same file with the same size and modification time.
bool SameIdentity(const FileIdentity *a, const FileIdentity *b);

enum FileLockResult {
  FILE_LOCK_TAKEN,   // the handle is open and holds the lock
  FILE_LOCK_NONE,    // the handle is open, but the file system takes no such lock
  FILE_LOCK_BUSY,    // another open of the file holds it
  FILE_LOCK_FAILED,  // the file cannot be opened
};
// Opens the file the name reaches for reading and takes an exclusive
// advisory lock on it without waiting (flock: bound to this open, and let go
// by the host when the handle is closed or the process ends in any way, a
// SIGKILL included, so a crash never leaves a file locked). The handle in
// `handle` when taken or when the file system has no such locks (some
// network file systems take none on a file opened only to read), -1
// otherwise.
FileLockResult FileOpenLocked(const char *path, int *handle);

// Why a file the program made itself is not taken back.
enum OwnFileCheck {
  OWN_FILE_TAKEN,
  OWN_FILE_LINK,         // the name holds a symbolic link
  OWN_FILE_NOT_REGULAR,  // a FIFO, a device, a socket or a directory
  OWN_FILE_NOT_OWNED,    // a file of another user
  OWN_FILE_UNREADABLE,   // missing, or it cannot be opened
};
// Opens to read a file the program made and handed to another program,
// trusting nothing the name may have become since: a symbolic link is not
// followed, a FIFO or a device is never waited on, and only a regular file
// that the user owns is taken. The handle, or -1 with the reason in `check`.
int FileOpenOwnRegular(const char *path, OwnFileCheck *check);

// The one rule for following a symbolic link that others may have planted:
// it is followed only when it is the user's own or belongs to the owner of
// the directory that holds it (whoever may put names there, only those two
// could have meant it). `link_owner` is the link's own owner (lstat).
bool LinkMayBeFollowed(const char *path, uint32_t link_owner);

// Why a file was not opened for reading.
enum ReadRefusal : uint8_t {
  READ_OPEN_FAILED,   // the host refused the open, or nothing is there (errno tells why)
  READ_NOT_A_FILE,    // a FIFO, a directory, a device, a socket: nothing to read as text
  READ_FOREIGN_LINK,  // a symbolic link that LinkMayBeFollowed refuses
};
// Opens a file to read, safely: the open never waits (a FIFO without a
// writer cannot hold the program), a symbolic link is followed only under
// LinkMayBeFollowed and never one swapped in after the look, and what was
// opened must be a regular file. The handle (close on exec; its reads as
// FileWaitOnReads says), or -1 with the refusal.
int FileOpenReadChecked(const char *path, ReadRefusal *refusal);
// A file opened to read keeps the flag that let its open pass over a device
// or a pipe without waiting: a regular file's reads never wait anyway. A
// file system that still answers "try again" has the flag taken off by this,
// which is true when it was on, so the read can be made again.
bool FileWaitOnReads(int handle);

// Raw access by handle, bytes exactly as stored. -1 on failure for each.
int FileOpenRead(const char *path);
int64_t FileRead(int handle, char *buffer, size_t size);  // 0 at the end
int FileSeek(int handle, int64_t offset);
int FileWrite(int handle, const char *bytes, size_t count);  // all of them, or -1
// Gives the file the mode, and the owner and group where the process may
// (a failure to change the owner is no failure: the file stays the writer's).
int FileKeepFacts(int handle, const FileFacts *facts);
// Puts the file's bytes on the disk, then closes it; -1 when either fails.
int FileSyncClose(int handle);
// Closes without asking (a file being given up).
void FileClose(int handle);
// Puts the names of the directory that holds the path on the disk.
int FileSyncDirectoryOf(const char *path);

// A new file for writing where no name stands yet: never an existing file,
// never through a symbolic link; mode 0666 less the umask. The handle for
// FileWrite, or -1.
int FileCreateNew(const char *path);
// True when something stands under the name (a symbolic link counts as
// itself, whatever it points at or whether that exists).
bool NameTaken(const char *path);
// True when the name reaches a directory.
bool IsDirectory(const char *path);
// Makes the directory (mode 0777 less the umask); 0 done, -1 failed.
int MakeDirectory(const char *path);
// A directory to create files in, opened once, so that every name made in it
// is made in that directory even when a name on its path is swapped
// meanwhile. The path is taken as FileOpenReadChecked takes a file: its last
// name may be a link only under LinkMayBeFollowed. The handle, or -1 with
// `refusal` (READ_NOT_A_FILE: not a directory).
int DirectoryOpen(const char *path, ReadRefusal *refusal);
// A new file in the directory for writing, never through a link and never an
// existing file: mode 0666 less the umask. With `replace`, a file already
// under the name (never a directory) is deleted first. The handle, or -1.
int FileCreateAt(int directory, const char *name, bool replace);
// 0 with the identity of what stands under the name in the directory (a
// link as itself: it is what a replacement deletes), -1 when nothing does.
int FileIdentityAt(int directory, const char *name, FileIdentity *identity);

// Replaces the contents of an existing file (its mode and owner stay) with
// exactly these bytes. 0 done; -1 when it cannot be opened, or a write or
// the close fails.
int FileWriteAll(const char *path, const char *bytes, size_t size);

// What FileOpenPrivate found under the name.
enum PrivateFile {
  PRIVATE_OPEN,        // opened: a regular file of the user's that no one else may write
  PRIVATE_MISSING,     // nothing is there
  PRIVATE_UNREADABLE,  // something is there that cannot be read as a file
  PRIVATE_FOREIGN,     // another user's (root's included)
  PRIVATE_SHARED,      // the user's, but its group or every user may write it
};
// Opens for reading a file that only the user can have written (the
// program's own state, kept between runs): the handle, or -1 with the
// reason in `found`. Unlike FileOpenOwnRegular, a missing file is told
// apart, and a file others may write is refused too. A symbolic link is
// not followed, and the open never waits.
int FileOpenPrivate(const char *path, PrivateFile *found);
// What stands under a directory's name, judged as FileOpenPrivate judges a
// file (PRIVATE_OPEN: a directory of the user's that no one else may write;
// PRIVATE_UNREADABLE: something other than a directory). A link is not followed.
PrivateFile DirectoryPrivate(const char *path);
// Makes the directory and every missing one above it, each for the user
// alone (mode 0700). 0 when the directory is there afterwards, -1 otherwise.
int MakePrivateDirectories(const char *path);
