#include "base/shown_texts.h"

#include <cstring>
#include <string>

#include "platform/code_conversion.h"
#include "platform/heap.h"
#include "text/encoding.h"

namespace {

// The texts converted so far, by the address of the program's text: there
// are a few dozen of them, each converted once.
struct ShownText {
  const char *own;
  Encoding encoding;
  char *shown;
};
constexpr int SHOWN_LIMIT = 256;
ShownText shown_texts[SHOWN_LIMIT];
int shown_count = 0;

}  // namespace

const char *InDocumentEncoding(const char *own_text) {
  Encoding encoding = DocumentEncoding();
  if (encoding == ENC_SJIS || own_text == nullptr) return own_text;
  for (int i = 0; i < shown_count; ++i)
    if (shown_texts[i].own == own_text && shown_texts[i].encoding == encoding) return shown_texts[i].shown;
  std::string converted;
  if (!ConvertText(ENC_SJIS, encoding, own_text, std::strlen(own_text), &converted)) return own_text;
  if (shown_count == SHOWN_LIMIT) return own_text;
  char *copy = static_cast<char *>(HeapAlloc(converted.size() + 1));
  if (copy == nullptr) return own_text;
  std::memcpy(copy, converted.c_str(), converted.size() + 1);
  shown_texts[shown_count++] = {own_text, encoding, copy};
  return copy;
}

const char *InDocumentEncodingInto(const char *own_text, char *buffer, size_t size) {
  Encoding encoding = DocumentEncoding();
  std::string converted;
  if (encoding == ENC_SJIS || size == 0 ||
      !ConvertText(ENC_SJIS, encoding, own_text, std::strlen(own_text), &converted))
    return own_text;
  size_t length = 0;
  while (length < converted.size()) {
    size_t bytes = CharacterAt(encoding, converted.data(), converted.size(), length).bytes;
    if (length + bytes > size - 1) break;
    length += bytes;
  }
  std::memcpy(buffer, converted.data(), length);
  buffer[length] = '\0';
  return buffer;
}
