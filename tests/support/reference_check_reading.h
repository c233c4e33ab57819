// The check's reader against the reading piece by piece with the store's own
// per-line rules (StreamNextLine, FirstInvalidAndZero, LineNeedsParse,
// ParseSpanTargets), for the model test and the fuzz target alike.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "authoring/check_reader.h"
#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_index.h"
#include "platform/text_stream.h"
#include "text/sjis.h"

// How many lines each way took, so that a test can tell that the pass took
// most of them itself.
struct CheckReadingTally {
  size_t passed = 0, clean = 0, plain = 0, parsed = 0;
};

// Reads the file both ways, asking the reader for parses on every piece but
// every `unparsed_every`-th; "" when the pieces, the lines passed over and
// the links stored agree, otherwise what differs first.
inline std::string CompareCheckReading(const char *path, size_t unparsed_every, CheckReadingTally *tally) {
  TextStream *reference = StreamOpen(path, "r");
  TextStream *stream = StreamOpen(path, "r");
  if (reference == nullptr || stream == nullptr) {
    StreamClose(reference);
    StreamClose(stream);
    return "cannot open the file";
  }
  std::vector<char> reference_buffer(LINE_BUFFER_SIZE), buffer(LINE_BUFFER_SIZE);
  LinkStore links, expected_links;
  CheckReader reader;
  StartCheckReader(&reader, stream, buffer.data(), &links);
  ParseWork work;
  ParseNotes notes;
  ParseTargets targets;
  auto clean = [](const char *text, size_t length) {
    size_t zero;
    return FirstInvalidAndZero(text, length, &zero) == length && zero == length;
  };
  auto notes_clear = [&] { return !notes.source_cut && !notes.display_cut && notes.unclosed_column < 0; };
  std::string differs;
  long line = 1;  // of the reference's next piece
  for (size_t index = 0; differs.empty(); ++index) {
    std::string where = "piece " + std::to_string(index) + ", line " + std::to_string(line) + ": ";
    bool parse = unparsed_every == 0 || index % unparsed_every != 0;
    CheckedPiece piece = NextCheckedPiece(&reader, parse);
    // The lines passed over are those in which the check has nothing to do,
    // or whose links the reader stored.
    for (; line < piece.line && differs.empty(); ++line) {
      LineRead got = StreamNextLine(reference, reference_buffer.data(), PIECE_LIMIT, true);
      if (got.status != READ_OK || !got.line_end) differs = where + "a line passed over is no whole piece";
      else if (!clean(got.text, got.length)) differs = where + "a line passed over holds invalid or zero bytes";
      else if (MayHoldIndexRole(got.text, got.length)) differs = where + "a marker or title line passed over";
      else if (parse && LineNeedsParse(got.text, got.length)) {
        ParseSpanTargets(got.text, got.length, &work, &notes, &targets);
        if (!notes_clear()) differs = where + "a line passed over has notes";
        StoreLinks(&expected_links, &targets, line);
        ++tally->parsed;
      }
      ++tally->passed;
    }
    if (!differs.empty()) break;
    LineRead got = StreamNextLine(reference, reference_buffer.data(), PIECE_LIMIT, true);
    if (piece.status != got.status) {
      differs = where + "the reading ends otherwise";
      break;
    }
    if (got.status != READ_OK) break;
    std::string text(got.text, got.length);
    if (piece.line != line || std::string(piece.text, piece.length) != text || piece.line_end != got.line_end ||
        piece.after != StreamTell(reference)) {
      differs = where + "another piece (" + std::to_string(piece.length) + " bytes against " +
                std::to_string(got.length) + ")";
      break;
    }
    if (piece.clean) {
      if (!clean(text.data(), text.size())) differs = where + "said clean";
      ++tally->clean;
    }
    if (piece.plain) {
      if (LineNeedsParse(text.data(), text.size())) differs = where + "said plain";
      ++tally->plain;
    }
    if (piece.parsed) {
      ParseSpanTargets(text.data(), text.size(), &work, &notes, &targets);
      if (!parse) differs = where + "parsed unasked";
      if (std::string(reader.targets.bytes, reader.targets.used) != std::string(targets.bytes, targets.used) ||
          reader.targets.count != targets.count || !notes_clear())
        differs = where + "other targets";
      StoreLinks(&links, &reader.targets, line);
      StoreLinks(&expected_links, &targets, line);
      ++tally->parsed;
    }
    if (got.line_end) ++line;
  }
  if (differs.empty() && (std::string(links.bytes, links.used) != std::string(expected_links.bytes, expected_links.used) ||
                          links.count != expected_links.count))
    differs = "other links stored";
  FreeLinks(&links);
  FreeLinks(&expected_links);
  StreamClose(reference);
  StreamClose(stream);
  return differs;
}
