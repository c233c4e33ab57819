// The pass takes the stream's buffer a block of whole lines at a time and
// classes its bytes 64 at a time, in one loop: line feeds, the bytes that
// make a line worth a closer look (invalid and zero bytes, carriage returns
// inside a line, the first bytes of marker lines), and the mark-up. A line
// then costs the search for its line feed and a comparison with the next bit
// of interest, and most lines with mark-up a walk over its few mark-up bytes.
#include "authoring/check_reader.h"

#include <algorithm>
#include <cstring>

#include "document/text_format.h"
#include "document/topic_index.h"
#include "platform/heap.h"
#include "text/block_scan.h"
#include "text/sjis.h"

namespace {

const LineStops &RoleStops() {
  static const LineStops stops = LineStopsOf(ROLE_FIRST_BYTES.bytes);
  return stops;
}

// The block's words from `first` on into the reader's masks.
void ClassWords(CheckReader *reader, const char *block, size_t first, size_t words, size_t length,
                LineWordCarry *carry) {
  LineWords out = {reader->line_feeds.data() + first, reader->attention.data() + first,
                   reader->interest.data() + first,   reader->parse_needed.data() + first,
                   reader->acting.data() + first,     reader->feeds_before.data() + first};
  ClassLineWords(block, words, length, &RoleStops(), PIECE_LIMIT, PARSE_LIMIT, carry, &out);
}

// The line feeds of the block before byte `at`.
inline size_t FeedsBefore(const CheckReader *reader, size_t at) {
  size_t word = at / 64;
  size_t count = reader->feeds_before[word];
  if (at % 64 != 0) count += CountBits(reader->line_feeds[word] & ((1ULL << (at % 64)) - 1));
  return count;
}

// The last set bit before `to` and at or after `from`, or `from` - 1 when none is.
inline size_t LastBitBefore(const std::vector<uint64_t> &words, size_t from, size_t to) {
  for (size_t word = to / 64 + 1; word-- > from / 64;) {
    uint64_t bits = word < words.size() ? words[word] : 0;
    if (word == to / 64) bits &= (1ULL << (to % 64)) - 1;
    if (word == from / 64) bits &= ~0ULL << (from % 64);
    if (bits != 0) return word * 64 + 63 - static_cast<size_t>(__builtin_clzll(bits));
  }
  return from - 1;
}

// The first set bit at or after `from`, or the end of the words.
inline size_t NextBit(const std::vector<uint64_t> &words, size_t from) {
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
  for (std::vector<uint64_t> *bits :
       {&reader->line_feeds, &reader->attention, &reader->interest, &reader->parse_needed, &reader->acting})
    bits->resize(words);
  reader->feeds_before.resize(words + 1);
  reader->feeds_before[0] = 0;
  LineWordCarry carry{1, 0, false, false};  // the block begins a line
  size_t full = length / 64;
  ClassWords(reader, block, 0, full, length, &carry);
  if (length % 64 != 0) {
    // Only the block's own bytes are read; the bits of the rest are dropped.
    char last[64] = {};
    std::memcpy(last, block + 64 * full, length % 64);
    ClassWords(reader, last, full, 1, length % 64, &carry);
    uint64_t kept = (1ULL << (length % 64)) - 1;
    for (std::vector<uint64_t> *bits :
         {&reader->line_feeds, &reader->attention, &reader->interest, &reader->parse_needed, &reader->acting})
      (*bits)[full] &= kept;
  }
  reader->next_attention = reader->next_interest = reader->next_needed = 0;
  reader->at = reader->stream_at = 0;
}

// Passes over the lines from `at` on in which the check has nothing to do:
// whole, clean, no marker or title line, and (with `parse`) either no
// mark-up or mark-up whose targets the masks tell, which are stored. False
// when that was the rest of the block.
bool PassLines(CheckReader *reader, bool parse) {
  size_t feeds_at_start = FeedsBefore(reader, reader->at);
  for (;;) {
    size_t start = reader->at;
    if (reader->next_interest < start) reader->next_interest = NextBit(reader->interest, start);
    size_t found = reader->next_interest;
    bool to_parse = false;
    if (parse) {
      if (reader->next_needed < start) reader->next_needed = NextBit(reader->parse_needed, start);
      if (reader->next_needed < found) {
        found = reader->next_needed;
        to_parse = true;
      }
    }
    if (found >= reader->block_length) {
      reader->line += static_cast<long>(FeedsBefore(reader, reader->block_length) - feeds_at_start);
      reader->at = reader->block_length;
      return false;
    }
    size_t line = LastBitBefore(reader->line_feeds, start, found) + 1;
    size_t feeds_at_line = FeedsBefore(reader, line);
    reader->line += static_cast<long>(feeds_at_line - feeds_at_start);
    reader->at = line;
    if (!to_parse) return true;
    size_t feed = NextBit(reader->line_feeds, found);
    if (reader->next_interest <= feed) return true;  // the line is to be looked at
    size_t end = LineTextEnd(reader->block, line, feed);
    if (!ParseMarkedTargets(reader->block, reader->acting.data(), line, end, &reader->targets)) return true;
    StoreLinks(reader->links, &reader->targets, reader->line);
    reader->at = feed + 1;
    ++reader->line;
    feeds_at_start = feeds_at_line + 1;
  }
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
  size_t end = LineTextEnd(reader->block, start, feed);
  size_t length = end - start;
  if (!TextFitsOnePiece(length, PIECE_LIMIT)) {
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
  *piece = CheckedPiece{reader->line++, READ_OK, reader->block + start, length, true,
                        reader->block_position + static_cast<int64_t>(feed + 1), clean, plain, parsed, 0};
  return true;
}

// Writes a number in seven bits a byte; returns the bytes written (at most 10).
size_t PutNumber(char *at, uint64_t value) {
  size_t written = 0;
  for (; value >= 0x80; value >>= 7) at[written++] = static_cast<char>(value | 0x80);
  at[written++] = static_cast<char>(value);
  return written;
}

uint64_t TakeNumber(const char **at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    unsigned char byte = static_cast<unsigned char>(*(*at)++);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

// The column (from 1) of the first carriage return in the stored bytes from
// `from` up to `to` that no line feed follows, or 0. Only pieces read the
// ordinary way that lost more than their line end's CR come here.
size_t LoneReturnIn(TextStream *stream, int64_t from, int64_t to) {
  const size_t CHUNK = 4096;
  char bytes[CHUNK + 1];
  for (int64_t at = from; at < to;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(CHUNK), to - at));
    // One byte more, for the line feed that may follow the last.
    long got = StreamReadAt(stream, at, bytes, want + 1);
    if (got <= 0) return 0;
    size_t held = static_cast<size_t>(got);
    for (size_t i = 0; i < want && i < held; ++i)
      if (bytes[i] == '\r' && (i + 1 >= held || bytes[i + 1] != '\n')) return static_cast<size_t>(at - from) + i + 1;
    at += static_cast<int64_t>(want);
  }
  return 0;
}

}  // namespace

void StoreLink(LinkStore *store, const char *target, size_t length, long line) {
  if (store->out_of_memory) return;
  if (store->used + length + 20 > store->room && !ReserveLinks(store, 2 * (store->used + length + 20))) {
    store->out_of_memory = true;
    return;
  }
  char *at = store->bytes + store->used;
  at += PutNumber(at, static_cast<uint64_t>(line - store->last_line));
  at += PutNumber(at, length);
  std::memcpy(at, target, length);
  store->used = static_cast<size_t>(at + length - store->bytes);
  store->last_line = line;
  ++store->count;
}

void StoreLinks(LinkStore *store, const ParseTargets *targets, long line) {
  const char *target = targets->bytes;
  const char *end = targets->bytes + targets->used;
  while (target < end) {
    size_t length = std::strlen(target);
    if (target[0] != '@') StoreLink(store, target, length, line);
    target += length + 1;
  }
}

bool ReserveLinks(LinkStore *store, size_t room) {
  if (room <= store->room) return true;
  room = HeapBlockSize(room);
  char *bytes = static_cast<char *>(HeapAlloc(room));
  if (bytes == nullptr) return false;
  if (store->used > 0) std::memcpy(bytes, store->bytes, store->used);
  HeapFree(store->bytes);
  store->bytes = bytes;
  store->room = room;
  return true;
}

void FreeLinks(LinkStore *store) {
  HeapFree(store->bytes);
  *store = LinkStore{};
}

bool NextLink(LinkCursor *cursor, std::string_view *target, long *line) {
  if (cursor->at == cursor->end) return false;
  cursor->line += static_cast<long>(TakeNumber(&cursor->at));
  size_t length = TakeNumber(&cursor->at);
  *target = std::string_view(cursor->at, length);
  *line = cursor->line;
  cursor->at += length;
  return true;
}

void StartCheckReader(CheckReader *reader, TextStream *stream, char *buffer, LinkStore *links) {
  reader->links = links;
  reader->line = 1;
  reader->stream = stream;
  reader->buffer = buffer;
  reader->in_line = false;
  reader->block = nullptr;
  reader->block_length = reader->at = reader->stream_at = 0;
  reader->block_position = 0;
  reader->in_block = false;
}

CheckedPiece NextCheckedPiece(CheckReader *reader, bool parse) {
  while (!reader->in_line) {
    if (!reader->in_block || reader->at == reader->block_length) TakeBlock(reader);
    if (!reader->in_block) break;
    if (!PassLines(reader, parse)) continue;
    CheckedPiece piece;
    if (PieceInBlock(reader, parse, &piece)) return piece;
    break;
  }
  int64_t before = StreamTell(reader->stream);
  LineRead got = StreamNextLine(reader->stream, reader->buffer, PIECE_LIMIT, true);
  reader->in_line = got.status == READ_OK && !got.line_end;
  int64_t after = StreamTell(reader->stream);
  CheckedPiece piece{reader->line, got.status, got.text, got.length, got.line_end, after, false, false, false, 0};
  // More bytes stored than given: carriage returns were dropped, and one
  // beyond the line end's own may stand inside the line.
  int64_t dropped = after - before - static_cast<int64_t>(got.length) - (got.line_end ? 1 : 0);
  char before_feed = 0;
  bool line_end_only = dropped == 1 && got.line_end && StreamReadAt(reader->stream, after - 2, &before_feed, 1) == 1 &&
                       before_feed == '\r';
  if (got.status == READ_OK && dropped > 0 && !line_end_only)
    piece.lone_return = LoneReturnIn(reader->stream, before, after);
  if (got.line_end) ++reader->line;
  return piece;
}
