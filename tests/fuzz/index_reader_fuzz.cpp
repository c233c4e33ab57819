// An arbitrary file read as an index file and scanned as a document: each
// gives exactly the entries and the title of the reference reading
// (tests/support/reference_index.h; the readers pass lines over in the
// stream's buffer), and every lookup on the result stays inside its buffers.
// Read as an index file it also gives, without making entries, the same title
// and the first entry of every name the entries hold, with the lines read up
// to it, as the reading line by line does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document/text_format.h"
#include "document/topic_index.h"
#include "document/topic_records.h"
#include "fuzz_support.h"
#include "support/reference_index.h"
#include "platform/text_stream.h"
#include "text/block_scan.h"
#include "text/sjis.h"

using Entries = ReferenceEntries;

// Every neighbour's name is read whole, so that one the index does not hold
// whole and terminated shows.
static void WalkIndex(Chain *index) {
  size_t read = 0;
  for (Chain *at = index->link; at != END_MARK; at = at->link) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    SerchIndex(index, entry->name);
    if (const char *next = NextEntryName(index, entry->name)) read += std::strlen(next);
    if (const char *previous = PreviousEntryName(index, entry->name)) read += std::strlen(previous);
  }
  if (read == SIZE_MAX) std::abort();  // keeps the reads
}

// The title read alone and the lookups through the file, against the
// reading line by line: the offset of each name's first entry and the lines
// read up to it, for the names of the entries, each also in the other case
// and cut by its last byte, and a name that is none, with both walks of the
// look through the stream's buffer.
static void LookThroughFile(const char *path, const Entries &expected, const std::string &expected_title) {
  TextStream *stream = StreamOpen(path, "r");
  if (stream == nullptr) return;
  char title[512];
  if (ReadIndexTitle(stream, title, sizeof title) != READ_OK || expected_title != title) std::abort();
  std::vector<ReferenceLine> lines = ReferenceIndexLines(path);
  std::vector<std::string> names = {"\x01" "absent"};
  for (const auto &entry : expected) {
    if (names.size() > 64) break;  // each lookup reads from the head: a few suffice
    names.push_back(entry.second);
    std::string other = entry.second;
    for (char &c : other) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
    names.push_back(other);
    if (!other.empty()) names.push_back(other.substr(0, other.size() - 1));
  }
  for (ScanForm form : {SCAN_WIDE, SCAN_SSE2, SCAN_PLAIN}) {
    UseScanForm(form);
    for (const std::string &name : names) {
      size_t expected_lines = 0;
      int64_t first = ReferenceFindInIndex(lines, name.c_str(), &expected_lines);
      int64_t offset = -1;
      size_t read = 0;
      if (FindInIndexFile(stream, name.c_str(), &offset, &read) != READ_OK || offset != first || read != expected_lines)
        std::abort();
    }
  }
  UseScanForm(ChosenScanForm());
  StreamClose(stream);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = WriteScratchFile(data, size);
  if (path == nullptr) return 0;
  char title[512];
  // Read as an index file, then scanned in each form of the scanner.
  for (int pass = 0; pass < 4; ++pass) {
    TextStream *stream = StreamOpen(path, "r");
    if (stream == nullptr) return 0;
    Chain index;
    InitChain(&index);
    std::memset(title, 'x', sizeof title);
    title[0] = '\0';  // the caller empties the title first, as opening a document does
    UseScanForm(pass == 0 ? ChosenScanForm() : static_cast<ScanForm>(pass - 1));
    if (pass == 0) ReadIndexFile(stream, &index, title, sizeof title);
    else ScanTopics(stream, &index, title, sizeof title);
    UseScanForm(ChosenScanForm());
    StreamClose(stream);
    if (strnlen(title, sizeof title) >= sizeof title) std::abort();
    Entries entries;
    for (Chain *at = index.link; at != END_MARK; at = at->link)
      entries.push_back({RecordOf<IndexEntry>(at)->offset, RecordOf<IndexEntry>(at)->name});
    std::string expected_title;
    Entries expected = pass == 0 ? ReferenceReadIndex(path, &expected_title, sizeof title)
                                 : ReferenceScan(path, &expected_title, sizeof title);
    if (entries != expected) std::abort();
    if (expected_title != title) std::abort();
    if (pass == 0) LookThroughFile(path, expected, expected_title);
    WalkIndex(&index);
    FreeChain(&index);
  }
  return 0;
}
