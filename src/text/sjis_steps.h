// The Shift-JIS byte classes 64 bytes at a time, for the passes over whole
// blocks of text: inline, so that a pass that wants other bytes of the same
// block takes them all in one loop. The wide steps (AVX2) are for a caller
// that asked WideTextSteps() and is built for them itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/byte_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#define KOVEX_WIDE_STEPS 1
#include <immintrin.h>
#endif

// Flipping bit 5 moves the lead set's 0x81-0x9F to 0xA1-0xBF and its
// 0xE0-0xFC to 0xC0-0xDC, so that it is one range; the trail set is one
// range but for 0x7F. Every test a byte takes counts, at a line a call.
constexpr unsigned char LEAD_FLIP = 0x20, FLIPPED_LEAD_FIRST = 0xA1, FLIPPED_LEAD_LAST = 0xDC;
constexpr unsigned char TRAIL_FIRST = 0x40, TRAIL_LAST = 0xFC, NO_TRAIL_INSIDE = 0x7F;
constexpr unsigned char NO_CHARACTER_FROM = 0xFD;  // and 0x80 and 0xA0

struct ByteClassMasks {
  uint64_t lead_set;      // bytes of the lead set
  uint64_t trail_set;     // bytes of the trail set
  uint64_t no_character;  // 0x80, 0xA0, 0xFD to 0xFF
  uint64_t zero;          // 0x00
};

#if defined(__SSE2__)
inline __m128i InRange(__m128i v, unsigned char low, unsigned char high) {
  __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low)));
  __m128i span = _mm_set1_epi8(static_cast<char>(high - low));
  return _mm_cmpeq_epi8(_mm_min_epu8(shifted, span), shifted);
}

// The classes of 16 bytes into the masks at bit `shift`: the bits of the
// first `drop` bytes are left out, and only those in `keep` (after the drop)
// are set, so that bytes past a text's end stay bytes of no class.
inline void ClassesOf16(__m128i v, int shift, unsigned drop, unsigned keep, ByteClassMasks *masks) {
  __m128i lead = InRange(_mm_xor_si128(v, _mm_set1_epi8(LEAD_FLIP)), FLIPPED_LEAD_FIRST, FLIPPED_LEAD_LAST);
  __m128i trail = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(NO_TRAIL_INSIDE)), InRange(v, TRAIL_FIRST, TRAIL_LAST));
  __m128i high = _mm_set1_epi8(static_cast<char>(NO_CHARACTER_FROM));
  __m128i none = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x80))),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xA0)))),
                              _mm_cmpeq_epi8(_mm_max_epu8(v, high), v));
  auto bits = [&](__m128i m) {
    return static_cast<uint64_t>((static_cast<unsigned>(_mm_movemask_epi8(m)) >> drop) & keep) << shift;
  };
  masks->lead_set |= bits(lead);
  masks->trail_set |= bits(trail);
  masks->no_character |= bits(none);
  masks->zero |= bits(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
}


// The classes of 64 readable bytes.
inline ByteClassMasks ClassesOf64(const char *block) {
  ByteClassMasks masks{0, 0, 0, 0};
  for (int part = 0; part < 4; ++part)
    ClassesOf16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part)), 16 * part, 0, 0xFFFFu, &masks);
  return masks;
}
#else
// The classes of the first `used` bytes (at most 64), one by one.
inline ByteClassMasks ClassesOfBytes(const unsigned char *block, size_t used) {
  ByteClassMasks masks{0, 0, 0, 0};
  for (size_t i = 0; i < used && i < 64; ++i) {
    unsigned char b = block[i];
    uint64_t bit = 1ULL << i;
    if (IsLeadByte(b)) masks.lead_set |= bit;
    if (IsTrailByte(b)) masks.trail_set |= bit;
    if (b == 0x80 || b == 0xA0 || b >= NO_CHARACTER_FROM) masks.no_character |= bit;
    if (b == 0) masks.zero |= bit;
  }
  return masks;
}

inline ByteClassMasks ClassesOf64(const char *block) {
  return ClassesOfBytes(reinterpret_cast<const unsigned char *>(block), 64);
}
#endif

#if defined(KOVEX_WIDE_STEPS)
__attribute__((target("avx2"))) inline uint64_t WideBits(__m256i mask, int shift) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(mask))) << shift;
}

__attribute__((target("avx2"))) inline __m256i InRangeWide(__m256i v, unsigned char low, unsigned char high) {
  __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(low)));
  __m256i span = _mm256_set1_epi8(static_cast<char>(high - low));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, span), shifted);
}

// ClassesOf64 in two steps of 32 bytes.
__attribute__((target("avx2"))) inline ByteClassMasks ClassesOf64Wide(const char *block) {
  ByteClassMasks masks{0, 0, 0, 0};
  for (int half = 0; half < 2; ++half) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32 * half));
    __m256i lead = InRangeWide(_mm256_xor_si256(v, _mm256_set1_epi8(LEAD_FLIP)), FLIPPED_LEAD_FIRST, FLIPPED_LEAD_LAST);
    __m256i trail = _mm256_andnot_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(NO_TRAIL_INSIDE)),
                                        InRangeWide(v, TRAIL_FIRST, TRAIL_LAST));
    __m256i high = _mm256_set1_epi8(static_cast<char>(NO_CHARACTER_FROM));
    __m256i none = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80))),
                                                   _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xA0)))),
                                   _mm256_cmpeq_epi8(_mm256_max_epu8(v, high), v));
    int shift = 32 * half;
    masks.lead_set |= WideBits(lead, shift);
    masks.trail_set |= WideBits(trail, shift);
    masks.no_character |= WideBits(none, shift);
    masks.zero |= WideBits(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), shift);
  }
  return masks;
}
#endif

// The bytes of a block that a walk from each character's start finds
// invalid: a trail position without a trail byte (it stands for the lead byte
// before it), a character start that begins no character.
inline uint64_t InvalidPositions(const ByteClassMasks &masks, uint64_t trails) {
  return (trails & ~masks.trail_set) | (~trails & masks.no_character);
}
