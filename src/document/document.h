// The open document: its stream, its index and its cache of loaded topics in
// order of use, most recent first, kept to CACHE_LIMIT after every load.
#pragma once

#include <cstdint>

#include "base/chain.h"
#include "document/topic_records.h"
#include "platform/text_stream.h"

constexpr int CACHE_LIMIT = 10;
constexpr size_t PATH_SIZE = 512;

struct Document {
  Chain topics;            // loaded Topics, most recently used first
  Chain index;             // IndexEntry records, in document order
  TextStream *file;        // the document, open for reading
  int16_t back_count;      // back steps since the last FindTopic
  bool read_failed;        // the last FindTopic's load met a read error
  char path[PATH_SIZE];    // the file name as opened
};

// Title of the document opened last (at most 511 bytes, from its index file
// or scan); the program-wide title that -M writes, apart from the shorter
// title line text of the viewer.
const char *DocumentTitle();

// A new Document, or null after printing its message (also when the scan
// of the document met a read error: an index of part of it is no index).
// An index file that cannot be read to its end is passed over for a scan.
Document *OpenDocument(const char *document_name, const char *index_name);
void CloseDocument(Document *document);
// The topic of that name, loaded and cached when it is not cached yet. The
// first topic of the cache (the one on view, null when none is cached) when
// the name is not in the index, or when a read error kept the topic from
// loading; then `read_failed` is set until the next FindTopic.
Topic *FindTopic(Document *document, const char *name);
Topic *StepBack(Document *document);
void SaveIndexFile(Document *document, const char *file_name);

Document *NewDocument(TextStream *file, const char *name);
Topic *FindCachedTopic(Document *document, const char *name);
void FreeCachedTopics(Document *document);
