#include "settings/history_file.h"

#include <cstring>

#include "platform/heap.h"

static const char FILE_NAME[] = "history";
static const char HEADER[] = "kovex history 1";

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHistoryFile(const char *bytes, size_t size, HistoryTaker take, void *context) {
  size_t header = sizeof HEADER - 1;
  if (size < header || std::memcmp(bytes, HEADER, header) != 0 ||
      (size > header && bytes[header] != '\n' && bytes[header] != '\r'))
    return false;
  const char *end = bytes + size;
  const char *at = static_cast<const char *>(std::memchr(bytes, '\n', size));
  while (at != nullptr && at < end) {
    const char *line = at + 1;
    const char *stop = static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    if (stop == nullptr) stop = end;
    at = stop;
    size_t length = static_cast<size_t>(stop - line);
    if (length > 0 && line[length - 1] == '\r') --length;
    const char *blank = static_cast<const char *>(std::memchr(line, ' ', length));
    if (blank == nullptr) continue;
    char name[16];
    size_t name_length = static_cast<size_t>(blank - line);
    if (name_length == 0 || name_length >= sizeof name) continue;
    std::memcpy(name, line, name_length);
    name[name_length] = '\0';
    char text[512];
    size_t made = 0;
    bool good = true;
    for (const char *p = blank + 1; p < line + length && good; ++p) {
      char c = *p;
      if (c == '%') {
        int high = p + 2 < line + length ? HexValue(p[1]) : -1;
        int low = high >= 0 ? HexValue(p[2]) : -1;
        if (low < 0) {
          good = false;
          break;
        }
        c = static_cast<char>(high * 16 + low);
        p += 2;
      }
      if (c == '\0' || made + 1 >= sizeof text) good = false;
      else text[made++] = c;
    }
    if (!good || made == 0) continue;  // a line no version wrote: passed over
    text[made] = '\0';
    take(context, name, text);
  }
  return true;
}

static void Append(HistoryFileBytes *file, const char *bytes, size_t count) {
  if (file->failed) return;
  if (file->size + count + 1 > file->room) {
    size_t room = (file->room == 0 ? 1024 : file->room * 2);
    while (room < file->size + count + 1) room *= 2;
    char *larger = static_cast<char *>(HeapAlloc(room));
    if (larger == nullptr) {
      file->failed = true;
      return;
    }
    if (file->size > 0) std::memcpy(larger, file->bytes, file->size);
    HeapFree(file->bytes);
    file->bytes = larger;
    file->room = room;
  }
  std::memcpy(file->bytes + file->size, bytes, count);
  file->size += count;
  file->bytes[file->size] = '\0';
}

void StartHistoryFile(HistoryFileBytes *file) {
  *file = HistoryFileBytes{nullptr, 0, 0, false};
  Append(file, HEADER, sizeof HEADER - 1);
  Append(file, "\n", 1);
}

void AddHistoryText(HistoryFileBytes *file, const char *name, const char *text) {
  Append(file, name, std::strlen(name));
  Append(file, " ", 1);
  static const char HEX[] = "0123456789ABCDEF";
  for (const char *p = text; *p != '\0'; ++p) {
    auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte == 0x7F || byte == '%') {
      char escaped[3] = {'%', HEX[byte >> 4], HEX[byte & 15]};
      Append(file, escaped, 3);
    } else {
      Append(file, p, 1);
    }
  }
  Append(file, "\n", 1);
}

void FreeHistoryFile(HistoryFileBytes *file) {
  HeapFree(file->bytes);
  *file = HistoryFileBytes{nullptr, 0, 0, false};
}

StateRead LoadHistoryFile(HistoryTaker take, void *context, bool *broken) {
  *broken = false;
  StateRead directory = StateDirectoryState();
  if (directory != STATE_READ) return directory;
  char *bytes;
  size_t size;
  StateRead read = ReadStateFile(FILE_NAME, &bytes, &size);
  if (read != STATE_READ) return read;
  *broken = !ParseHistoryFile(bytes, size, take, context);
  HeapFree(bytes);
  return STATE_READ;
}

int SaveHistoryFile(const HistoryFileBytes *file) {
  if (file->failed || file->bytes == nullptr) return -1;
  // What stands there now decides, not what stood at the start: a file or a
  // directory that became another's since is left alone.
  StateRead directory = StateDirectoryState();
  if (directory != STATE_READ && directory != STATE_ABSENT) return -1;
  char *old;
  size_t size;
  StateRead read = ReadStateFile(FILE_NAME, &old, &size);
  HeapFree(old);
  if (read != STATE_READ && read != STATE_ABSENT) return -1;
  return WriteStateFile(FILE_NAME, file->bytes, file->size);
}
