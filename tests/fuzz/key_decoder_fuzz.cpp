// An arbitrary byte stream from the terminal through the key decoder: every
// zero byte it gives is followed by its scan code, it never asks to wait
// forever inside a sequence, a mouse report never stands between a zero
// byte and its scan code, and a burst ends with nothing held back.
#include <cstdint>
#include <cstdlib>

#include "platform/key_decoder.h"

static void Drain(KeyDecoder *decoder, bool *after_zero, size_t *given) {
  for (int byte = KeyDecoderTake(decoder); byte != -1; byte = KeyDecoderTake(decoder)) {
    if (byte < 0 || (byte > 255 && byte != KEY_DECODED_MOUSE)) std::abort();
    if (byte == KEY_DECODED_MOUSE && *after_zero) std::abort();  // a report in place of a scan code
    *after_zero = !*after_zero && byte == 0;
    ++*given;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  KeyDecoder decoder;
  KeyDecoderReset(&decoder);
  bool after_zero = false;
  size_t given = 0;
  for (size_t i = 0; i < size; ++i) {
    KeyDecoderFeed(&decoder, data[i]);
    Drain(&decoder, &after_zero, &given);
  }
  // The keyboard goes quiet: every open sequence must resolve within a few waits.
  for (int waits = 0; KeyDecoderWait(&decoder) >= 0; ++waits) {
    if (waits > 4) std::abort();
    KeyDecoderFeed(&decoder, KEY_FEED_TIMEOUT);
    Drain(&decoder, &after_zero, &given);
  }
  if (after_zero) std::abort();  // a zero byte without its scan code
  if (given > 2 * size) std::abort();
  return 0;
}
