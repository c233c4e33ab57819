#include "text/names.h"

#include <cstring>

namespace {

// Eight bytes folded byte-wise in one go: the bytes 0x61 to 0x7A, and only
// they, lose 0x20. No sum below carries out of its byte.
inline uint64_t FoldEveryByte(uint64_t bytes) {
  const uint64_t high = 0x8080808080808080ULL;
  uint64_t low = bytes & ~high;
  uint64_t from_a = low + 0x1F1F1F1F1F1F1F1FULL;  // the high bit where the rest is 0x61 or more
  uint64_t past_z = low + 0x0505050505050505ULL;  // and where it is 0x7B or more
  return bytes - ((from_a & ~past_z & ~bytes & high) >> 2);
}

}  // namespace

uint64_t FoldNameWord(NameFold *fold, uint64_t bytes) {
  // Where no lead byte can stand, the fold is the byte-wise one.
  if (fold->encoding != ENC_SJIS || (!fold->trail && (bytes & 0x8080808080808080ULL) == 0))
    return FoldEveryByte(bytes);
  uint64_t folded = 0;
  for (int i = 0; i < 8; ++i)
    folded |= static_cast<uint64_t>(fold->Next(static_cast<unsigned char>(bytes >> (8 * i)))) << (8 * i);
  return folded;
}

bool NamesEqual(Encoding encoding, const char *a, const char *b) {
  NameFold left(encoding), right(encoding);
  for (;; ++a, ++b) {
    unsigned char x = left.Next(static_cast<unsigned char>(*a));
    unsigned char y = right.Next(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

bool NameSpansEqual(Encoding encoding, const char *a, size_t a_length, const char *b, size_t b_length) {
  if (a_length != b_length) return false;
  NameFold left(encoding), right(encoding);
  for (size_t i = 0; i < a_length; ++i)
    if (left.Next(static_cast<unsigned char>(a[i])) != right.Next(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The bytes from the start that two texts hold alike as names compare, up
// to the first that differs, a terminator of either, or `most`.
static size_t AlikeBytes(Encoding encoding, const char *a, const char *b, size_t most) {
  NameFold left(encoding), right(encoding);
  size_t same = 0;
  while (same < most && a[same] != '\0' &&
         left.Next(static_cast<unsigned char>(a[same])) == right.Next(static_cast<unsigned char>(b[same])))
    ++same;
  return same;
}

bool NameBeginsWith(Encoding encoding, const char *name, const char *prefix) {
  size_t length = std::strlen(prefix);
  return AlikeBytes(encoding, prefix, name, length) == length;
}

bool NameContains(Encoding encoding, const char *name, const char *part) {
  if (*part == '\0') return true;
  size_t length = std::strlen(name);
  for (size_t at = 0; at < length; at += CharacterAt(encoding, name, length, at).bytes)
    if (NameBeginsWith(encoding, name + at, part)) return true;
  return false;
}

size_t SameNameStart(Encoding encoding, const char *a, const char *b, size_t most) {
  size_t same = AlikeBytes(encoding, a, b, most);
  // Back to the end of the last whole character of `a`.
  size_t length = std::strlen(a), whole = 0;
  for (size_t at = 0; at < same;) {
    at += CharacterAt(encoding, a, length, at).bytes;
    if (at > same) break;
    whole = at;
  }
  return whole;
}
