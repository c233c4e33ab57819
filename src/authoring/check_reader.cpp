// The pass takes the stream's buffer a block of whole lines at a time and
// classes its bytes 64 at a time: line feeds, the bytes that make a line
// worth a closer look, and the mark-up. A line then costs the search for its
// line feed and two comparisons with the next bit of interest.
#include "authoring/check_reader.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/text_format.h"
#include "text/sjis.h"

namespace {

struct LineEnds {
  uint64_t line_feeds, returns;
};

LineEnds LineEndsOf(const char *block) {
  LineEnds ends{0, 0};
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n'), carriage_return = _mm_set1_epi8('\r');
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * part));
    ends.line_feeds |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feed))))
                       << (16 * part);
    ends.returns |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, carriage_return))))
                    << (16 * part);
  }
#else
  for (int i = 0; i < 64; ++i) {
    if (block[i] == '\n') ends.line_feeds |= 1ULL << i;
    if (block[i] == '\r') ends.returns |= 1ULL << i;
  }
#endif
  return ends;
}

// The first set bit at or after `from`, or the end of the words.
size_t NextBit(const std::vector<uint64_t> &words, size_t from) {
  size_t word = from / 64;
  if (word >= words.size()) return words.size() * 64;
  uint64_t bits = words[word] & (~0ULL << (from % 64));
  while (bits == 0) {
    if (++word == words.size()) return words.size() * 64;
    bits = words[word];
  }
  return word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
}

void ClassBlock(CheckReader *reader) {
  const char *block = reader->block;
  size_t length = reader->block_length;
  size_t words = (length + 63) / 64;
  reader->line_feeds.resize(words);
  reader->attention.resize(words);
  reader->parse_needed.resize(words);
  reader->acting.resize(words);
  bool trail_carry = false, escape_carry = false;
  for (size_t word = 0; word < words; ++word) {
    size_t first = 64 * word;
    size_t count = length - first < 64 ? length - first : 64;
    const char *chunk = block + first;
    char padded[64];
    if (count < 64) {
      // Only the block's own bytes are read; the bits of the rest are dropped.
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, chunk, count);
      chunk = padded;
    }
    uint64_t valid = count == 64 ? ~0ULL : (1ULL << count) - 1;
    ByteClassMasks classes = ByteClassesOf(chunk);
    uint64_t trails = TrailPositions(classes.lead_set, trail_carry, &trail_carry);
    LineEnds ends = LineEndsOf(chunk);
    // A carriage return before a line feed is the line end as stored; any
    // other is dropped by a read, so the line is not what stands here.
    uint64_t feed_after = ends.line_feeds >> 1;
    if (first + 64 < length && block[first + 64] == '\n') feed_after |= 1ULL << 63;
    MarkupMasks markup = MarkupMasksOf(chunk, trails, escape_carry, &escape_carry);
    reader->line_feeds[word] = ends.line_feeds & valid;
    reader->attention[word] = (InvalidPositions(classes, trails) | classes.zero | (ends.returns & ~feed_after)) & valid;
    reader->parse_needed[word] = markup.parse_needed & valid;
    reader->acting[word] = markup.acting & valid;
  }
  reader->next_attention = 0;
  reader->next_needed = 0;
  reader->at = reader->stream_at = 0;
}

// The stream takes the lines of the block the reader has passed.
void LeaveBlock(CheckReader *reader) {
  if (reader->in_block) StreamPass(reader->stream, reader->at - reader->stream_at);
  reader->in_block = false;
}

void TakeBlock(CheckReader *reader) {
  LeaveBlock(reader);
  int64_t position = StreamTell(reader->stream);
  size_t length;
  const char *block = StreamPeekLines(reader->stream, &length);
  if (block == nullptr) return;
  // The rest of the block classed last, when no read has refilled the
  // buffer since: classing it again after every line read the ordinary way
  // would take a block of such lines in time of its square.
  if (reader->block != nullptr && position > reader->block_position &&
      position - reader->block_position < static_cast<int64_t>(reader->block_length)) {
    size_t offset = static_cast<size_t>(position - reader->block_position);
    if (block == reader->block + offset && length == reader->block_length - offset) {
      reader->at = reader->stream_at = offset;
      reader->in_block = true;
      return;
    }
  }
  reader->block = block;
  reader->block_length = length;
  reader->block_position = position;
  reader->in_block = true;
  ClassBlock(reader);
}

// The next line of the block as one piece; false (the block left) when a
// read would not give it so.
bool PieceInBlock(CheckReader *reader, bool parse, CheckedPiece *piece) {
  size_t start = reader->at;
  size_t feed = NextBit(reader->line_feeds, start);  // the block ends with one
  size_t end = feed > start && reader->block[feed - 1] == '\r' ? feed - 1 : feed;
  size_t length = end - start;
  if (length + 1 > PIECE_LIMIT) {
    LeaveBlock(reader);
    return false;
  }
  if (reader->next_attention < start) reader->next_attention = NextBit(reader->attention, start);
  bool clean = reader->next_attention > feed;
  if (!clean && std::memchr(reader->block + start, '\r', length) != nullptr) {
    LeaveBlock(reader);
    return false;
  }
  if (reader->next_needed < start) reader->next_needed = NextBit(reader->parse_needed, start);
  bool plain = reader->next_needed >= end && length <= PARSE_LIMIT;
  bool parsed = parse && clean && !plain &&
                ParseMarkedTargets(reader->block, reader->acting.data(), start, end, &reader->targets);
  reader->at = feed + 1;
  *piece = CheckedPiece{LINE_READ, reader->block + start, length, true,
                        reader->block_position + static_cast<int64_t>(feed + 1), clean, plain, parsed};
  return true;
}

}  // namespace

void StartCheckReader(CheckReader *reader, TextStream *stream, char *buffer) {
  reader->stream = stream;
  reader->buffer = buffer;
  reader->in_line = false;
  reader->block = nullptr;
  reader->block_length = reader->at = reader->stream_at = 0;
  reader->block_position = 0;
  reader->in_block = false;
}

CheckedPiece NextCheckedPiece(CheckReader *reader, bool parse) {
  if (!reader->in_line) {
    if (!reader->in_block || reader->at == reader->block_length) TakeBlock(reader);
    CheckedPiece piece;
    if (reader->in_block && PieceInBlock(reader, parse, &piece)) return piece;
  }
  LineRead got = StreamNextLine(reader->stream, reader->buffer, PIECE_LIMIT, true);
  reader->in_line = got.status == LINE_READ && !got.line_end;
  return CheckedPiece{got.status, got.text, got.length, got.line_end, StreamTell(reader->stream), false, false, false};
}
