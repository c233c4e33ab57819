// Whole-file operations on POSIX calls. A call that a signal interrupts is
// made again (close excepted: Linux frees the descriptor even then), writes
// loop over short counts, and new files are made with O_EXCL, so that a name
// that appears meanwhile is never written through.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/heap.h"

int FileStatus(const char *path, FileStamp *stamp) {
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  stamp->seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  stamp->nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
  stamp->size = static_cast<int64_t>(info.st_size);
  stamp->device = static_cast<int64_t>(info.st_dev);
  stamp->inode = static_cast<int64_t>(info.st_ino);
  return 0;
}

bool SameFile(const char *a, const char *b) {
  // Equal names count as the same file without asking the host, so this is true even when nothing
  // exists there.
  if (std::strcmp(a, b) == 0) return true;
  struct stat first, second;
  if (stat(a, &first) != 0 || stat(b, &second) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool OlderStamp(const FileStamp *a, const FileStamp *b) {
  return a->seconds < b->seconds || (a->seconds == b->seconds && a->nanoseconds < b->nanoseconds);
}

bool SameStamp(const FileStamp *a, const FileStamp *b) {
  return a->seconds == b->seconds && a->nanoseconds == b->nanoseconds && a->size == b->size;
}

bool SameVersion(const FileStamp *a, const FileStamp *b) {
  return SameStamp(a, b) && a->device == b->device && a->inode == b->inode;
}

int64_t StampAgeMs(const FileStamp *stamp) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<int64_t>(now.tv_sec) - stamp->seconds) * 1000 +
         (static_cast<int64_t>(now.tv_nsec) - stamp->nanoseconds) / 1000000;
}

int FileDelete(const char *path) { return unlink(path) == 0 ? 0 : -1; }

int FileRename(const char *from, const char *to) { return rename(from, to) == 0 ? 0 : -1; }

static int CloseRetried(int fd) {
  // Linux frees the descriptor even when close reports EINTR: no retry.
  return close(fd) == 0 ? 0 : -1;
}

int FileCreateUniqueIn(char *name, size_t size, const char *directory, const char *prefix) {
  static const char TEMPLATE_TAIL[] = "XXXXXX";
  size_t directory_length = std::strlen(directory);
  bool separator = directory_length > 0 && directory[directory_length - 1] != '/';
  size_t prefix_length = std::strlen(prefix);
  name[0] = '\0';
  // The tail's size includes its terminator: "/tmp" with prefix "KVE" needs 4 + 1 + 3 + 7 = 15
  // bytes. Checking before the copies keeps them inside `name`.
  if (directory_length + (separator ? 1 : 0) + prefix_length + sizeof TEMPLATE_TAIL > size) return -1;
  char *at = name;
  std::memcpy(at, directory, directory_length);
  at += directory_length;
  if (separator) *at++ = '/';
  std::memcpy(at, prefix, prefix_length);
  std::memcpy(at + prefix_length, TEMPLATE_TAIL, sizeof TEMPLATE_TAIL);
  // mkstemp fills the tail from letters and digits only, so the name keeps
  // no dot and its backup name is simply the name with ".BAK".
  int fd = mkstemp(name);
  // A failed mkstemp can leave the template in the buffer; clearing it keeps a caller from taking
  // that for a file to delete.
  if (fd < 0) name[0] = '\0';
  return fd < 0 ? -1 : fd;
}

int FileCreateUnique(char *name, size_t size, const char *prefix) {
  int fd = FileCreateUniqueIn(name, size, "", prefix);
  if (fd < 0) return -1;
  CloseRetried(fd);
  return 0;
}

int FileFactsOf(const char *path, FileFacts *facts) {
  struct stat own, info;
  // lstat describes the name itself and stat what it leads to, so a link whose target is gone
  // fails here.
  if (lstat(path, &own) != 0 || stat(path, &info) != 0) return -1;
  facts->mode = static_cast<uint32_t>(info.st_mode & 07777);
  facts->owner = static_cast<uint32_t>(info.st_uid);
  facts->group = static_cast<uint32_t>(info.st_gid);
  facts->links = static_cast<uint64_t>(info.st_nlink);
  facts->symlink = S_ISLNK(own.st_mode);
  facts->directory = S_ISDIR(info.st_mode);
  return 0;
}

int FileResolve(const char *path, char *target, size_t size) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved) == nullptr) return -1;
  size_t length = std::strlen(resolved);
  // An equal length is refused too, since the terminator needs a byte; `target` is untouched on
  // failure.
  if (length >= size) return -1;
  std::memcpy(target, resolved, length + 1);
  return 0;
}

int FileLink(const char *from, const char *to) { return link(from, to) == 0 ? 0 : -1; }

// The directory part of a path ("." when it has none), into `directory`;
// false when it does not fit.
static bool DirectoryPart(const char *path, char *directory, size_t size) {
  const char *slash = std::strrchr(path, '/');
  size_t length = slash == nullptr ? 0 : slash == path ? 1 : static_cast<size_t>(slash - path);
  if (length + 2 > size) return false;
  if (length == 0) directory[length++] = '.';
  else std::memcpy(directory, path, length);
  directory[length] = '\0';
  return true;
}

bool LinkMayBeFollowed(const char *path, uint32_t link_owner) {
  if (link_owner == static_cast<uint32_t>(geteuid())) return true;
  char directory[PATH_MAX];
  struct stat place;
  if (!DirectoryPart(path, directory, sizeof directory) || stat(directory, &place) != 0) return false;
  return link_owner == static_cast<uint32_t>(place.st_uid);
}

// The open of a name that was looked at with lstat (`named`): a link only
// under the rule, and nothing but what was looked at. -1 with the refusal.
static int OpenLookedAt(const char *path, const struct stat *named, int flags, ReadRefusal *refusal) {
  int follow = O_NOFOLLOW;
  if (S_ISLNK(named->st_mode)) {
    if (!LinkMayBeFollowed(path, static_cast<uint32_t>(named->st_uid))) {
      *refusal = READ_FOREIGN_LINK;
      errno = EACCES;
      return -1;
    }
    follow = 0;
  }
  int fd;
  do fd = open(path, flags | follow | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ELOOP: a link stands where there was none when it was looked at.
    *refusal = errno == ELOOP ? READ_FOREIGN_LINK : READ_OPEN_FAILED;
    return -1;
  }
  if (follow == 0) {
    // The link opened must be the one looked at: one swapped in between is
    // another's, and its target unknown.
    struct stat again;
    if (lstat(path, &again) != 0 || again.st_ino != named->st_ino || again.st_dev != named->st_dev) {
      CloseRetried(fd);
      *refusal = READ_FOREIGN_LINK;
      errno = EACCES;
      return -1;
    }
  }
  return fd;
}

int FileOpenReadChecked(const char *path, ReadRefusal *refusal) {
  *refusal = READ_OPEN_FAILED;
  struct stat named;
  if (lstat(path, &named) != 0) return -1;
  int fd = OpenLookedAt(path, &named, O_RDONLY, refusal);
  if (fd < 0) return -1;
  // What was opened is what counts, not what the name showed before.
  struct stat opened;
  bool seen = fstat(fd, &opened) == 0;
  if (!seen || !S_ISREG(opened.st_mode)) {
    CloseRetried(fd);
    *refusal = READ_NOT_A_FILE;
    errno = seen && S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // The open did not wait on a device or a pipe; on the regular file it
  // opened, no read waits either way, so the flag stays.
  return fd;
}

int DirectoryOpen(const char *path, ReadRefusal *refusal) {
  *refusal = READ_OPEN_FAILED;
  struct stat named;
  if (lstat(path, &named) != 0) return -1;
  if (!S_ISLNK(named.st_mode) && !S_ISDIR(named.st_mode)) {
    *refusal = READ_NOT_A_FILE;
    errno = ENOTDIR;
    return -1;
  }
  int fd = OpenLookedAt(path, &named, O_RDONLY | O_DIRECTORY, refusal);
  if (fd < 0 && errno == ENOTDIR) *refusal = READ_NOT_A_FILE;
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int FileCreateAt(int directory, const char *name, bool replace) {
  if (replace) {
    // Only the name goes: a link is deleted as itself, never its target,
    // and a directory is never taken for a file.
    struct stat standing;
    if (fstatat(directory, name, &standing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(standing.st_mode))
      unlinkat(directory, name, 0);
  }
  int handle;
  do handle = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  while (handle < 0 && errno == EINTR);
  return handle;
}

int FileOpenRead(const char *path) {
  int fd;
  do fd = open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

static void IdentityOf(const struct stat &info, FileIdentity *identity) {
  identity->device = static_cast<uint64_t>(info.st_dev);
  identity->inode = static_cast<uint64_t>(info.st_ino);
  identity->size = static_cast<int64_t>(info.st_size);
  identity->seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  identity->nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
}

int FileIdentityOfHandle(int handle, FileIdentity *identity) {
  struct stat info;
  if (fstat(handle, &info) != 0) return -1;
  IdentityOf(info, identity);
  return 0;
}

int FileIdentityOfName(const char *path, FileIdentity *identity) {
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  IdentityOf(info, identity);
  return 0;
}

bool SameFileIdentity(const FileIdentity *a, const FileIdentity *b) {
  return a->device == b->device && a->inode == b->inode;
}

int FileIdentityAt(int directory, const char *name, FileIdentity *identity) {
  struct stat info;
  if (fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  IdentityOf(info, identity);
  return 0;
}

bool SameIdentity(const FileIdentity *a, const FileIdentity *b) {
  return SameFileIdentity(a, b) && a->size == b->size && a->seconds == b->seconds &&
         a->nanoseconds == b->nanoseconds;
}

FileLockResult FileOpenLocked(const char *path, int *handle) {
  // Not blocking on the open either: the name may hold a FIFO by now.
  int fd;
  do fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  *handle = -1;
  if (fd < 0) return FILE_LOCK_FAILED;
  int locked;
  do locked = flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) {
    CloseRetried(fd);
    return FILE_LOCK_BUSY;
  }
  *handle = fd;
  return locked == 0 ? FILE_LOCK_TAKEN : FILE_LOCK_NONE;
}

int FileOpenOwnRegular(const char *path, OwnFileCheck *check) {
  int fd;
  do fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *check = errno == ELOOP ? OWN_FILE_LINK : OWN_FILE_UNREADABLE;
    return -1;
  }
  struct stat info;
  *check = OWN_FILE_TAKEN;
  if (fstat(fd, &info) != 0) *check = OWN_FILE_UNREADABLE;
  else if (!S_ISREG(info.st_mode)) *check = OWN_FILE_NOT_REGULAR;
  else if (info.st_uid != geteuid()) *check = OWN_FILE_NOT_OWNED;
  if (*check == OWN_FILE_TAKEN) return fd;
  CloseRetried(fd);
  return -1;
}

bool FileWaitOnReads(int handle) {
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) == 0) return false;
  return fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int64_t FileRead(int handle, char *buffer, size_t size) {
  ssize_t got;
  do got = read(handle, buffer, size);
  while (got < 0 && (errno == EINTR || (errno == EAGAIN && FileWaitOnReads(handle))));
  return got < 0 ? -1 : static_cast<int64_t>(got);
}

int FileSeek(int handle, int64_t offset) {
  return lseek(handle, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset) ? 0 : -1;
}

int FileWrite(int handle, const char *bytes, size_t count) {
  // One write may take only part: if 4 of 10 bytes go out, the next round starts 4 bytes on with 6
  // left.
  while (count > 0) {
    ssize_t put = write(handle, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    // A zero result counts as failure, because retrying without progress could loop forever.
    if (put <= 0) return -1;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return 0;
}

int FileKeepFacts(int handle, const FileFacts *facts) {
  // The owner first: a change of owner clears the set-id bits, which the
  // mode then puts back.
  if (fchown(handle, static_cast<uid_t>(facts->owner), static_cast<gid_t>(facts->group)) != 0)
    (void)!fchown(handle, static_cast<uid_t>(-1), static_cast<gid_t>(facts->group));
  // Only the mode decides the result; unlike a mode given to open, this one is not cut by the
  // umask.
  return fchmod(handle, static_cast<mode_t>(facts->mode)) == 0 ? 0 : -1;
}

int FileSyncClose(int handle) {
  int synced;
  do synced = fsync(handle);
  while (synced != 0 && errno == EINTR);
  // Closed even after a failed sync, so the handle is gone whatever is returned.
  int closed = CloseRetried(handle);
  return synced == 0 && closed == 0 ? 0 : -1;
}

void FileClose(int handle) { CloseRetried(handle); }

int FileSyncDirectoryOf(const char *path) {
  char directory[PATH_MAX];
  const char *slash = std::strrchr(path, '/');
  // "a.txt" gives 0, which becomes "." below; "/a" gives 1, keeping the root's slash; "/tmp/a"
  // gives 4, "/tmp".
  size_t length = slash == nullptr ? 0 : slash == path ? 1 : static_cast<size_t>(slash - path);
  if (length >= sizeof directory) return -1;
  if (length == 0) directory[length++] = '.';
  else std::memcpy(directory, path, length);
  directory[length] = '\0';
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int synced = fsync(fd);
  CloseRetried(fd);
  return synced == 0 ? 0 : -1;
}

int FileCreateNew(const char *path) {
  int handle;
  do handle = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  while (handle < 0 && errno == EINTR);
  return handle;
}

bool NameTaken(const char *path) {
  struct stat info;
  return lstat(path, &info) == 0;
}

bool IsDirectory(const char *path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int MakeDirectory(const char *path) { return mkdir(path, 0777) == 0 ? 0 : -1; }

int FileWriteAll(const char *path, const char *bytes, size_t size) {
  int fd;
  // Without O_CREAT a missing file is an error. The old contents go at the open, so a later
  // failure leaves the file empty or partly written.
  do fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int written = FileWrite(fd, bytes, size);
  int closed = CloseRetried(fd);
  // Some file systems report a write error only at close, so both results count.
  return written == 0 && closed == 0 ? 0 : -1;
}

int FileOpenPrivate(const char *path, PrivateFile *found) {
  int fd;
  do fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *found = errno == ENOENT ? PRIVATE_MISSING : PRIVATE_UNREADABLE;
    return -1;
  }
  // The checks are made on the file opened, so that nothing can be put in
  // its place between the check and the read.
  struct stat info;
  *found = PRIVATE_OPEN;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) *found = PRIVATE_UNREADABLE;
  else if (info.st_uid != geteuid()) *found = PRIVATE_FOREIGN;
  else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) *found = PRIVATE_SHARED;
  if (*found == PRIVATE_OPEN) return fd;
  CloseRetried(fd);
  return -1;
}

PrivateFile DirectoryPrivate(const char *path) {
  struct stat info;
  if (lstat(path, &info) != 0) return errno == ENOENT ? PRIVATE_MISSING : PRIVATE_UNREADABLE;
  if (!S_ISDIR(info.st_mode)) return PRIVATE_UNREADABLE;
  if (info.st_uid != geteuid()) return PRIVATE_FOREIGN;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return PRIVATE_SHARED;
  return PRIVATE_OPEN;
}

int MakePrivateDirectories(const char *path) {
  char partial[HOST_PATH_SIZE];
  size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof partial) return -1;
  std::memcpy(partial, path, length + 1);
  // Each directory from the top down; one that is there already is passed.
  for (size_t at = 1; at <= length; ++at) {
    if (partial[at] != '/' && partial[at] != '\0') continue;
    char kept = partial[at];
    partial[at] = '\0';
    if (mkdir(partial, 0700) != 0 && errno != EEXIST) return -1;
    partial[at] = kept;
  }
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 0 : -1;
}
