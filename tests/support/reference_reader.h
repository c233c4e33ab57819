// The text stream's reading as its rules state it, one byte at a time over
// the whole file as stored, with no buffer to pass lines over in: a piece is
// the bytes up to and including a line feed, at most `limit` of them, every
// carriage return dropped (it does not count), and a 0x1A byte is the end of
// the file. The model tests and the fuzz targets hold the faster readers to
// the pieces, the positions and the end this gives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct ReferenceReader {
  std::string bytes;    // the file as stored
  size_t next = 0;      // the position of the next byte to be read
  bool at_end = false;  // a read has met the end of the file or its 0x1A byte
};

// False when the file cannot be read.
inline bool ReferenceOpen(const std::string &path, ReferenceReader *reader) {
  *reader = ReferenceReader();
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) reader->bytes.append(block, got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

// The next piece, its line feed kept; empty when nothing could be read. A
// piece cut at the limit leaves the end unmet even when the file ends there,
// as a read that has not looked further cannot know it.
inline std::string ReferenceReadPiece(ReferenceReader *reader, size_t limit) {
  std::string piece;
  if (reader->at_end) return piece;
  while (piece.size() < limit) {
    if (reader->next == reader->bytes.size() || reader->bytes[reader->next] == '\x1a') {
      reader->at_end = true;  // a 0x1A byte stays unread: the position points at it
      break;
    }
    char c = reader->bytes[reader->next++];
    if (c == '\r') continue;
    piece += c;
    if (c == '\n') break;
  }
  return piece;
}

inline int64_t ReferenceTell(const ReferenceReader &reader) { return static_cast<int64_t>(reader.next); }
