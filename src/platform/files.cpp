#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int FileStatus(const char *path, FileStamp *stamp) {
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  stamp->seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  stamp->nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
  stamp->size = static_cast<int64_t>(info.st_size);
  return 0;
}

bool SameFile(const char *a, const char *b) {
  if (std::strcmp(a, b) == 0) return true;
  struct stat first, second;
  if (stat(a, &first) != 0 || stat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SameStamp(const FileStamp *a, const FileStamp *b) {
  return a->seconds == b->seconds && a->nanoseconds == b->nanoseconds && a->size == b->size;
}

int FileDelete(const char *path) { return unlink(path) == 0 ? 0 : -1; }

int FileRename(const char *from, const char *to) { return rename(from, to) == 0 ? 0 : -1; }

int FileCreateUnique(char *name, size_t size, const char *prefix) {
  static const char TEMPLATE_TAIL[] = "XXXXXX";
  size_t prefix_length = std::strlen(prefix);
  if (prefix_length + sizeof TEMPLATE_TAIL > size) return -1;
  std::memcpy(name, prefix, prefix_length);
  std::memcpy(name + prefix_length, TEMPLATE_TAIL, sizeof TEMPLATE_TAIL);
  // mkstemp fills the tail from letters and digits only, so the name keeps
  // no dot and its backup name is simply the name with ".BAK".
  int fd = mkstemp(name);
  if (fd < 0) {
    name[0] = '\0';
    return -1;
  }
  int closed;
  do closed = close(fd);
  while (closed != 0 && errno == EINTR);
  return 0;
}
