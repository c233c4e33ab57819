// UTF-8 decoding with the checks of the standard (shortest form only, no
// surrogates, nothing past U+10FFFF), table-driven by the length that the
// first byte gives.
#include "text/utf8.h"

size_t DecodeUtf8(const unsigned char *text, size_t count, uint32_t *code) {
  size_t length = static_cast<size_t>(Utf8SequenceLength(text[0]));
  if (length == 0 || count < length) return 0;
  // The lead byte's share of the value: all of ASCII, then 5, 4 and 3 bits.
  static const unsigned char LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The least value each length may carry; anything smaller is overlong.
  static const uint32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
  uint32_t value = text[0] & LEAD_BITS[length];
  for (size_t i = 1; i < length; ++i) {
    if (!IsUtf8Continuation(text[i])) return 0;
    value = (value << 6) | (text[i] & 0x3Fu);
  }
  if (value < LEAST[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}
