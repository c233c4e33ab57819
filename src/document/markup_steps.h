// The mark-up of 64 bytes of text at a time, for a reader that passes over
// whole blocks of lines and parses only those that need it: inline, so that
// the pass takes these bytes in the same loop as the others it wants. The
// wide steps (AVX2) are for a caller that asked WideTextSteps() and is built
// for them itself.
#pragma once

#include <cstdint>

#include "text/sjis.h"
#include "text/sjis_steps.h"

struct MarkupBytes {
  uint64_t needed;       // "<" and tab, whatever stands before them: a line
                         // without either needs no parse (LineNeedsParse),
                         // unless it is longer than PARSE_LIMIT
  uint64_t backslashes;
  uint64_t others;       // ":" and ">"
};

#if defined(__SSE2__)
inline MarkupBytes MarkupBytesOf(const char *block) {
  MarkupBytes found{0, 0, 0};
  const __m128i less = _mm_set1_epi8('<'), tab = _mm_set1_epi8('\t'), backslash = _mm_set1_epi8('\\');
  const __m128i colon = _mm_set1_epi8(':'), greater = _mm_set1_epi8('>');
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
    auto bits = [&](__m128i m) { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * part); };
    found.needed |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, tab)));
    found.backslashes |= bits(_mm_cmpeq_epi8(v, backslash));
    found.others |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, greater)));
  }
  return found;
}
#else
inline MarkupBytes MarkupBytesOf(const char *block) {
  MarkupBytes found{0, 0, 0};
  for (int i = 0; i < 64; ++i) {
    uint64_t bit = 1ULL << i;
    char c = block[i];
    if (c == '<' || c == '\t') found.needed |= bit;
    if (c == '\\') found.backslashes |= bit;
    if (c == ':' || c == '>') found.others |= bit;
  }
  return found;
}
#endif

#if defined(KOVEX_WIDE_STEPS)
__attribute__((target("avx2"))) inline MarkupBytes MarkupBytesOfWide(const char *block) {
  MarkupBytes found{0, 0, 0};
  const __m256i less = _mm256_set1_epi8('<'), tab = _mm256_set1_epi8('\t'), backslash = _mm256_set1_epi8('\\');
  const __m256i colon = _mm256_set1_epi8(':'), greater = _mm256_set1_epi8('>');
  for (int half = 0; half < 2; ++half) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32 * half));
    int shift = 32 * half;
    found.needed |= WideBits(_mm256_or_si256(_mm256_cmpeq_epi8(v, less), _mm256_cmpeq_epi8(v, tab)), shift);
    found.backslashes |= WideBits(_mm256_cmpeq_epi8(v, backslash), shift);
    found.others |= WideBits(_mm256_or_si256(_mm256_cmpeq_epi8(v, colon), _mm256_cmpeq_epi8(v, greater)), shift);
  }
  return found;
}
#endif

// The "<", ":", ">", backslash and tab bytes of a word that a parse acts on:
// those that begin a character (`trails` holds those that do not, as
// TrailPositions gives them) and that no backslash before them escapes.
// `escape_carry` says, in and out, that the word's first byte is escaped by
// a backslash that ended the word before; a line end breaks every run of
// escapes, so the lines of a block may be taken together.
inline uint64_t ActingMarkup(const MarkupBytes &found, uint64_t trails, bool *escape_carry) {
  // A backslash that begins a character escapes the byte after it unless it
  // is escaped itself: in a run of them every second one escapes, as in a
  // run of lead-set bytes every second one leads. Most words hold none but
  // trail bytes.
  uint64_t escapers = found.backslashes & ~trails;
  uint64_t escaped = 0;
  if (escapers != 0 || *escape_carry) escaped = TrailPositions(escapers, *escape_carry, escape_carry);
  return (found.needed | found.backslashes | found.others) & ~trails & ~escaped;
}
