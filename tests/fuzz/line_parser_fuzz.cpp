// One source line through the line parser: the display text stays inside its
// buffer, every hotspot begins inside the text shown, and the display text
// and the hotspots are exactly those of the byte-at-a-time reference.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_records.h"
#include "support/parse_line.h"
#include "support/reference_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char buffer[LINE_BUFFER_SIZE];
  size_t length = size < PIECE_LIMIT ? size : PIECE_LIMIT;
  std::memcpy(buffer, data, length);
  buffer[length] = '\0';
  std::vector<ReferenceHotspot> expected_spots;
  std::string expected = ReferenceParse(std::string(buffer, length), &expected_spots);
  Chain hotspots;
  InitChain(&hotspots);
  if (ParseLine(&hotspots, 0, buffer) == READ_OK) {
    size_t shown = strnlen(buffer, sizeof buffer);
    if (shown >= sizeof buffer) std::abort();
    if (std::string(buffer, shown) != expected) std::abort();
    std::vector<ReferenceHotspot> spots;
    for (Chain *at = hotspots.link; at != END_MARK; at = at->link) {
      Hotspot *hotspot = RecordOf<Hotspot>(at);
      if (hotspot->column < 0 || static_cast<size_t>(hotspot->column) > shown) std::abort();
      spots.push_back({hotspot->column, hotspot->text, hotspot->target});
    }
    if (!(spots == expected_spots)) std::abort();
  }
  FreeChain(&hotspots);
  return 0;
}
