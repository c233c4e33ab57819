// A search text and a topic's bytes: every match found in the topic's display
// text lies on whole characters, and wherever the display text holds a match
// the raw search of the bytes as stored finds a place, both ways. The first
// byte of the input gives the search text's length, the next bytes are it,
// and the rest is the topic's text after its marker line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/raw_search.h"
#include "document/search_text.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "document/topic_records.h"
#include "fuzz_support.h"
#include "platform/text_stream.h"
#include "text/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  size_t text_length = 1 + data[0] % 12;
  if (size < 1 + text_length) return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), text_length);
  if (text.find('\0') != std::string::npos) return 0;
  SearchText search;
  if (!PrepareSearchText(&search, text.c_str())) return 0;
  std::string document = "Topic:t\r\n" + std::string(reinterpret_cast<const char *>(data + 1 + text_length),
                                                     size - 1 - text_length);
  const char *path = WriteScratchFile(reinterpret_cast<const uint8_t *>(document.data()), document.size());
  if (path == nullptr) return 0;
  TextStream *stream = StreamOpen(path, "r");
  if (stream == nullptr) return 0;
  Topic *topic = LoadTopicFile(stream, 9, "t");
  bool shown = false;
  if (topic != nullptr) {
    for (Chain *at = topic->lines.link; at != END_MARK; at = at->link) {
      const char *line = DisplayText(topic, at);
      long length;
      for (long found = 0; (found = FindInDisplay(&search, line, found, &length)) >= 0; found += length) {
        shown = true;
        if (ByteClassAt(line, found) == BYTE_TRAIL) std::abort();
        // The byte after the match is no second half of its last character
        // (a lead byte alone at the end of the line is a whole one).
        if (line[found + length] != '\0' && ByteClassAt(line, found + length) == BYTE_TRAIL) std::abort();
      }
    }
    FreeTopic(topic);
  }
  RawSearch raw;
  if (StartRawSearch(&raw, &search, stream) == 0) {
    int64_t end = static_cast<int64_t>(document.size());
    int64_t first = RawFindFirst(&raw, stream, 9, end);
    int64_t last = RawFindLast(&raw, stream, 9, end);
    if (shown && (first < 9 || last < 9)) std::abort();
    if (first >= end || last >= end || (first >= 0) != (last >= 0) || (first >= 0 && last < first)) std::abort();
    EndRawSearch(&raw);
  }
  StreamClose(stream);
  return 0;
}
