// The document text format: byte classes, marker words and the name
// comparison. Everything works on the Shift-JIS bytes as stored.
#include "document/text_format.h"

#include "driver/reserve.h"
#include "platform/heap.h"

#include <cstring>

int ByteClassAt(const char *text, long n) {
  if (n < 0) return -1;
  int kind = 0;  // class of the byte before; "single-byte" at the start
  for (long i = 0; i <= n; ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0) return -1;
    if (kind == 1) kind = IsTrailByte(b) ? 2 : -1;
    else kind = IsLeadByte(b) ? 1 : 0;
  }
  return kind;
}

bool NamesEqual(const char *a, const char *b) {
  for (;; ++a, ++b) {
    unsigned char x = FoldByte(static_cast<unsigned char>(*a));
    unsigned char y = FoldByte(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

bool StartsWithWord(const char *text, const char *word, size_t count) {
  // A terminator in the text differs from every byte of the word, so the
  // comparison never looks past the text's end.
  for (size_t i = 0; i < count; ++i) {
    if (FoldByte(static_cast<unsigned char>(text[i])) != FoldByte(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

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
