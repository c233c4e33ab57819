// The document text format: marker words and the line buffer.
#include "document/text_format.h"

#include "platform/heap.h"
#include "platform/text_stream.h"
#include "text/sjis.h"

#include <cstring>

char *TakeLineBuffer() { return static_cast<char *>(HeapAlloc(LINE_BUFFER_SIZE)); }

ReadResult ReadRestOfLine(TextStream *stream, const char *piece, size_t length, char **whole, size_t *total) {
  size_t room = 2 * LINE_BUFFER_SIZE;
  char *line = static_cast<char *>(HeapAlloc(room));
  if (line != nullptr) std::memcpy(line, piece, length);
  size_t used = length;
  char part[LINE_BUFFER_SIZE];
  LineRead got{READ_OK, nullptr, 0, false};
  while (!got.line_end) {
    got = StreamNextLine(stream, part, PIECE_LIMIT, true);
    if (got.status != READ_OK) break;
    if (line == nullptr) continue;
    if (used + got.length + 1 > room) {
      while (used + got.length + 1 > room) room *= 2;
      char *larger = static_cast<char *>(HeapAlloc(room));
      if (larger != nullptr) std::memcpy(larger, line, used);
      HeapFree(line);
      line = larger;
      if (line == nullptr) continue;
    }
    std::memcpy(line + used, got.text, got.length);
    used += got.length;
  }
  if (line != nullptr) line[used] = '\0';
  *whole = line;
  *total = used;
  return got.status == READ_ERROR ? READ_ERROR : READ_OK;
}
