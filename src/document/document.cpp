// The open document and its cache of loaded topics. The cache order is the
// order of last use: the topic on the screen first, the next to be dropped
// last. A load that runs out of memory drops topics from the end and tries
// again until it succeeds or nothing is left to drop.
#include "document/document.h"

#include <cerrno>
#include <cstring>

#include "base/messages.h"
#include "base/reserve.h"
#include "document/text_format.h"
#include "document/topic_index.h"
#include "document/topic_loading.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "text/encoding_detection.h"
#include "text/sjis.h"

static char document_title[TITLE_SIZE];

const char *DocumentTitle() { return document_title; }

static void CopyCut(char *buffer, size_t size, const char *text) {
  size_t length = 0;
  while (length < size - 1 && text[length] != '\0') ++length;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

// The record, then its line buffer: `failure` tells which could not be had.
static Document *MakeDocument(TextStream *file, const char *name, OpenFailure *failure) {
  auto *document = static_cast<Document *>(HeapAlloc(sizeof(Document)));
  if (document == nullptr) {
    *failure = OpenFailure{READ_NO_MEMORY, 0, true};
    return nullptr;
  }
  document->line = TakeLineBuffer();
  if (document->line == nullptr) {
    HeapFree(document);
    *failure = OpenFailure{READ_NO_MEMORY, 0, false};
    return nullptr;
  }
  InitChain(&document->topics);
  InitChain(&document->index);
  document->scan = TopicScan{};
  InitArena(&document->index_entries);
  document->index_file = nullptr;
  document->file = file;
  document->back_count = 0;
  document->lookup = READ_OK;
  document->index_scanned = false;
  document->names = IndexNames{nullptr, NameTable{}, nullptr, nullptr};
  document->looked_up = false;
  document->walked_far = false;
  document->rescanned = false;
  document->rescan_untold = false;
  document->index_refused = READ_OPEN_FAILED;
  document->refused_index[0] = '\0';
  CopyCut(document->path, sizeof document->path, name);
  document->index_path[0] = '\0';
  document->file_known = false;
  document->seen_known = false;
  return document;
}

Document *NewDocument(TextStream *file, const char *name) {
  OpenFailure failure;
  return MakeDocument(file, name, &failure);
}

// An index file written before the document's last change cannot be trusted.
// The document's stamp is the one its open took, a moment before.
static bool IndexOlderThanDocument(const Document *document, const char *index_name) {
  FileStamp index_stamp;
  return document->file_known && FileStatus(index_name, &index_stamp) == 0 &&
         OlderStamp(&index_stamp, &document->file_stamp);
}

static void ForgetIndexFile(Document *document) {
  StreamClose(document->index_file);
  document->index_file = nullptr;
}

// The index emptied, its entries and the table of their names released.
static void DropIndex(Document *document) {
  DropTopicScan(&document->scan);
  FreeIndexNames(&document->names);
  InitChain(&document->index);
  FreeArena(&document->index_entries);
}

// The scan that stands in for an index file that cannot be read to its
// end, as at the open: part of an index could send every later topic to the
// wrong place or to none.
// It is the document's own scan, so that a scan that could not read the
// whole document is told by DocumentScanFailure to every caller after it,
// as at the open.
static ReadResult ScanInstead(Document *document) {
  ForgetIndexFile(document);
  DropIndex(document);
  StartTopicScan(&document->scan, document->file, &document->index, document_title, sizeof document_title,
                 &document->index_entries, document->line);
  document->index_scanned = true;
  return RunTopicScan(&document->scan);
}

Chain *DocumentIndex(Document *document) {
  if (document->index_file != nullptr) {
    char title[TITLE_SIZE];
    if (ReadIndexFile(document->index_file, &document->index, title, sizeof title, &document->index_entries,
                      document->line) != READ_OK) {
      ScanInstead(document);
    }
    ForgetIndexFile(document);
  }
  RunTopicScan(&document->scan);
  return &document->index;
}

bool DocumentScanPaused(const Document *document) { return document->scan.stage == SCAN_STOPPED; }

ReadResult FinishDocumentScan(Document *document) { return RunTopicScan(&document->scan); }

ReadResult DocumentScanFailure(const Document *document) {
  return TopicScanEnded(&document->scan) ? document->scan.result : READ_OK;
}

ReadResult RescanIndex(Document *document) {
  document->rescanned = true;
  ForgetIndexFile(document);
  DropIndex(document);
  document_title[0] = '\0';
  StartTopicScan(&document->scan, document->file, &document->index, document_title, sizeof document_title,
                 &document->index_entries, document->line);
  document->index_scanned = true;
  document->rescan_untold = true;
  return RunTopicScan(&document->scan);
}

// The index file, when it is one to read: another kind of file, or another
// user's link, is passed over for the scan, and recorded for the word on the
// first screen.
static TextStream *OpenIndexFile(Document *document, const char *index_name) {
  ReadRefusal refusal;
  TextStream *file = StreamOpenRead(index_name, &refusal);
  if (file == nullptr && refusal != READ_OPEN_FAILED) {
    document->index_refused = refusal;
    CopyCut(document->refused_index, sizeof document->refused_index, index_name);
  }
  return file;
}

// The encoding the document's first bytes look like, from a bounded sample
// of them: a large document costs no more than a small one. A byte-order
// mark belongs to no line.
static void FindEncoding(Document *document) {
  document->found_encoding = ENC_SJIS;
  // Kept for the run: a document that opens never fails for want of it.
  static char sample[DETECTION_SAMPLE_BYTES];
  long got = StreamReadAt(document->file, 0, sample, DETECTION_SAMPLE_BYTES);
  if (got > 0) {
    size_t length = static_cast<size_t>(got);
    document->found_encoding = DetectEncoding(sample, length);
    if (Utf8BomBytes(sample, length) != 0) StreamTextStartsAt(document->file, UTF8_BOM_BYTES);
  }
}

Document *OpenDocument(const char *document_name, const char *index_name, OpenFailure *failure, bool scan_later) {
  OpenFailure why{READ_OK, 0, false};
  if (failure == nullptr) failure = &why;
  // Taken before the open: a change between the two shows as one later,
  // never the other way round.
  FileStamp stamp;
  bool stamp_taken = FileStatus(document_name, &stamp) == 0;
  ReadRefusal refusal;
  TextStream *file = StreamOpenRead(document_name, &refusal);
  if (file == nullptr) {
    *failure = OpenFailure{READ_ERROR, errno, false, refusal};
    return nullptr;
  }
  Document *document = MakeDocument(file, document_name, failure);
  if (document == nullptr) {
    StreamClose(file);
    return nullptr;
  }
  document->file_stamp = stamp;
  document->file_known = stamp_taken;
  if (index_name != nullptr) CopyCut(document->index_path, sizeof document->index_path, index_name);
  FindEncoding(document);
  document_title[0] = '\0';
  TextStream *index_file = index_name != nullptr ? OpenIndexFile(document, index_name) : nullptr;
  ReadResult read = READ_END;  // no index file read
  if (index_file != nullptr && IndexOlderThanDocument(document, index_name)) {
    StreamClose(index_file);
    document->rescan_untold = true;
  } else if (index_file != nullptr) {
    // Only the title before the first screen: the entries are looked
    // through for the topics asked for, and read when all are needed.
    read = ReadIndexTitle(index_file, document_title, sizeof document_title, document->line);
    if (read == READ_OK) {
      document->index_file = index_file;
    } else {
      // Part of an index could send every later topic to the wrong place or
      // to none: the document itself is read instead, as without the file.
      StreamClose(index_file);
      document_title[0] = '\0';
    }
  }
  if (read != READ_OK && scan_later) {
    StartTopicScan(&document->scan, document->file, &document->index, document_title, sizeof document_title,
                   &document->index_entries, document->line);
    document->index_scanned = true;
  } else if (read != READ_OK) {
    ReadResult scanned = ScanTopics(document->file, &document->index, document_title, sizeof document_title,
                                    &document->index_entries, document->line);
    if (scanned != READ_OK) {
      *failure = OpenFailure{scanned, 0, false};
      CloseDocument(document);
      return nullptr;
    }
    document->index_scanned = true;
  }
  return document;
}

void FreeCachedTopics(Document *document) {
  for (Chain *topic = PopFront(&document->topics); topic != END_MARK; topic = PopFront(&document->topics))
    FreeTopic(RecordOf<Topic>(topic));
}

void CloseDocument(Document *document) {
  ForgetIndexFile(document);
  FreeCachedTopics(document);
  DropIndex(document);
  StreamClose(document->file);
  HeapFree(document->line);
  HeapFree(document);
}

Topic *FindCachedTopic(Document *document, const char *name) {
  for (Chain *at = document->topics.link; at != END_MARK; at = at->link) {
    Topic *topic = RecordOf<Topic>(at);
    if (!topic->shadowed && NamesEqual(topic->name, name)) return topic;
  }
  return nullptr;
}

static Topic *FirstTopic(Document *document) {
  return document->topics.link == END_MARK ? nullptr : RecordOf<Topic>(document->topics.link);
}

static void DropLastTopic(Document *document) {
  Chain *last = LastLink(&document->topics);
  Unlink(&document->topics, last);
  FreeTopic(RecordOf<Topic>(last));
}

static Topic *FindTopicNamed(Document *document, const char *name, bool for_screen);
// Loads the topic at the offset to the front of the cache, dropping topics
// from its end while memory runs short; with `may_pause`, a long one may come
// paused after its first Lines.
static Topic *LoadIntoCache(Document *document, int64_t offset, const char *name, bool shadowed, bool may_pause) {
  Topic *topic;
  ReadResult failure;
  while ((topic = LoadTopicFile(document->file, offset, name, &failure, may_pause)) == nullptr) {
    if (failure == READ_ERROR || document->topics.link == END_MARK) {
      document->lookup = failure;
      return FirstTopic(document);
    }
    DropLastTopic(document);
  }
  topic->shadowed = shadowed;
  return KeepLoadedTopic(document, topic);
}

Topic *KeepLoadedTopic(Document *document, Topic *topic) {
  document->back_count = 0;
  PushFront(&document->topics, LinkOf(topic));
  if (Count(&document->topics) > CACHE_LIMIT) DropLastTopic(document);
  return topic;
}

Topic *FindCachedTopicAt(Document *document, int64_t offset, const char *name) {
  for (Chain *at = document->topics.link; at != END_MARK; at = at->link) {
    Topic *topic = RecordOf<Topic>(at);
    if (topic->offset == offset && NamesEqual(topic->name, name)) return topic;
  }
  return nullptr;
}

// The lookups work on a copy of the name, whole: it may be a hotspot's
// target inside a cached topic that a retry frees, or an entry's name in an
// index that a scan replaces, and marker lines are taken whole, so a name
// may be longer than a line buffer. The copy is in `short_name` when it
// fits; otherwise on the heap, for FreeNameCopy. Null when memory runs out
// for it: the lookup then ends as a load without memory does.
static char *CopyWholeName(Document *document, const char *asked, char *short_name, size_t size) {
  size_t length = std::strlen(asked) + 1;
  char *name = length <= size ? short_name : static_cast<char *>(HeapAlloc(length));
  if (name == nullptr) {
    document->lookup = READ_NO_MEMORY;
    return nullptr;
  }
  std::memcpy(name, asked, length);
  return name;
}

static void FreeNameCopy(char *name, const char *short_name) {
  if (name != short_name) HeapFree(name);
}

Topic *FinishShownTopic(Document *document, Topic *topic) {
  if (!TopicLoadPaused(topic) || FinishTopicLoad(topic)) return topic;
  // The cut topic goes as a lookup whose load failed would have left it.
  ReadResult failure = PausedLoadFailure(topic);
  char short_name[LINE_BUFFER_SIZE];
  char *name = CopyWholeName(document, topic->name, short_name, sizeof short_name);
  int64_t offset = topic->offset;
  bool shadowed = topic->shadowed;
  Unlink(&document->topics, LinkOf(topic));
  FreeTopic(topic);
  if (name == nullptr) return FirstTopic(document);
  Topic *again;
  if (failure == READ_ERROR) {
    document->lookup = READ_ERROR;
    again = FirstTopic(document);
  } else {
    again = LoadIntoCache(document, offset, name, shadowed, false);  // whole, this time
    // The pass goes on with the topic that came instead, with the reserve
    // taken again as the next pass would take it.
    AcquireReserve();
  }
  FreeNameCopy(name, short_name);
  return again;
}

static Topic *FindTopicAtNamed(Document *document, int64_t offset, const char *name, bool for_screen);

Topic *FindTopicAt(Document *document, int64_t offset, const char *asked, bool for_screen) {
  char short_name[LINE_BUFFER_SIZE];
  document->lookup = READ_OK;
  char *name = CopyWholeName(document, asked, short_name, sizeof short_name);
  if (name == nullptr) return FirstTopic(document);
  Topic *topic = FindTopicAtNamed(document, offset, name, for_screen);
  FreeNameCopy(name, short_name);
  return topic;
}

static Topic *FindTopicAtNamed(Document *document, int64_t offset, const char *name, bool for_screen) {
  document->back_count = 0;
  document->lookup = READ_OK;
  Topic *cached = FindCachedTopicAt(document, offset, name);
  if (cached != nullptr) {
    Unlink(&document->topics, LinkOf(cached));
    PushFront(&document->topics, LinkOf(cached));
    return cached;
  }
  // A stale index file's offset, or one kept from before the document was
  // opened anew (the edit's) that its text no longer bears out: the name is
  // all that is left to go by, after a scan where the index came from a file.
  if (!MarkerLineEndsAt(document->file, offset, name, document->line))
    return FindTopicNamed(document, name, for_screen);
  return LoadIntoCache(document, offset, name, SerchIndex(DocumentIndex(document), name) != offset, for_screen);
}

// A topic whose offset does not follow a marker line of its name is how an
// index file that no longer matches the document shows; the lookup by name
// then goes through a scan's index instead (FindTopicNamed).
Topic *FindTopic(Document *document, const char *asked, bool for_screen) {
  char short_name[LINE_BUFFER_SIZE];
  document->lookup = READ_OK;
  char *name = CopyWholeName(document, asked, short_name, sizeof short_name);
  if (name == nullptr) return FirstTopic(document);
  Topic *topic = FindTopicNamed(document, name, for_screen);
  FreeNameCopy(name, short_name);
  return topic;
}

// Lookups walk the index from its head until one has to walk far; that one
// builds the table of names, and every later lookup goes through it. A
// document read only near its start never pays for the table, nor does the
// first topic's lookup, which comes before the first screen.
static const size_t WALK_BEFORE_TABLE = 256;

// The offset of the name's entry in `offset` (0 when the index has none).
// READ_ERROR when the index file could not be looked through and the scan
// that stands in for it could not be read to its end either.
static ReadResult IndexOffset(Document *document, const char *name, int64_t *offset) {
  *offset = 0;
  if (document->index_file != nullptr && !document->walked_far) {
    // Lookups look through the file, with no entry made, until one has to
    // go far into it: the first screen's topic costs no entries, and the
    // first link none; after that the entries and their table pay.
    size_t lines = 0;
    ReadResult found = FindInIndexFile(document->index_file, name, offset, &lines, document->line);
    if (found == READ_OK) {
      document->walked_far = lines > WALK_BEFORE_TABLE;
      document->looked_up = true;
      return READ_OK;
    }
    *offset = 0;
    // The file is as good as before; it is memory that ran out.
    if (found == READ_NO_MEMORY) return READ_NO_MEMORY;
    ReadResult scanned = ScanInstead(document);
    if (scanned != READ_OK) return scanned;
  }
  Chain *index = DocumentIndex(document);
  // Part of the index is no index: no lookup answers from it.
  if (DocumentScanFailure(document) != READ_OK) return DocumentScanFailure(document);
  IndexEntry *entry;
  if (IndexNamesHold(&document->names, index)) {
    entry = LookUpIndexName(&document->names, name);
  } else {
    size_t walked;
    entry = WalkToEntry(index, name, &walked);
    if (walked > WALK_BEFORE_TABLE && document->looked_up) BuildIndexNames(&document->names, index);
    document->looked_up = true;
  }
  if (entry != nullptr) *offset = entry->offset;
  return READ_OK;
}

// The first lookup for the screen reads the document no further than its
// topic's marker line: entries come in document order, so the one the scan
// stops at is the first of the name, as the whole index gives it.
static ReadResult ScanToTopic(Document *document, const char *name, int64_t *offset) {
  IndexEntry *found;
  ReadResult read = RunTopicScan(&document->scan, name, &found);
  *offset = found != nullptr ? found->offset : 0;
  document->looked_up = true;
  return read;
}

static bool OffsetPastEnd(Document *document, int64_t offset) {
  int64_t size = StreamSize(document->file);
  return size >= 0 && offset > size;
}

bool DocumentHasTopic(Document *document, const char *name) {
  int64_t offset;
  return IndexOffset(document, name, &offset) == READ_OK && offset != 0;
}

static Topic *FindTopicNamed(Document *document, const char *name, bool for_screen) {
  document->back_count = 0;
  document->lookup = READ_OK;
  Topic *cached = FindCachedTopic(document, name);
  if (cached != nullptr) {
    Unlink(&document->topics, LinkOf(cached));
    PushFront(&document->topics, LinkOf(cached));
    return cached;
  }
  int64_t offset;
  ReadResult read = for_screen && document->scan.stage == SCAN_UNSTARTED ? ScanToTopic(document, name, &offset)
                                                                          : IndexOffset(document, name, &offset);
  // The check reads where the load reads next, so it costs no extra pass.
  if (read == READ_OK && offset != 0) {
    // A scan's index is the document's own, unless the document was cut
    // short while open: an offset past its end is a topic it no longer has.
    bool stale = document->index_scanned ? OffsetPastEnd(document, offset)
                                         : !MarkerLineEndsAt(document->file, offset, name, document->line);
    if (stale) {
      read = RescanIndex(document);
      if (read == READ_OK) read = IndexOffset(document, name, &offset);
    }
  }
  if (read != READ_OK) {
    document->lookup = read;
    return FirstTopic(document);
  }
  if (offset == 0) return FirstTopic(document);
  return LoadIntoCache(document, offset, name, false, for_screen);
}

Topic *StepBack(Document *document) {
  ++document->back_count;
  Chain *back = NthLink(&document->topics, static_cast<int16_t>(document->back_count + 1));
  if (back == nullptr) {
    document->back_count = 0;
    return FirstTopic(document);
  }
  Unlink(&document->topics, back);
  PushFront(&document->topics, back);
  return RecordOf<Topic>(back);
}

int SaveIndexFile(Document *document, const char *file_name) {
  // An index file name that reaches the document itself (a document named
  // MANUAL.IDX, or -I naming the document) would replace the text with its
  // index: that file is left alone.
  if (SameFile(file_name, document->path)) return 0;
  char beside[PATH_SIZE + 16];
  TextStream *file = nullptr;
  int result = 0;
  for (bool rescanned = false;;) {
    file = StreamCreateBeside(file_name, beside, sizeof beside);
    if (file == nullptr) return -1;
    int64_t furthest = 0;
    Chain *index = DocumentIndex(document);
    // Part of an index written whole would be trusted by the next start.
    ReadResult scanned = DocumentScanFailure(document);
    if (scanned != READ_OK) {
      StreamClose(file);
      FileDelete(beside);
      errno = scanned == READ_NO_MEMORY ? ENOMEM : EIO;
      return -1;
    }
    result = WriteIndexFile(file, index, document_title, &furthest);
    // A document cut short while open holds no topic past its end: an index
    // that says otherwise would send the next start into nothing, so the
    // index is made again from what is left and written anew. The writing
    // tells the furthest offset, so a large index is walked once.
    if (result != 0 || rescanned || !OffsetPastEnd(document, furthest)) break;
    StreamClose(file);
    FileDelete(beside);
    if (RescanIndex(document) != 0) return -1;
    rescanned = true;
  }
  if (result == 0) result = StreamSync(file);
  int error = errno;
  if (StreamClose(file) != 0 && result == 0) {
    result = -1;
    error = errno;
  }
  if (result == 0 && FileRename(beside, file_name) != 0) {
    result = -1;
    error = errno;
  }
  if (result != 0) {
    FileDelete(beside);
    errno = error;
  }
  return result;
}
