// One source line through the line parser: the display text stays inside its
// buffer and every hotspot points inside the display text it came from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char buffer[LINE_BUFFER_SIZE];
  size_t length = size < PIECE_LIMIT ? size : PIECE_LIMIT;
  std::memcpy(buffer, data, length);
  buffer[length] = '\0';
  Chain hotspots;
  InitChain(&hotspots);
  if (ParseLine(&hotspots, 0, buffer) == 0) {
    size_t shown = strnlen(buffer, sizeof buffer);
    if (shown >= sizeof buffer) std::abort();
    for (Chain *at = hotspots.link; at != END_MARK; at = at->link) {
      Hotspot *hotspot = RecordOf<Hotspot>(at);
      // A hotspot that would begin past the cut of a tab-widened line is left
      // out, so every one begins inside the text shown.
      if (hotspot->column < 0 || static_cast<size_t>(hotspot->column) > shown) std::abort();
      (void)std::strlen(hotspot->text);
      (void)std::strlen(hotspot->target);
    }
  }
  FreeChain(&hotspots);
  return 0;
}
