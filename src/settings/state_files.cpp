#include "settings/state_files.h"

#include <cstring>

#include "platform/files.h"
#include "platform/heap.h"
#include "platform/program_path.h"

static const char STATE_DIRECTORY[] = "kovex";

static bool StatePath(char *path, size_t size, const char *name) {
  char below[256];
  size_t length = std::strlen(name);
  if (length + sizeof STATE_DIRECTORY + 1 > sizeof below) return false;
  std::memcpy(below, STATE_DIRECTORY, sizeof STATE_DIRECTORY - 1);
  below[sizeof STATE_DIRECTORY - 1] = '/';
  std::memcpy(below + sizeof STATE_DIRECTORY, name, length + 1);
  return UserStatePath(path, size, below);
}

StateRead ReadStateFile(const char *name, char **bytes, size_t *size) {
  *bytes = nullptr;
  *size = 0;
  char path[HOST_PATH_SIZE];
  if (!StatePath(path, sizeof path, name)) return STATE_ABSENT;
  PrivateFile found;
  int fd = FileOpenPrivate(path, &found);
  if (fd < 0) {
    if (found == PRIVATE_MISSING) return STATE_ABSENT;
    if (found == PRIVATE_FOREIGN) return STATE_FOREIGN;
    if (found == PRIVATE_SHARED) return STATE_SHARED;
    return STATE_UNREADABLE;
  }
  size_t room = 4096, length = 0;
  char *buffer = static_cast<char *>(HeapAlloc(room + 1));
  StateRead result = STATE_READ;
  while (buffer != nullptr) {
    if (length == room) {
      if (room >= STATE_FILE_LIMIT) {
        result = STATE_UNREADABLE;
        break;
      }
      char *larger = static_cast<char *>(HeapAlloc(room * 2 + 1));
      if (larger != nullptr) std::memcpy(larger, buffer, length);
      HeapFree(buffer);
      buffer = larger;
      room *= 2;
      continue;
    }
    int64_t got = FileRead(fd, buffer + length, room - length);
    if (got < 0) result = STATE_UNREADABLE;
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  FileClose(fd);
  if (buffer == nullptr) return STATE_UNREADABLE;
  if (result != STATE_READ) {
    HeapFree(buffer);
    return result;
  }
  buffer[length] = '\0';
  *bytes = buffer;
  *size = length;
  return STATE_READ;
}

int WriteStateFile(const char *name, const char *bytes, size_t size) {
  char path[HOST_PATH_SIZE];
  if (!StatePath(path, sizeof path, name)) return -1;
  char directory[HOST_PATH_SIZE];
  std::memcpy(directory, path, std::strlen(path) + 1);
  *std::strrchr(directory, '/') = '\0';
  if (MakePrivateDirectories(directory) != 0) return -1;
  // The new file is made beside the old one, mode 0600, never over a name
  // that stands: the rename then puts it in place whole.
  char beside[HOST_PATH_SIZE];
  int fd = FileCreateUniqueIn(beside, sizeof beside, directory, ".state-");
  if (fd < 0) return -1;
  bool written = FileWrite(fd, bytes, size) == 0;
  if (FileSyncClose(fd) != 0) written = false;
  if (!written || FileRename(beside, path) != 0) {
    FileDelete(beside);
    return -1;
  }
  return 0;
}

StateRead StateDirectoryState() {
  char path[HOST_PATH_SIZE];
  if (!UserStatePath(path, sizeof path, STATE_DIRECTORY)) return STATE_ABSENT;
  switch (DirectoryPrivate(path)) {
    case PRIVATE_OPEN: return STATE_READ;
    case PRIVATE_MISSING: return STATE_ABSENT;
    case PRIVATE_FOREIGN: return STATE_FOREIGN;
    case PRIVATE_SHARED: return STATE_SHARED;
    case PRIVATE_UNREADABLE: return STATE_UNREADABLE;
  }
  return STATE_UNREADABLE;
}
