// Outside text through the output layer: no control byte of the text reaches
// the terminal, and the columns the terminal gives the result are the columns
// the bytes say (one a byte; a lead byte left without its trail shows as one blank).
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "text/sjis.h"
#include "platform/output.h"

static size_t ExpectedColumns(const uint8_t *data, size_t size) {
  size_t columns = 0;
  size_t i = 0;
  while (i < size) {
    if (IsLeadByte(data[i])) {
      if (i + 1 == size) {  // shown as one blank, so the columns stay in bytes
        columns += 1;
        break;
      }
      if (IsTrailByte(data[i + 1])) {
        columns += 2;
        i += 2;
        continue;
      }
    }
    columns += 1;
    i += 1;
  }
  return columns;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] { return std::setlocale(LC_ALL, "C.UTF-8") != nullptr; }();
  (void)ready;
  std::string shown = OutConvert(reinterpret_cast<const char *>(data), size, true);
  std::mbstate_t state{};
  size_t columns = 0;
  const char *at = shown.data();
  const char *end = at + shown.size();
  while (at < end) {
    unsigned char byte = static_cast<unsigned char>(*at);
    if (byte < 0x20 || byte == 0x7F) std::abort();
    wchar_t wide;
    size_t used = std::mbrtowc(&wide, at, static_cast<size_t>(end - at), &state);
    if (used == 0 || used > static_cast<size_t>(end - at)) std::abort();  // not valid UTF-8
    if (wide >= 0x80 && wide < 0xA0) std::abort();                         // C1 controls
    int width = wcwidth(wide);
    if (width < 0) std::abort();
    columns += static_cast<size_t>(width);
    at += used;
  }
  if (columns != ExpectedColumns(data, size)) std::abort();
  return 0;
}
