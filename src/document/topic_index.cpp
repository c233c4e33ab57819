// The topic index. The readers build the chain through a builder, so that an
// index of many thousands of topics is read in one pass; the chain itself is
// the same one that appending entry by entry would give.
#include "document/topic_index.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "document/text_format.h"
#include "platform/heap.h"
#include "text/sjis.h"


// A new entry whose name is the first `length` bytes at `name`, from the
// arena when there is one.
static IndexEntry *NewIndexEntryOf(int64_t offset, const char *name, size_t length, Arena *arena = nullptr) {
  // The name follows the offset directly: an index of 200,000 topics is
  // the bulk of the program's memory, and a pointer to the name's own place
  // would add a quarter to every entry.
  size_t size = offsetof(IndexEntry, name) + length + 1;
  auto *entry = static_cast<IndexEntry *>(arena != nullptr ? ArenaAlloc(arena, size) : HeapAlloc(size));
  if (entry == nullptr) return nullptr;
  entry->link.link = END_MARK;
  entry->offset = offset;
  std::memcpy(entry->name, name, length);
  entry->name[length] = '\0';
  return entry;
}

IndexEntry *NewIndexEntry(int64_t offset, const char *name) {
  return NewIndexEntryOf(offset, name, std::strlen(name));
}

IndexEntry *AddIndexEntry(Chain *index, int64_t offset, const char *name) {
  IndexEntry *entry = NewIndexEntry(offset, name);
  if (entry != nullptr) Append(index, LinkOf(entry));
  return entry;
}

// The index being built: its chain, and where its entries come from.
struct IndexBuild {
  ChainBuilder chain;
  Arena *arena;  // null: a heap block each
};

// An entry that cannot be had is left out; the reader goes on.
static void BuildEntry(IndexBuild *build, int64_t offset, const char *name, size_t length) {
  IndexEntry *entry = NewIndexEntryOf(offset, name, length, build->arena);
  if (entry != nullptr) BuilderAppend(&build->chain, LinkOf(entry));
}

// One index file line without its line end, `length` bytes: the offset
// before the line's first ":" and the name after it, both ending where the
// line does or at a zero byte, as in the line's own zero-terminated copy. The
// offset may take any number of digits: a document past 100 MB writes more
// than the eight of the format's field, and they must read back.
static void BuildEntryFromLine(IndexBuild *builder, const char *line, size_t length) {
  size_t text = strnlen(line, length);
  const char *colon = static_cast<const char *>(std::memchr(line, ':', text));
  // A line without one is no entry; only a hand-made file holds such lines.
  if (colon == nullptr) return;
  const char *name = colon + 1;
  BuildEntry(builder, ParseOffset(line, colon), name, text - static_cast<size_t>(name - line));
}

// The first bytes of the lines the scan takes something from, "Topic:",
// "Title:" (in either case) and "@", and a carriage return, which reading
// drops so that the byte after it leads. A "Hidden:" line gives the scan
// nothing, so it is passed over with the text.
static const char SCAN_FIRST_BYTES[] = "Tt@\r";

bool MayHoldIndexRole(const char *line, size_t length) {
  // The first bytes above without the carriage return, which a piece never
  // begins with.
  if (length == 0) return false;
  switch (line[0]) {
    case 'T': case 't': case 'H': case 'h': case '@': return true;
    default: return false;
  }
}

// One line of the document, `length` bytes without its line end, after the
// stream has passed it: the title it sets or the index entry it makes. The
// texts end where the line does or at a zero byte, as in the line's copy.
// The bytes of a text up to `length` or a zero byte. Names and titles are
// mostly short, and a loop spares them the call.
static inline size_t TextLength(const char *text, size_t length) {
  if (length > 32) return strnlen(text, length);
  size_t kept = 0;
  while (kept < length && text[kept] != '\0') ++kept;
  return kept;
}

// The rules themselves, inlined into the scan, which tests every line that
// may hold a role.
static inline bool TitleIn(const char *line, size_t length, const char **title, size_t *title_length) {
  if (!IsTitleLine(line)) return false;
  *title = line + 6;
  *title_length = TextLength(line + 6, length - 6);
  return true;
}

static inline bool IndexNameIn(const char *line, size_t length, const char **name, size_t *name_length) {
  MarkerKind kind = MarkerOf(line);
  if (kind != TOPIC_MARKER && kind != AT_MARKER) return false;
  size_t skip = kind == TOPIC_MARKER ? 6 : 1;
  *name = line + skip;
  *name_length = TextLength(line + skip, length - skip);
  return true;
}

bool TitleOf(const char *line, size_t length, const char **title, size_t *title_length) {
  return TitleIn(line, length, title, title_length);
}

bool IndexNameOf(const char *line, size_t length, const char **name, size_t *name_length) {
  return IndexNameIn(line, length, name, name_length);
}

static void ScanLine(IndexBuild *builder, TextStream *document, const char *line, size_t length, char *title,
                     size_t size) {
  const char *text;
  size_t kept;
  if (TitleIn(line, length, &text, &kept)) {
    if (size == 0) return;
    if (kept > size - 1) kept = size - 1;
    std::memcpy(title, text, kept);
    title[kept] = '\0';
    return;
  }
  if (IndexNameIn(line, length, &text, &kept)) BuildEntry(builder, StreamTell(document), text, kept);
}

int ScanTopics(TextStream *document, Chain *index, char *title, size_t size, Arena *entries) {
  char *piece = TakeLineBuffer();
  IndexBuild builder = {StartChain(index), entries};
  const LineStops stops = LineStopsOf(SCAN_FIRST_BYTES);
  StreamSeek(document, 0);
  LineRead got;
  do {
    // Most lines are plain text: one that cannot begin a marker word or
    // "Title:" is passed over where it stands, without a copy.
    StreamPassLines(document, PIECE_LIMIT, &stops);
    got = StreamNextLine(document, piece, PIECE_LIMIT, true);
    if (got.status != LINE_READ) break;
    MarkerKind kind = got.line_end ? NOT_MARKER : MarkerOf(got.text);
    if (kind == TOPIC_MARKER || kind == AT_MARKER) {
      // A marker line longer than a piece: its name is the whole line.
      char *whole = nullptr;
      size_t total = 0;
      if (ReadRestOfLine(document, got.text, got.length, &whole, &total) == LINE_ERROR) got.status = LINE_ERROR;
      if (whole != nullptr) ScanLine(&builder, document, whole, total, title, size);
      HeapFree(whole);
    } else {
      ScanLine(&builder, document, got.text, got.length, title, size);
    }
  } while (got.status == LINE_READ);
  HeapFree(piece);
  return got.status == LINE_ERROR ? -1 : 0;
}

// Whether an index file line is an entry of the name, without making it:
// the same rules as BuildEntryFromLine, the names equal as NamesEqual has
// them.
static bool LineIsEntryOf(const char *line, size_t length, const char *wanted, int64_t *offset) {
  size_t text = strnlen(line, length);
  const char *colon = static_cast<const char *>(std::memchr(line, ':', text));
  if (colon == nullptr) return false;
  const char *name = colon + 1;
  size_t name_length = text - static_cast<size_t>(name - line);
  for (size_t i = 0; i < name_length; ++i)
    if (wanted[i] == '\0' || FoldByte(static_cast<unsigned char>(name[i])) != FoldByte(static_cast<unsigned char>(wanted[i])))
      return false;
  if (wanted[name_length] != '\0') return false;
  *offset = ParseOffset(line, colon);
  return true;
}

// The reading of an index file: every entry into the index, or, with
// `wanted`, none, stopping at the first line that is an entry of that name
// (its offset in `found`), or, with `title_only`, stopping after the title.
// One loop serves them all, so the lookup finds exactly what the entries
// would give.
static int ReadIndexLines(TextStream *file, Chain *index, Arena *entries, char *title, size_t size,
                          const char *wanted, int64_t *found, bool title_only = false, size_t *lines = nullptr) {
  char *piece = TakeLineBuffer();
  IndexBuild builder = {StartChain(index), entries};
  StreamSeek(file, 0);
  LineRead got = StreamNextLine(file, piece, PIECE_LIMIT, false);
  if (got.status == LINE_READ) CopyBounded(title, size, piece);
  else if (size > 0) title[0] = '\0';
  // The title line is taken whole too, so that its rest is no entry.
  if (got.status == LINE_READ && !got.line_end) {
    char *whole = nullptr;
    size_t total = 0;
    if (ReadRestOfLine(file, got.text, got.length, &whole, &total) == LINE_ERROR) got.status = LINE_ERROR;
    HeapFree(whole);
  }
  while (got.status == LINE_READ && !title_only) {
    got = StreamNextLine(file, piece, PIECE_LIMIT, true);
    if (got.status != LINE_READ) break;
    const char *line = got.text;
    size_t length = got.length;
    char *whole = nullptr;
    if (!got.line_end) {
      size_t total = 0;
      if (ReadRestOfLine(file, got.text, got.length, &whole, &total) == LINE_ERROR) got.status = LINE_ERROR;
      if (whole == nullptr) continue;
      line = whole;
      length = total;
    }
    bool stop = false;
    if (lines != nullptr) ++*lines;
    if (wanted == nullptr) BuildEntryFromLine(&builder, line, length);
    else stop = LineIsEntryOf(line, length, wanted, found);
    HeapFree(whole);
    if (stop) break;
  }
  HeapFree(piece);
  return got.status == LINE_ERROR ? -1 : 0;
}

int ReadIndexFile(TextStream *file, Chain *index, char *title, size_t size, Arena *entries) {
  return ReadIndexLines(file, index, entries, title, size, nullptr, nullptr);
}

int ReadIndexTitle(TextStream *file, char *title, size_t size) {
  Chain none;
  InitChain(&none);
  return ReadIndexLines(file, &none, nullptr, title, size, nullptr, nullptr, true);
}

int FindInIndexFile(TextStream *file, const char *name, int64_t *offset, size_t *lines) {
  char title[1];
  Chain none;
  InitChain(&none);
  *offset = 0;
  *lines = 0;
  return ReadIndexLines(file, &none, nullptr, title, sizeof title, name, offset, false, lines);
}

int WriteIndexFile(TextStream *file, Chain *index, const char *title) {
  StreamPrintf(file, "%s\n", title);
  for (Chain *at = index->link; at != END_MARK; at = at->link) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    StreamPrintf(file, "%8lld:%s\n", static_cast<long long>(entry->offset), entry->name);
  }
  return StreamFailed(file) ? -1 : 0;
}

IndexEntry *FirstIndexEntry(Chain *index) {
  return index->link == END_MARK ? nullptr : RecordOf<IndexEntry>(index->link);
}

IndexEntry *NextIndexEntry(Chain *, IndexEntry *entry) {
  return entry->link.link == END_MARK ? nullptr : RecordOf<IndexEntry>(entry->link.link);
}

static IndexEntry *FindEntry(Chain *index, const char *name, IndexEntry **before) {
  IndexEntry *previous = nullptr;
  for (Chain *at = index->link; at != END_MARK; at = at->link) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    if (NamesEqual(entry->name, name)) {
      if (before != nullptr) *before = previous;
      return entry;
    }
    previous = entry;
  }
  return nullptr;
}

IndexEntry *WalkToEntry(Chain *index, const char *name, size_t *walked) {
  size_t passed = 0;
  for (Chain *at = index->link; at != END_MARK; at = at->link, ++passed) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    if (NamesEqual(entry->name, name)) {
      *walked = passed;
      return entry;
    }
  }
  *walked = passed;
  return nullptr;
}

// FNV-1a over the folded bytes: names that NamesEqual calls equal hash alike.
static uint64_t NameHash(const char *name) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char *at = reinterpret_cast<const unsigned char *>(name); *at != 0; ++at) {
    hash ^= FoldByte(*at);
    hash *= 1099511628211ull;
  }
  return hash ^ (hash >> 29);
}

static const uint32_t PLACE_BITS = 0x00FFFFFFu;  // up to 16 million entries

// The slot that holds the name, or the empty one where it would go. The tag
// spares most comparisons of names that share a slot but not a hash.
static size_t SlotOf(const IndexNames *table, const char *name, uint64_t hash) {
  uint32_t tag = static_cast<uint32_t>(hash >> 56) << 24;
  size_t slot = static_cast<size_t>(hash) & table->mask;
  for (;; slot = (slot + 1) & table->mask) {
    uint32_t held = table->slots[slot];
    if (held == 0) return slot;
    if ((held & ~PLACE_BITS) == tag && NamesEqual(table->entries[(held & PLACE_BITS) - 1]->name, name)) return slot;
  }
}

bool BuildIndexNames(IndexNames *table, Chain *index) {
  FreeIndexNames(table);
  size_t count = 0;
  Chain *last = index;
  for (Chain *at = index->link; at != END_MARK; at = at->link, ++count) last = at;
  if (count >= PLACE_BITS) return false;  // walks serve an index that large
  size_t size = 16;
  while (size < count + count / 4) size *= 2;  // at most four fifths full
  auto *entries = static_cast<IndexEntry **>(HeapAlloc((count + 1) * sizeof(IndexEntry *)));
  auto *slots = static_cast<uint32_t *>(HeapAlloc(size * sizeof(uint32_t)));
  if (entries == nullptr || slots == nullptr) {
    HeapFree(entries);
    HeapFree(slots);
    return false;
  }
  std::memset(slots, 0, size * sizeof(uint32_t));
  table->entries = entries;
  table->slots = slots;
  table->mask = size - 1;
  size_t place = 0;
  for (Chain *at = index->link; at != END_MARK; at = at->link, ++place) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    entries[place] = entry;
    uint64_t hash = NameHash(entry->name);
    size_t slot = SlotOf(table, entry->name, hash);
    // Only the first entry of a name goes in: it is the one a walk finds.
    if (slots[slot] == 0)
      slots[slot] = (static_cast<uint32_t>(hash >> 56) << 24) | static_cast<uint32_t>(place + 1);
  }
  table->first = index->link;
  table->last = last;
  return true;
}

bool IndexNamesHold(const IndexNames *table, const Chain *index) {
  return table->slots != nullptr && table->first == index->link && table->last->link == END_MARK;
}

IndexEntry *LookUpIndexName(const IndexNames *table, const char *name) {
  uint32_t held = table->slots[SlotOf(table, name, NameHash(name))];
  return held == 0 ? nullptr : table->entries[(held & PLACE_BITS) - 1];
}

void FreeIndexNames(IndexNames *table) {
  HeapFree(table->entries);
  HeapFree(table->slots);
  table->entries = nullptr;
  table->slots = nullptr;
  table->mask = 0;
  table->first = table->last = nullptr;
}

int64_t SerchIndex(Chain *index, const char *name) {
  IndexEntry *entry = FindEntry(index, name, nullptr);
  return entry == nullptr ? 0 : entry->offset;
}

const char *NextEntryName(Chain *index, const char *name) {
  IndexEntry *entry = FindEntry(index, name, nullptr);
  if (entry == nullptr || entry->link.link == END_MARK) return nullptr;
  return RecordOf<IndexEntry>(entry->link.link)->name;
}

const char *PreviousEntryName(Chain *index, const char *name) {
  IndexEntry *before = nullptr;
  IndexEntry *entry = FindEntry(index, name, &before);
  if (entry == nullptr || before == nullptr) return nullptr;
  return before->name;
}

// The entry of the name whose text begins at the offset, else the first of
// the name (a place the index no longer has), with the entry before it.
static IndexEntry *FindEntryAt(Chain *index, int64_t offset, const char *name, IndexEntry **before) {
  IndexEntry *previous = nullptr;
  for (Chain *at = index->link; at != END_MARK; at = at->link) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    if (entry->offset == offset && NamesEqual(entry->name, name)) {
      *before = previous;
      return entry;
    }
    previous = entry;
  }
  return FindEntry(index, name, before);
}

IndexEntry *NextEntryAt(Chain *index, int64_t offset, const char *name) {
  IndexEntry *before = nullptr;
  IndexEntry *entry = FindEntryAt(index, offset, name, &before);
  return entry == nullptr ? nullptr : NextIndexEntry(index, entry);
}

IndexEntry *PreviousEntryAt(Chain *index, int64_t offset, const char *name) {
  IndexEntry *before = nullptr;
  return FindEntryAt(index, offset, name, &before) == nullptr ? nullptr : before;
}

int16_t NextIndexName(Chain *index, const char *name, char *buffer, size_t size) {
  const char *next = NextEntryName(index, name);
  if (next == nullptr) return 0;
  CopyBounded(buffer, size, next);
  return 1;
}

int16_t PreviousIndexName(Chain *index, const char *name, char *buffer, size_t size) {
  const char *previous = PreviousEntryName(index, name);
  if (previous == nullptr) return 0;
  CopyBounded(buffer, size, previous);
  return 1;
}

int64_t ParseOffset(const char *text, const char *end) {
  const char *at = text;
  while (at < end && (*at == ' ' || (*at >= 0x09 && *at <= 0x0D))) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  // Past the largest magnitude the value stops growing, so no run of digits
  // can overflow it.
  const uint64_t beyond = static_cast<uint64_t>(INT64_MAX) + 2;
  uint64_t magnitude = 0;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) {
    magnitude = magnitude > beyond / 10 ? beyond : magnitude * 10 + static_cast<unsigned>(*at - '0');
    if (magnitude > beyond) magnitude = beyond;
  }
  if (negative) return magnitude > static_cast<uint64_t>(INT64_MAX) ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return magnitude > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(magnitude);
}
