// An arbitrary file read as an index file and scanned as a document: each
// gives exactly the entries and the title of the reference reading
// (tests/support/reference_index.h; the readers pass lines over in the
// stream's buffer), and every lookup on the result stays inside its buffers.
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
#include "text/sjis.h"

using Entries = ReferenceEntries;

static void WalkIndex(Chain *index) {
  char neighbour[512] = "";
  for (Chain *at = index->link; at != END_MARK; at = at->link) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    SerchIndex(index, entry->name);
    NextIndexName(index, entry->name, neighbour, sizeof neighbour);
    PreviousIndexName(index, entry->name, neighbour, sizeof neighbour);
    if (strnlen(neighbour, sizeof neighbour) >= sizeof neighbour) std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = WriteScratchFile(data, size);
  if (path == nullptr) return 0;
  char title[512];
  for (int pass = 0; pass < 2; ++pass) {
    TextStream *stream = StreamOpen(path, "r");
    if (stream == nullptr) return 0;
    Chain index;
    InitChain(&index);
    std::memset(title, 'x', sizeof title);
    title[0] = '\0';  // the caller empties the title first, as opening a document does
    if (pass == 0) ReadIndexFile(stream, &index, title, sizeof title);
    else ScanTopics(stream, &index, title, sizeof title);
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
    WalkIndex(&index);
    FreeChain(&index);
  }
  return 0;
}
