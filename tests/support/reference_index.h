// The index readers as their rules state them, read one piece at a time with
// nothing passed over in the stream's buffer: the unit tests and the fuzz
// target hold ReadIndexFile, FindInIndexFile and ScanTopics to these, so that
// a faster reader must give exactly the same entries, lookups and title.
//
// An index file: every line is taken whole (its pieces joined); the first is
// the title; each later line is the offset before its first ":" (blanks and a
// sign, then decimal digits of any number, saturating at the 64-bit limits)
// and the name after it, both ending at a zero byte; a line without ":" is no
// entry. A document: piece by piece; "Title:" sets the title; a "Topic:" or
// "@" piece is an entry whose name is the rest of its whole line and whose
// offset is the position after that line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/text_format.h"
#include "support/reference_reader.h"
#include "text/sjis.h"

using ReferenceEntries = std::vector<std::pair<int64_t, std::string>>;

namespace reference_index {

// One piece, or the rest of the line joined to it when `whole`; the line end
// removed. False when nothing could be read.
inline bool ReadPieceOrLine(ReferenceReader *reader, bool whole, std::string *line) {
  *line = ReferenceReadPiece(reader, PIECE_LIMIT);
  if (line->empty()) return false;
  while (whole && line->back() != '\n' && !reader->at_end) {
    std::string piece = ReferenceReadPiece(reader, PIECE_LIMIT);
    if (piece.empty()) break;
    *line += piece;
  }
  if (line->back() == '\n') line->pop_back();
  return true;
}

inline std::string UpToZero(const std::string &text) { return text.substr(0, text.find('\0')); }

inline int64_t Offset(const std::string &text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= 0x09 && text[at] <= 0x0D))) ++at;
  bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  unsigned __int128 magnitude = 0;
  const unsigned __int128 cap = static_cast<unsigned __int128>(INT64_MAX) + 1;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = magnitude * 10 + static_cast<unsigned>(text[at] - '0');
    if (magnitude > cap) magnitude = cap + 1;
  }
  if (negative) return magnitude >= cap ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return magnitude > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(magnitude);
}

}  // namespace reference_index

// `title` keeps what it held when the rules set none; otherwise it gets at
// most title_size - 1 bytes, as the reader's buffer does.
inline ReferenceEntries ReferenceReadIndex(const std::string &path, std::string *title, size_t title_size) {
  using namespace reference_index;
  ReferenceEntries entries;
  ReferenceReader reader;
  if (!ReferenceOpen(path, &reader)) return entries;
  std::string line;
  if (!ReadPieceOrLine(&reader, true, &line)) {
    title->clear();
  } else {
    *title = UpToZero(line).substr(0, title_size - 1);
    while (!reader.at_end && ReadPieceOrLine(&reader, true, &line)) {
      std::string text = UpToZero(line);
      size_t colon = text.find(':');
      if (colon != std::string::npos) entries.push_back({Offset(text.substr(0, colon)), text.substr(colon + 1)});
    }
  }
  return entries;
}

// Every line after the title of an index file, as the reading takes them
// whole: the entry each holds, if any.
struct ReferenceLine {
  bool entry;
  int64_t offset;
  std::string name;
};

inline std::vector<ReferenceLine> ReferenceIndexLines(const std::string &path) {
  using namespace reference_index;
  std::vector<ReferenceLine> lines;
  ReferenceReader reader;
  if (!ReferenceOpen(path, &reader)) return lines;
  std::string line;
  if (ReadPieceOrLine(&reader, true, &line)) {
    while (!reader.at_end && ReadPieceOrLine(&reader, true, &line)) {
      std::string text = UpToZero(line);
      size_t colon = text.find(':');
      if (colon == std::string::npos) lines.push_back({false, 0, ""});
      else lines.push_back({true, Offset(text.substr(0, colon)), text.substr(colon + 1)});
    }
  }
  return lines;
}

// The first entry of the name as a reading of those lines from the head
// finds it: its offset (0 when there is none), and in `read` how many lines
// were read up to and with it (all of them when none is).
inline int64_t ReferenceFindInIndex(const std::vector<ReferenceLine> &lines, const char *name, size_t *read) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].entry && NamesEqual(lines[i].name.c_str(), name)) {
      *read = i + 1;
      return lines[i].offset;
    }
  *read = lines.size();
  return 0;
}

inline ReferenceEntries ReferenceScan(const std::string &path, std::string *title, size_t title_size) {
  using namespace reference_index;
  ReferenceEntries entries;
  ReferenceReader reader;
  if (!ReferenceOpen(path, &reader)) return entries;
  while (!reader.at_end) {
    std::string line = ReferenceReadPiece(&reader, PIECE_LIMIT);
    if (line.empty()) break;
    MarkerKind kind = MarkerOf(line.c_str());
    bool is_title = IsTitleLine(line.c_str());
    bool line_end = line.back() == '\n';
    if (line_end) line.pop_back();
    if (is_title) {
      *title = UpToZero(line.substr(6)).substr(0, title_size - 1);
    } else if (kind == TOPIC_MARKER || kind == AT_MARKER) {
      std::string rest;
      if (!line_end && !reader.at_end && ReadPieceOrLine(&reader, true, &rest)) line += rest;
      entries.push_back({ReferenceTell(reader), UpToZero(line.substr(kind == TOPIC_MARKER ? 6 : 1))});
    }
  }
  return entries;
}
