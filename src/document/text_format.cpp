// The document text format: marker words and the line buffer.
#include "document/text_format.h"

#include "driver/reserve.h"
#include "platform/heap.h"
#include "text/sjis.h"

MarkerKind MarkerOf(const char *piece) {
  if (StartsWithWord(piece, "Topic:", 6)) return TOPIC_MARKER;
  if (piece[0] == '@') return AT_MARKER;
  if (StartsWithWord(piece, "Hidden:", 7)) return HIDDEN_MARKER;
  return NOT_MARKER;
}

bool IsTitleLine(const char *piece) { return StartsWithWord(piece, "Title:", 6); }

size_t RemoveLineEnd(char *piece, size_t length) {
  if (length > 0 && piece[length - 1] == '\n') piece[--length] = '\0';
  return length;
}

char *TakeLineBuffer() {
  auto *buffer = static_cast<char *>(HeapAlloc(LINE_BUFFER_SIZE));
  if (buffer == nullptr) EndOutOfMemory();
  return buffer;
}
