// Typed text and twins. Both conversions go through iconv with the output's
// own pair of encodings, so a character typed in is the character the screen
// shows for the same bytes. The twins are found once for the whole code page
// (about 11,000 codes) the first time a search asks, and kept as rings: each
// code names the next code of the same character.
#include "platform/typed_text.h"

#include <cstring>
#include <string>
#include <iconv.h>

#include "platform/code_conversion.h"
#include "platform/output.h"
#include "text/encoding.h"
#include "text/sjis.h"
#include "text/utf8.h"

static const iconv_t NO_CONVERSION = reinterpret_cast<iconv_t>(-1);

int TypedLength(unsigned char first) {
  if (OutPassThrough()) return IsLeadByte(first) ? 2 : 1;
  if (OutTerminalEncoding() == ENC_EUC_JP) {
    if (first == 0x8F) return 3;
    if (first == 0x8E || (first >= 0xA1 && first <= 0xFE)) return 2;
    return first < 0x80 ? 1 : 0;
  }
  return Utf8SequenceLength(first);
}

int TypedToDocument(const unsigned char *bytes, size_t count, char character[4]) {
  Encoding terminal = OutTerminalEncoding(), document = DocumentEncoding();
  if (document == ENC_SJIS && terminal != ENC_EUC_JP) return TypedToSjis(bytes, count, character);
  if (count == 0) return TYPED_MORE;
  unsigned char first = bytes[0];
  if (first < 0x20 || first == 0x7F) return TYPED_REFUSED;
  if (first < 0x80) {
    character[0] = static_cast<char>(first);
    return 1;
  }
  int length = TypedLength(first);
  if (length == 0) return TYPED_REFUSED;
  if (count < static_cast<size_t>(length)) return TYPED_MORE;
  std::string converted;
  if (!ConvertText(terminal, document, reinterpret_cast<const char *>(bytes), static_cast<size_t>(length), &converted))
    return TYPED_REFUSED;
  // Exactly one character of the document's encoding, and not a control
  // or ASCII reached from a character outside it.
  TextCharacter made = CharacterAt(document, converted.data(), converted.size(), 0);
  if (converted.size() < 2 && static_cast<unsigned char>(converted[0]) < 0x80) return TYPED_REFUSED;
  if (!made.valid || made.bytes != converted.size() || made.bytes > 4) return TYPED_REFUSED;
  if (document == ENC_UTF8) {
    uint32_t code = 0;
    if (DecodeUtf8(reinterpret_cast<const unsigned char *>(converted.data()), converted.size(), &code) == 0 ||
        code < 0xA0)
      return TYPED_REFUSED;
  }
  std::memcpy(character, converted.data(), made.bytes);
  return made.bytes;
}

int TypedToSjis(const unsigned char *bytes, size_t count, char sjis[2]) {
  if (count == 0) return TYPED_MORE;
  unsigned char first = bytes[0];
  if (first < 0x20 || first == 0x7F) return TYPED_REFUSED;
  if (first < 0x80) {
    sjis[0] = static_cast<char>(first);
    return 1;
  }
  int length = TypedLength(first);
  if (length == 0) return TYPED_REFUSED;
  if (count < static_cast<size_t>(length)) return TYPED_MORE;
  if (OutPassThrough()) {
    if (length == 1) {
      // Half-width katakana stand alone; 0x80, 0xA0 and 0xFD to 0xFF are no character.
      if (!IsKanaByte(first)) return TYPED_REFUSED;
      sjis[0] = static_cast<char>(first);
      return 1;
    }
    if (!IsTrailByte(bytes[1])) return TYPED_REFUSED;
    sjis[0] = static_cast<char>(first);
    sjis[1] = static_cast<char>(bytes[1]);
    return 2;
  }
  static bool opened = false;
  static iconv_t to_sjis = NO_CONVERSION;
  if (!opened) {
    opened = true;
    to_sjis = iconv_open("CP932", "UTF-8");
  }
  if (to_sjis == NO_CONVERSION) return TYPED_REFUSED;
  char in[4], out[8];
  std::memcpy(in, bytes, static_cast<size_t>(length));
  char *in_at = in, *out_at = out;
  size_t in_left = static_cast<size_t>(length), out_left = sizeof out;
  iconv(to_sjis, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_sjis, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) || in_left != 0)
    return TYPED_REFUSED;
  size_t made = static_cast<size_t>(out_at - out);
  unsigned char lead = static_cast<unsigned char>(out[0]);
  if (made == 1 && IsKanaByte(lead)) {
    sjis[0] = out[0];
    return 1;
  }
  // Anything but one double-byte character (a control, or ASCII reached
  // from a character outside it) is not what the key showed.
  if (made != 2 || !IsLeadByte(lead) || !IsTrailByte(static_cast<unsigned char>(out[1]))) return TYPED_REFUSED;
  sjis[0] = out[0];
  sjis[1] = out[1];
  return 2;
}

// ---- Twins ----

static uint16_t twin_next[65536];  // the next code of the same character; 0 before the rings are made
static bool twins_made = false;

// The character of a double-byte code as a number made of its UTF-8 bytes
// (enough to tell characters apart); 0 when it has none.
static uint32_t CharacterOf(iconv_t to_utf8, unsigned char lead, unsigned char trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8];
  char *in_at = in, *out_at = out;
  size_t in_left = 2, out_left = sizeof out;
  iconv(to_utf8, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_utf8, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) || in_left != 0) return 0;
  size_t made = static_cast<size_t>(out_at - out);
  if (made == 0 || made > 4) return 0;
  uint32_t character = 0;
  for (size_t i = 0; i < made; ++i) character = (character << 8) | static_cast<unsigned char>(out[i]);
  return character;
}

static void MakeTwins() {
  twins_made = true;
  for (uint32_t code = 0; code < 65536; ++code) twin_next[code] = static_cast<uint16_t>(code);
  iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
  if (to_utf8 == NO_CONVERSION) return;
  // The first code met for each character, by character: the code page has
  // fewer than 12,000 double-byte codes.
  struct Seen {
    uint32_t character;
    uint16_t last;  // the ring's last code so far
    uint16_t first;
  };
  static Seen seen[12288];
  static int32_t slots[16384];  // open addressing over seen, -1 empty
  for (int32_t &slot : slots) slot = -1;
  int count = 0;
  for (int lead = 0; lead <= 0xFF; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = FIRST_TRAIL_BYTE; trail < FIRST_TRAIL_BYTE + TRAIL_BYTE_SPAN; ++trail) {
      if (!IsTrailByte(static_cast<unsigned char>(trail))) continue;
      uint32_t character = CharacterOf(to_utf8, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      if (character == 0) continue;
      uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
      uint32_t hash = (character * 2654435761u) >> 18;
      for (;; hash = (hash + 1) & 16383) {
        int32_t slot = slots[hash];
        if (slot < 0) {
          if (count == static_cast<int>(sizeof seen / sizeof seen[0])) break;
          seen[count] = {character, code, code};
          slots[hash] = count++;
          break;
        }
        if (seen[slot].character == character) {
          // Into the ring after its last code, closing it at the first.
          twin_next[seen[slot].last] = code;
          twin_next[code] = seen[slot].first;
          seen[slot].last = code;
          break;
        }
      }
    }
  }
  iconv_close(to_utf8);
}

int SjisTwins(uint16_t code, uint16_t twins[TWIN_LIMIT]) {
  if (!twins_made) MakeTwins();
  int count = 0;
  twins[count++] = code;
  for (uint16_t at = twin_next[code]; at != code && count < TWIN_LIMIT; at = twin_next[at]) twins[count++] = at;
  // The others in code order, so that a twin list reads the same whichever
  // of its codes it started from.
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 1 && twins[j - 1] > twins[j]; --j) {
      uint16_t swap = twins[j];
      twins[j] = twins[j - 1];
      twins[j - 1] = swap;
    }
  return count;
}
