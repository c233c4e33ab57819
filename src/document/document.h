// The open document: its stream, its index and its cache of loaded topics in
// order of use, most recent first, kept to CACHE_LIMIT after every load.
#pragma once

#include <cstdint>

#include "base/chain.h"
#include "document/topic_index.h"
#include "document/topic_records.h"
#include "platform/files.h"
#include "platform/text_stream.h"
#include "text/encoding.h"

constexpr int CACHE_LIMIT = 10;
// Any path the host takes fits; start-up refuses a longer one.
constexpr size_t PATH_SIZE = HOST_PATH_SIZE;
constexpr size_t TITLE_SIZE = 512;

struct Document {
  Chain topics;            // loaded Topics, most recently used first
  Chain index;             // IndexEntry records, in document order, once built:
                           // go through DocumentIndex
  TopicScan scan;          // the scan that builds it, while it has not ended
  Arena index_entries;     // where the index's entries live
  TextStream *index_file;  // the index file, open until its entries are built
                           // (null when they are, or the index is a scan)
  TextStream *file;        // the document, open for reading
  char *line;              // the line buffer of every read of the document and
                           // its index file, taken at the open so that a
                           // lookup never needs one
  int16_t back_count;      // back steps since the last FindTopic
  ReadResult lookup;       // how the last lookup's load went: READ_OK, or
                           // READ_ERROR or READ_NO_MEMORY (see FindTopic)
  bool index_scanned;      // the index came from a scan of this text
  IndexNames names;        // built by a lookup that walks far
  bool looked_up;          // a lookup has walked the index before
  bool rescanned;          // RescanIndex replaced an index that no longer matched
  bool rescan_untold;      // a scan replaced the index (RescanIndex, or an index
                           // file older than the document) and the user has
                           // not been told yet: whoever tells clears it
  ReadRefusal index_refused;  // READ_OPEN_FAILED, or why the index file was
                              // passed over for a scan (a FIFO, another user's
                              // link), which the driver tells once and clears
  char refused_index[PATH_SIZE];  // that index file's name
  bool walked_far;         // a lookup through the index file went far into it
  char path[PATH_SIZE];    // the file name as opened
  char index_path[PATH_SIZE];  // the index file's name as asked for; empty for none
  FileStamp file_stamp;    // the document's file as it was just before it was opened
  bool file_known;         // file_stamp holds it
  FileStamp seen_stamp;    // a change seen at the last check, not yet still long enough
  bool seen_known;         // seen_stamp holds one
  Encoding found_encoding; // what its first bytes look like (DetectEncoding);
                           // start-up fixes the encoding from it, the
                           // setting and the option
};

// Title of the document opened last (at most 511 bytes, from its index file
// or scan; empty when it has none); the program-wide title that -M writes.
// It changes when the document is opened and when a scan replaces the
// index; the title line shows it from the next screen.
const char *DocumentTitle();

// Why OpenDocument gave no document, for the caller to report.
struct OpenFailure {
  ReadResult read;  // READ_ERROR: the file could not be opened (see host_error)
                    // or its scan met a read error; READ_NO_MEMORY: memory ran out
  int host_error;   // the host's reason (errno) when the open itself was refused, else 0
  bool no_record;   // the memory ran out for the Document record itself
  ReadRefusal refusal = READ_OPEN_FAILED;  // why the open refused the file, when it did
};
// A new Document, or null with the reason in `failure` (also when the scan
// of the document met a read error or ran out of memory for an entry: an
// index of part of it is no index).
// Nothing is written. An index file that cannot be read to its end is passed
// over for a scan, and so is one older than the document (`rescan_untold` is
// then set). With `scan_later`, the scan is not made here but by the first
// lookup, which, for the screen, stops it at the topic it finds: the first
// screen comes before the rest of the document is read, and a read error
// shows then (DocumentScanFailure), not here.
Document *OpenDocument(const char *document_name, const char *index_name, OpenFailure *failure = nullptr,
                       bool scan_later = false);
void CloseDocument(Document *document);
// The topic of that name, loaded and cached when it is not cached yet. When
// the name is not in the index, or a read error kept the topic from loading:
// the first topic of the cache (the one on view; null when none is cached),
// and after a read error `lookup` is READ_ERROR until the next lookup. When
// memory ran out with no cached topic left to drop, `lookup` is
// READ_NO_MEMORY and what comes back is not to be shown: the run cannot go
// on. An index file that no longer matches the document is replaced by a
// scan of the document, once, on the way. With `for_screen`, a long topic
// may come paused after its first Lines (topic_loading.h), for a screen that
// draws them first: FinishShownTopic then gives the topic to show.
Topic *FindTopic(Document *document, const char *name, bool for_screen = false);
Topic *StepBack(Document *document);
// Writes the index into a new file beside the named one and renames it over
// that name, so the name holds the old index or the whole new one, never a
// part. 0 done (or left alone: the name reaches the document itself), -1
// with errno when a write, the sync, the close or the rename failed, or when
// the scan that stands for the index could not read the whole document
// (ENOMEM, EIO; nothing is written); the old file is then as it was.
int SaveIndexFile(Document *document, const char *file_name);
// Replaces the index with a scan of the document (an index file that no
// longer matches) and sets `rescan_untold`. READ_OK, or READ_ERROR when a
// read failed, READ_NO_MEMORY when an entry could not be had (the index then
// holds what was read before it, and DocumentScanFailure says so too).
ReadResult RescanIndex(Document *document);
// The topic whose text begins at the offset, by the name it goes by there
// (from its index entry): from the cache or loaded into it, as FindTopic
// does. This reaches a topic whose name an earlier topic also has. An
// offset that follows no marker line of the name (an index file that no
// longer matches, or a place kept from before the document was opened anew
// that its text no longer bears out) finds the topic as FindTopic would,
// after the scan.
Topic *FindTopicAt(Document *document, int64_t offset, const char *name, bool for_screen = false);
// The topic to show, once the first window of a topic that a lookup for the
// screen gave has been drawn: the topic itself, read whole (its Lines may
// have moved), or as it was when it came whole. When its rest could not be
// read, the topic is dropped from the cache and freed, and what a whole load
// that failed the same way gives comes instead: after a read error, the first
// topic of the cache (or null) with `lookup` READ_ERROR; out of memory, the
// topic loaded again whole, as FindTopicAt does (cached topics dropped while
// memory runs short; READ_NO_MEMORY when none is left).
Topic *FinishShownTopic(Document *document, Topic *topic);
// The cached topic loaded from that offset under that name, or null.
Topic *FindCachedTopicAt(Document *document, int64_t offset, const char *name);
// Takes a topic the caller loaded (LoadTopicFile at an index entry's offset)
// into the cache as FindTopicAt would have, its `shadowed` set by the
// caller; returns it.
Topic *KeepLoadedTopic(Document *document, Topic *topic);

// A scan that stopped at the topic of a lookup for the screen and has the
// rest of the document to read, which FinishDocumentScan reads once that
// topic is drawn, before anything else is done (any walk of the index would
// read it first too). Its result: READ_OK, or what DocumentScanFailure gives.
bool DocumentScanPaused(const Document *document);
ReadResult FinishDocumentScan(Document *document);
// READ_OK, unless the scan that stands for the index could not read the
// whole document: READ_ERROR, or READ_NO_MEMORY. The index then holds part
// of the document, which is no index: the run cannot go on.
ReadResult DocumentScanFailure(const Document *document);

// The index's entries. An index file is only looked through for the topics
// asked for until something needs every entry (a lookup that walks far, the
// neighbours of a topic, the topic list, writing the index): then its entries
// are read, or the document scanned when the file cannot be read to its end.
Chain *DocumentIndex(Document *document);

// True when the index holds a topic of the name, looked up as FindTopic
// looks it up (through the table of names once one lookup walked far).
bool DocumentHasTopic(Document *document, const char *name);

// A Document on the open file with its line buffer, or null when memory ran
// out for either.
Document *NewDocument(TextStream *file, const char *name);
Topic *FindCachedTopic(Document *document, const char *name);
void FreeCachedTopics(Document *document);
