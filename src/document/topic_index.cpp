// The topic index. The readers build the chain through a builder, so that an
// index of many thousands of topics is read in one pass; the chain itself is
// the same one that appending entry by entry would give.
#include "document/topic_index.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "document/text_format.h"
#include "platform/heap.h"
#include "platform/view_guard.h"
#include "platform/workers.h"
#include "text/names.h"
#include "text/sjis.h"
#include "text/block_scan.h"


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

// Null when the entry cannot be had: the reader stops there and says so,
// for an index without one of its topics would send a lookup of it nowhere
// with no word of why.
static IndexEntry *BuildEntry(IndexBuild *build, int64_t offset, const char *name, size_t length) {
  IndexEntry *entry = NewIndexEntryOf(offset, name, length, build->arena);
  if (entry != nullptr) BuilderAppend(&build->chain, LinkOf(entry));
  return entry;
}

// One index file line without its line end, `length` bytes: the offset
// before the line's first ":" and the name after it, both ending where the
// line does or at a zero byte, as in the line's own zero-terminated copy. The
// offset may take any number of digits: a document past 100 MB writes more
// than the eight of the format's field, and they must read back.
static bool BuildEntryFromLine(IndexBuild *builder, const char *line, size_t length) {
  size_t text = strnlen(line, length);
  const char *colon = static_cast<const char *>(std::memchr(line, ':', text));
  // A line without one is no entry; only a hand-made file holds such lines.
  if (colon == nullptr) return true;
  const char *name = colon + 1;
  return BuildEntry(builder, ParseOffset(line, colon), name, text - static_cast<size_t>(name - line)) != nullptr;
}

bool MayHoldIndexRole(const char *line, size_t length) {
  // A piece never begins with the carriage return a scan stops at.
  return length > 0 && ROLE_FIRST_BYTES.holds[static_cast<unsigned char>(line[0])];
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
  *title = line + TITLE_WORD_LENGTH;
  *title_length = TextLength(*title, length - TITLE_WORD_LENGTH);
  return true;
}

static inline bool IndexNameIn(const char *line, size_t length, const char **name, size_t *name_length) {
  MarkerKind kind = MarkerOf(line);
  if (kind != TOPIC_MARKER && kind != AT_MARKER) return false;
  size_t skip = kind == TOPIC_MARKER ? TOPIC_WORD_LENGTH : sizeof AT_WORD - 1;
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

// The entry the line made in `made` (null when it makes none): READ_OK, or
// READ_NO_MEMORY when its entry could not be had.
static ReadResult ScanLine(IndexBuild *builder, TextStream *document, const char *line, size_t length, char *title,
                           size_t size, IndexEntry **made) {
  *made = nullptr;
  const char *text;
  size_t kept;
  if (TitleIn(line, length, &text, &kept)) {
    if (size == 0) return READ_OK;
    if (kept > size - 1) kept = size - 1;
    std::memcpy(title, text, kept);
    title[kept] = '\0';
    return READ_OK;
  }
  if (!IndexNameIn(line, length, &text, &kept)) return READ_OK;
  *made = BuildEntry(builder, StreamTell(document), text, kept);
  return *made != nullptr ? READ_OK : READ_NO_MEMORY;
}

// The scans that have not ended, whose indexes the walks finish first.
static TopicScan *unended_scans = nullptr;

static void ForgetUnended(TopicScan *scan) {
  for (TopicScan **at = &unended_scans; *at != nullptr; at = &(*at)->next_unended) {
    if (*at == scan) {
      *at = scan->next_unended;
      break;
    }
  }
  scan->next_unended = nullptr;
}

static ReadResult EndScan(TopicScan *scan, ReadResult result) {
  scan->stage = SCAN_ENDED;
  scan->result = result;
  ForgetUnended(scan);
  return result;
}

// Every walk of an index begins here: a scan of it that has not ended reads
// the rest first. Nearly always there is none, and this is one test.
static inline void WholeIndex(Chain *index) {
  for (TopicScan *scan = unended_scans; scan != nullptr; scan = scan->next_unended) {
    if (scan->index == index) {
      RunTopicScan(scan);
      return;
    }
  }
}

void StartTopicScan(TopicScan *scan, TextStream *document, Chain *index, char *title, size_t size, Arena *entries,
                    char *line) {
  if (!TopicScanEnded(scan)) ForgetUnended(scan);
  *scan = TopicScan{document, index, StartChain(index), entries, title, size, line, 0, SCAN_UNSTARTED, READ_OK,
                    unended_scans};
  unended_scans = scan;
}

void DropTopicScan(TopicScan *scan) {
  if (!TopicScanEnded(scan)) EndScan(scan, READ_OK);
}

ReadResult RunTopicScan(TopicScan *scan, const char *stop_at, IndexEntry **found) {
  if (found != nullptr) *found = nullptr;
  if (TopicScanEnded(scan)) return scan->result;
  char *piece = scan->line != nullptr ? scan->line : TakeLineBuffer();
  if (piece == nullptr) return EndScan(scan, READ_NO_MEMORY);
  TextStream *document = scan->document;
  char *title = scan->title;
  size_t size = scan->size;
  IndexBuild builder = {scan->chain, scan->entries};
  const LineStops stops = LineStopsOf(SCAN_FIRST_BYTES.bytes);
  StreamSeek(document, scan->stage == SCAN_STOPPED ? scan->resume_at : 0);
  IndexEntry *made = nullptr;
  LineRead got;
  do {
    // Most lines are plain text: one that cannot begin a marker word or
    // "Title:" is passed over where it stands, without a copy.
    StreamPassLines(document, PIECE_LIMIT, &stops);
    got = StreamNextLine(document, piece, PIECE_LIMIT, true);
    if (got.status != READ_OK) break;
    MarkerKind kind = got.line_end ? NOT_MARKER : MarkerOf(got.text);
    if (kind == TOPIC_MARKER || kind == AT_MARKER) {
      // A marker line longer than a piece: its name is the whole line.
      char *whole = nullptr;
      size_t total = 0;
      if (ReadRestOfLine(document, got.text, got.length, &whole, &total) == READ_ERROR) got.status = READ_ERROR;
      else if (whole == nullptr) got.status = READ_NO_MEMORY;
      else got.status = ScanLine(&builder, document, whole, total, title, size, &made);
      HeapFree(whole);
    } else {
      got.status = ScanLine(&builder, document, got.text, got.length, title, size, &made);
    }
    // Only marker lines make entries, so the stop costs the rest nothing.
    if (made != nullptr && stop_at != nullptr && got.status == READ_OK && MayBeSameName(made->name, stop_at) &&
        NamesEqual(made->name, stop_at))
      break;
    made = nullptr;
  } while (got.status == READ_OK);
  scan->chain = builder.chain;
  if (piece != scan->line) HeapFree(piece);
  if (made != nullptr) {
    scan->stage = SCAN_STOPPED;
    scan->resume_at = StreamTell(document);
    if (found != nullptr) *found = made;
    return READ_OK;
  }
  return EndScan(scan, got.status == READ_END ? READ_OK : got.status);
}

ReadResult ScanTopics(TextStream *document, Chain *index, char *title, size_t size, Arena *entries, char *line) {
  TopicScan scan;
  StartTopicScan(&scan, document, index, title, size, entries, line);
  return RunTopicScan(&scan);
}

// The title line of an index file, taken whole so that its rest is no entry:
// READ_OK, or what ended the reading before any entry.
static ReadResult ReadTitleLine(TextStream *file, char *piece, char *title, size_t size) {
  StreamSeek(file, 0);
  LineRead got = StreamNextLine(file, piece, PIECE_LIMIT, false);
  if (got.status == READ_OK) CopyBounded(title, size, piece);
  else if (size > 0) title[0] = '\0';
  if (got.status == READ_OK && !got.line_end) {
    char *whole = nullptr;
    size_t total = 0;
    if (ReadRestOfLine(file, got.text, got.length, &whole, &total) == READ_ERROR) got.status = READ_ERROR;
    HeapFree(whole);
  }
  return got.status;
}

// One index file line after the title, taken whole. `text` is null when the
// line was lost (no memory for a line longer than a piece), with the status
// still READ_OK: the reader says what that costs it. `whole` is the line's
// own block then, to be freed.
struct IndexLine {
  ReadResult status;
  const char *text;
  size_t length;
  char *whole;
};

static IndexLine NextIndexLine(TextStream *file, char *piece) {
  LineRead got = StreamNextLine(file, piece, PIECE_LIMIT, true);
  IndexLine line = {got.status, nullptr, 0, nullptr};
  if (got.status != READ_OK) return line;
  if (got.line_end) {
    line.text = got.text;
    line.length = got.length;
    return line;
  }
  size_t total = 0;
  if (ReadRestOfLine(file, got.text, got.length, &line.whole, &total) == READ_ERROR) line.status = READ_ERROR;
  line.text = line.whole;
  line.length = total;
  return line;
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
  if (!NameSpansEqual(DocumentEncoding(), name, name_length, wanted, strnlen(wanted, name_length + 1))) return false;
  *offset = ParseOffset(line, colon);
  return true;
}

// The reading of an index file: the title, then, unless `title_only`, every
// entry into the index.
static ReadResult ReadIndexLines(TextStream *file, Chain *index, Arena *entries, char *title, size_t size,
                                 bool title_only, char *line_buffer) {
  char *piece = line_buffer != nullptr ? line_buffer : TakeLineBuffer();
  if (piece == nullptr) {
    if (size > 0) title[0] = '\0';
    return READ_NO_MEMORY;
  }
  IndexBuild builder = {StartChain(index), entries};
  ReadResult status = ReadTitleLine(file, piece, title, size);
  while (status == READ_OK && !title_only) {
    IndexLine line = NextIndexLine(file, piece);
    status = line.status;
    if (status != READ_OK) break;
    // A line lost for want of memory is an entry lost as much as one whose
    // record could not be had.
    if (line.text == nullptr || !BuildEntryFromLine(&builder, line.text, line.length)) status = READ_NO_MEMORY;
    HeapFree(line.whole);
  }
  if (piece != line_buffer) HeapFree(piece);
  return status == READ_END ? READ_OK : status;
}

// An index file line is the offset in decimal, of any width, then ":" and
// the name; a line without ":" carries no entry. A line is taken whole
// however long it is, as a marker line of the scan is, so that no name is
// ever cut to a piece and two long names that share their first piece stay
// two names.
ReadResult ReadIndexFile(TextStream *file, Chain *index, char *title, size_t size, Arena *entries, char *line) {
  return ReadIndexLines(file, index, entries, title, size, false, line);
}

ReadResult ReadIndexTitle(TextStream *file, char *title, size_t size, char *line) {
  Chain none;
  InitChain(&none);
  return ReadIndexLines(file, &none, nullptr, title, size, true, line);
}

// A lookup in an index file of 200,000 entries reads 3.4 MB for its last
// one; taken a line at a time that is most of a first screen's time. So the
// lines are looked through where they stand in the stream's buffer, 64 bytes
// at a step, for the places where an entry of the name can be: a ":"
// followed by the name's first four and last three bytes and then a byte
// that may end the line's text (a line feed, a carriage return or a zero byte, or another
// below 0x0E), each byte compared as names are (a letter in either case).
// That finds every line that is an entry of the name, and a few more; each
// is then tested whole as a read gives it. A line whose bytes as stored are
// not the text a read gives (a carriage return but the one before its line
// feed) or that may be longer than a piece, and the last lines of the
// buffer, where a step's bytes run past the lines given, are read one by one
// as before, so the result is the reading's own.
static NameAnchors ProbeOf(const char *name) {
  NameAnchors probe = {};
  probe.length = std::strlen(name);
  // The name's first four and last three bytes, the last first: names that
  // share their beginning (a run of numbered topics) part at their end,
  // where the narrow steps' compares then mostly stop.
  size_t places[PROBE_BYTES];
  int count = 0;
  for (size_t back = 0; back < 3 && back < probe.length; ++back) places[count++] = probe.length - back;
  for (size_t i = 1; i <= 4 && i <= probe.length; ++i) {
    bool taken = false;
    for (int k = 0; k < count; ++k) taken = taken || places[k] == i;
    if (!taken) places[count++] = i;
  }
  int compared = 0;
  for (int k = 0; k < count; ++k) {
    // The bytes that compare equal with this one as names are compared
    // (FoldByte): the probe takes the byte alone, or it and the byte that
    // differs from it in bit 5 (a letter in either case) at once; a byte
    // that more bytes fold with is not compared here but in the line's test.
    auto byte = static_cast<unsigned char>(name[places[k] - 1]);
    int alike = 0;
    bool twin = false;
    for (int other = 0; other < 256; ++other) {
      if (FoldByte(static_cast<unsigned char>(other)) != FoldByte(byte)) continue;
      ++alike;
      twin = twin || other == (byte ^ 0x20);
    }
    if (alike > 2 || (alike == 2 && !twin)) continue;
    probe.at[compared] = places[k];
    probe.fold[compared] = alike == 2 ? 0x20 : 0;
    probe.byte[compared] = static_cast<unsigned char>(byte | probe.fold[compared]);
    ++compared;
  }
  probe.count = compared;
  return probe;
}

// What the look through a stretch of whole lines found.
struct LinesLook {
  size_t passed;   // bytes of the lines passed: none an entry of the name,
                   // but the last when `found`
  size_t lines;    // how many lines those are
  size_t exact;    // bytes of the lines after them to be read one by one
  bool found;
  int64_t offset;  // the entry's, when found
};

static inline size_t LowBit(uint64_t mask) { return static_cast<size_t>(__builtin_ctzll(mask)); }
// The place after the highest bit: where the line after a step's last line
// feed begins, counted from the step.
static inline size_t AfterHighBit(uint64_t mask) { return PROBE_STEP - static_cast<size_t>(__builtin_clzll(mask)); }

// Where the line that runs into the step at `at` begins: after the last line
// feed from `floor` on.
static inline size_t LineStartBefore(const char *block, size_t floor, size_t at) {
  const void *feed = memrchr(block + floor, '\n', at - floor);
  return feed == nullptr ? floor : static_cast<size_t>(static_cast<const char *>(feed) - block) + 1;
}

// The lines of a step that is not quiet (ProbeToEvent): true when the walk ends
// there, with `look` set. `lines` is the count of lines before `at`.
static bool StepSettles(const char *block, size_t end, size_t at, const ProbeMasks &masks, const char *name,
                        size_t floor, size_t lines, LinesLook *look) {
  size_t line = LineStartBefore(block, floor, at);
  size_t first = masks.feeds != 0 ? LowBit(masks.feeds) : PROBE_STEP;
  // A line that may not fit a piece is cut into pieces by a read.
  if (!StoredFitsOnePiece(at + first + 1 - line, PIECE_LIMIT)) {
    const void *feed = std::memchr(block + at, '\n', end - at);
    *look = {line, lines, static_cast<size_t>(static_cast<const char *>(feed) - block) + 1 - line, false, 0};
    return true;
  }
  for (uint64_t events = masks.hits | masks.strays; events != 0; events &= events - 1) {
    size_t bit = LowBit(events);
    size_t place = at + bit;
    uint64_t before = masks.feeds & ((1ull << bit) - 1);
    size_t start = before != 0 ? at + AfterHighBit(before) : line;
    size_t passed_lines = lines + CountBits(before);
    const char *feed = static_cast<const char *>(std::memchr(block + place, '\n', end - place));
    size_t stop = static_cast<size_t>(feed - block);  // the block ends with a line feed
    if ((masks.strays >> bit & 1) != 0 || !IsCleanPiece(block, start, stop, PIECE_LIMIT)) {
      *look = {start, passed_lines, stop + 1 - start, false, 0};
      return true;
    }
    int64_t offset;
    if (LineIsEntryOf(block + start, LineTextEnd(block, start, stop) - start, name, &offset)) {
      *look = {stop + 1, passed_lines + 1, 0, true, offset};
      return true;
    }
  }
  return false;
}

// The look through `end` bytes of whole lines as stored, the last ending
// with a line feed: the scanner passes the quiet steps, and each other step
// is settled here. Where the steps run out, the line the look is in and
// those after it are read one by one.
static LinesLook LookThroughLines(const char *block, size_t end, const char *name, const NameAnchors *probe) {
  ProbeWalk walk = {0, 0, 0, {}};
  LinesLook look;
  while (ProbeToEvent(block, end, probe, PIECE_LIMIT, &walk)) {
    if (StepSettles(block, end, walk.at, walk.masks, name, walk.floor, walk.lines, &look)) return look;
    ProbePastStep(&walk);
  }
  size_t line = LineStartBefore(block, walk.floor, walk.at);
  return {line, walk.lines, end - line, false, 0};
}

// ---- A large index file, in stretches at once ----
//
// A look-up that has gone this far into the file without finding its entry
// (a topic far into a large document) takes the rest of the file in
// stretches of whole lines, a few to each of the host's threads. A stretch is read straight from
// the file and looked through as the stream's buffer is; a line that only
// the reading one by one takes right is left as a gap, which that reading
// fills in file order afterwards. A stretch stops short at 0x1A (the file's
// end for the reading), at a read that fails, at a line longer than a read
// and once it has no room for more gaps; the reading one by one goes on
// from there. The stretches count in file order.
constexpr int MOST_STRETCHES = 64;
constexpr int MOST_GAPS = 32;
static int64_t stretches_from = 1 << 20;
static size_t stretch_read = 64 * 1024;  // a stretch's reads
static int stretches_asked = 0;          // 0: four a processor thread
static bool stretches_viewed = true;     // looked through a view of the file, not read
static void (*when_viewed)() = nullptr;
// Where the line after a stretch's first place begins is looked for in this
// many bytes; past a longer line the stretch before takes its share.
constexpr size_t STRETCH_EDGE = 4096;

void LookInStretchesFrom(int64_t bytes, size_t read, int stretches, bool viewed) {
  stretches_from = bytes;
  stretch_read = read;
  stretches_asked = std::min(stretches, MOST_STRETCHES);
  stretches_viewed = viewed;
}

void WhenIndexViewed(void (*call)()) { when_viewed = call; }

static size_t StretchRead() { return std::max(stretch_read, STRETCH_EDGE); }

struct StretchGap {
  int64_t at, end;      // one line, left to the reading one by one
  size_t lines_before;  // the stretch's lines looked through before it
};

struct StretchLook {
  TextStream *file;
  const char *name;
  const NameAnchors *probe;
  char *buffer;      // StretchRead() bytes of its own, when the file is read
  const StreamView *view;  // or the file as the host's page cache holds it
  int64_t from, to;  // line starts: the stretch's first line, the next one's
  int64_t settled;   // the lines up to here were looked through or left
  size_t lines;      // how many were looked through
  bool found;        // the last of them is an entry of the name
  int64_t offset;
  int gap_count;
  StretchGap gaps[MOST_GAPS];
};

// A line that a read gives as stored (no carriage return but the one before
// its line feed), however long, comes whole from the reading one by one, as
// one line: unless it is an entry of the name it is passed here. An entry
// is left to that reading, whose finding it alone could change (a whole line
// the heap cannot hold is lost to it). A manual's long lines are most of the
// gaps, each a seek and two reads of its own.
static bool PassesLongLine(const StretchLook *look, const char *line, size_t bytes) {
  size_t end = LineTextEnd(line, 0, bytes - 1);
  if (std::memchr(line, '\r', end) != nullptr) return false;
  int64_t offset;
  return !LineIsEntryOf(line, end, look->name, &offset);
}

// The line of `bytes` at `line`, where the look stands, that the look
// through the steps does not take: passed, or left as a gap. False when
// there is no room for the gap.
static bool LeaveGap(StretchLook *look, const char *line, size_t bytes) {
  if (PassesLongLine(look, line, bytes)) {
    ++look->lines;
    look->settled += static_cast<int64_t>(bytes);
    return true;
  }
  if (look->gap_count == MOST_GAPS) return false;
  look->gaps[look->gap_count++] = {look->settled, look->settled + static_cast<int64_t>(bytes), look->lines};
  look->settled += static_cast<int64_t>(bytes);
  return true;
}

// The lines at a block's end, where the look's steps would run past it, one
// at a time: a line a read gives as stored is tested here, any other left
// as a gap. False when the look ends (found, or no room for a gap).
static bool LookAtLastLines(const char *block, size_t from, size_t end, StretchLook *look) {
  while (from < end) {
    size_t feed = static_cast<size_t>(static_cast<const char *>(std::memchr(block + from, '\n', end - from)) - block);
    if (!IsCleanPiece(block, from, feed, PIECE_LIMIT)) {
      if (!LeaveGap(look, block + from, feed + 1 - from)) return false;
    } else {
      ++look->lines;
      look->settled += static_cast<int64_t>(feed + 1 - from);
      if (LineIsEntryOf(block + from, LineTextEnd(block, from, feed) - from, look->name, &look->offset)) {
        look->found = true;
        return false;
      }
    }
    from = feed + 1;
  }
  return true;
}

static void LookThroughPieces(StretchLook *look) {
  while (look->settled < look->to) {
    auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(StretchRead()), look->to - look->settled));
    // The view's bytes are looked through as a read's would be, a read's
    // worth at a time: the tests of a piece find it in the processor's
    // cache, and the rules of a stretch stay those of the reads.
    const char *block = look->buffer;
    long got = static_cast<long>(want);
    if (look->view != nullptr) block = look->view->bytes + (look->settled - look->view->offset);
    else got = StreamReadAt(look->file, look->settled, look->buffer, want);
    if (got <= 0) return;
    auto length = static_cast<size_t>(got);
    const void *stop = std::memchr(block, 0x1A, length);
    if (stop != nullptr) length = static_cast<size_t>(static_cast<const char *>(stop) - block);
    const void *last = memrchr(block, '\n', length);
    if (last == nullptr) return;
    size_t end = static_cast<size_t>(static_cast<const char *>(last) - block) + 1;
    for (size_t at = 0; at < end;) {
      LinesLook lines = LookThroughLines(block + at, end - at, look->name, look->probe);
      look->settled += static_cast<int64_t>(lines.passed);
      look->lines += lines.lines;
      at += lines.passed;
      if (lines.found) {
        look->found = true;
        look->offset = lines.offset;
        return;
      }
      if (at + lines.exact == end) {
        if (!LookAtLastLines(block, at, end, look)) return;
        break;
      }
      // One line that only the reading one by one takes right.
      if (!LeaveGap(look, block + at, lines.exact)) return;
      at += lines.exact;
    }
    if (stop != nullptr) return;
  }
}

static void LookThroughStretch(void *part) {
  auto *look = static_cast<StretchLook *>(part);
  LookThroughPieces(look);
  // The pages looked through go on the thread that touched them, beside
  // the others' looks, not all at once in the view's teardown at the end.
  if (look->view != nullptr) StreamViewDone(*look->view, look->from, look->to - look->from);
}

// What the stretches gave.
enum StretchEnd { STRETCH_FOUND, STRETCH_NONE, STRETCH_GO_ON };

// The gap's line read one by one, as the reading of the whole file reads
// it; false when that reading does not end where the stretch's look took
// the line to end, or when it ends the look (found, or a failed read).
static bool FillGap(TextStream *file, const StretchGap &gap, char *piece, const char *name, int64_t *offset,
                    size_t *lines, ReadResult *status, bool *found) {
  StreamSeek(file, gap.at);
  while (*status == READ_OK && StreamTell(file) < gap.end) {
    IndexLine line = NextIndexLine(file, piece);
    *status = line.status;
    if (line.text == nullptr) continue;
    ++*lines;
    *found = LineIsEntryOf(line.text, line.length, name, offset);
    HeapFree(line.whole);
    if (*found) return false;
  }
  return *status == READ_OK && StreamTell(file) == gap.end;
}

// The rest of the file from `at` (a line start), in stretches. STRETCH_GO_ON
// sends the reading one by one on from where the stream then stands (`at`
// when no stretches could be had); `status` is that of the gaps' reading.
static StretchEnd LookInStretches(TextStream *file, int64_t at, const char *name, const NameAnchors *probe,
                                  char *piece, int64_t *offset, size_t *lines, ReadResult *status) {
  int64_t size = StreamSize(file);
  // A few stretches a thread: one that the host runs late holds up less.
  int threads = std::min(WorkerThreads(), MOST_STRETCHES / 4);
  int count = stretches_asked > 0 ? stretches_asked : threads * 4;
  size_t read = StretchRead();
  if (size < 0 || count < 2 || size - at < static_cast<int64_t>(count * read)) return STRETCH_GO_ON;
  // The file's bytes are looked through where the host's page cache holds
  // them, with no copy; where the host gives no view, each stretch reads.
  StreamView view = {};
  bool viewed = stretches_viewed && static_cast<uint64_t>(size - at) <= SIZE_MAX &&
                StreamViewAt(file, at, static_cast<size_t>(size - at), &view);
  auto *looks = static_cast<StretchLook *>(HeapAlloc(sizeof(StretchLook) * static_cast<size_t>(count)));
  auto *buffers = static_cast<char *>(HeapAlloc(viewed ? STRETCH_EDGE : static_cast<size_t>(count) * read));
  if (looks == nullptr || buffers == nullptr) {
    HeapFree(looks);
    HeapFree(buffers);
    StreamUnview(&view);
    return STRETCH_GO_ON;
  }
  void *parts[MOST_STRETCHES];
  int64_t start = at;
  for (int i = 0; i < count; ++i) {
    char *buffer = viewed ? nullptr : buffers + static_cast<size_t>(i) * read;
    looks[i] = {file, name, probe, buffer, viewed ? &view : nullptr, start, size, start, 0, false, 0, 0, {}};
    parts[i] = &looks[i];
    if (i > 0) looks[i - 1].to = start;
    if (i + 1 == count) break;
    // The next stretch begins at the first line that begins from its share
    // on. Read, not viewed: the view is touched only under the guard.
    int64_t share = at + (size - at) * (i + 1) / count;
    char *edge = viewed ? buffers : buffer;
    long got = StreamReadAt(file, share - 1, edge, STRETCH_EDGE);
    const void *feed = got > 0 ? std::memchr(edge, '\n', static_cast<size_t>(got)) : nullptr;
    if (feed != nullptr) start = std::max(start, share + (static_cast<const char *>(feed) - edge));
  }
  if (viewed && when_viewed != nullptr) when_viewed();
  bool faulted[MOST_STRETCHES] = {};
  bool ran = true;
  if (viewed) ran = RunGuardedOverView(view, LookThroughStretch, parts, count, threads, faulted);
  else RunWorkers(LookThroughStretch, parts, count, threads);
  HeapFree(buffers);
  StreamUnview(&view);
  if (!ran) {
    HeapFree(looks);
    return STRETCH_GO_ON;
  }
  // The file was cut short under the view: what it held is no longer
  // there to be read, and the look fails as a failed read does.
  for (int i = 0; i < count; ++i) {
    if (!faulted[i]) continue;
    HeapFree(looks);
    *status = READ_ERROR;
    return STRETCH_GO_ON;
  }
  StretchEnd end = STRETCH_NONE;
  for (int i = 0; i < count && end == STRETCH_NONE; ++i) {
    const StretchLook &look = looks[i];
    size_t base = *lines, filled = 0;  // the lines before the stretch; its gaps' lines
    int g = 0;
    for (; g < look.gap_count; ++g) {
      *lines = base + look.gaps[g].lines_before + filled;
      bool found = false;
      bool agrees = FillGap(file, look.gaps[g], piece, name, offset, lines, status, &found);
      filled = *lines - base - look.gaps[g].lines_before;
      if (found) end = STRETCH_FOUND;
      else if (!agrees) end = STRETCH_GO_ON;
      if (end != STRETCH_NONE) break;
    }
    if (end != STRETCH_NONE) break;
    *lines = base + look.lines + filled;
    if (look.found) {
      *offset = look.offset;
      end = STRETCH_FOUND;
    } else if (look.settled != look.to) {
      StreamSeek(file, look.settled);
      end = STRETCH_GO_ON;
    }
  }
  if (end == STRETCH_NONE) StreamSeek(file, size);
  HeapFree(looks);
  return end;
}

ReadResult FindInIndexFile(TextStream *file, const char *name, int64_t *offset, size_t *lines, char *line_buffer) {
  *offset = 0;
  *lines = 0;
  char *piece = line_buffer != nullptr ? line_buffer : TakeLineBuffer();
  if (piece == nullptr) return READ_NO_MEMORY;
  char title[1];
  ReadResult status = ReadTitleLine(file, piece, title, sizeof title);
  const NameAnchors probe = ProbeOf(name);
  int64_t one_by_one_to = 0;  // the lines before this place are read one by one
  bool stretched = false;
  while (status == READ_OK) {
    if (!stretched && StreamTell(file) >= stretches_from && StreamTell(file) >= one_by_one_to) {
      stretched = true;
      StretchEnd end = LookInStretches(file, StreamTell(file), name, &probe, piece, offset, lines, &status);
      if (end == STRETCH_FOUND) break;
      if (end == STRETCH_NONE) status = READ_END;
      continue;
    }
    if (StreamTell(file) >= one_by_one_to) {
      size_t length;
      const char *block = StreamPeekLines(file, &length);
      if (block != nullptr) {
        LinesLook look = LookThroughLines(block, length, name, &probe);
        StreamPass(file, look.passed);
        *lines += look.lines;
        if (look.found) {
          *offset = look.offset;
          break;
        }
        if (look.exact == 0) continue;
        one_by_one_to = StreamTell(file) + static_cast<int64_t>(look.exact);
      }
    }
    IndexLine line = NextIndexLine(file, piece);
    status = line.status;
    // A line lost for want of memory may be the entry looked for: passing
    // it over could answer with a later entry of the name, or none.
    if (status == READ_OK && line.text == nullptr) status = READ_NO_MEMORY;
    if (status != READ_OK) break;
    ++*lines;
    bool found = LineIsEntryOf(line.text, line.length, name, offset);
    HeapFree(line.whole);
    if (found) break;
  }
  if (piece != line_buffer) HeapFree(piece);
  return status == READ_END ? READ_OK : status;
}

// The offset as an index file line begins: in decimal, right-aligned in at
// least eight places, into `out` (room for 20 digits and a sign); how many
// bytes. The same text as "%8lld", two digits a step: a format per line was
// most of the writing of a large index.
static size_t FormatOffset(int64_t offset, char *out) {
  static const char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[24];
  char *first = digits + sizeof digits;
  uint64_t magnitude = offset < 0 ? 0 - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
  while (magnitude >= 100) {
    const char *pair = PAIRS + 2 * (magnitude % 100);
    magnitude /= 100;
    *--first = pair[1];
    *--first = pair[0];
  }
  if (magnitude >= 10) {
    *--first = PAIRS[2 * magnitude + 1];
    *--first = PAIRS[2 * magnitude];
  } else {
    *--first = static_cast<char>('0' + magnitude);
  }
  if (offset < 0) *--first = '-';
  size_t count = static_cast<size_t>(digits + sizeof digits - first);
  size_t length = 0;
  for (; count + length < 8; ++length) out[length] = ' ';
  std::memcpy(out + length, first, count);
  return length + count;
}

int WriteIndexFile(TextStream *file, Chain *index, const char *title, int64_t *furthest) {
  WholeIndex(index);
  int64_t most = 0;
  StreamPuts(file, title);
  StreamWrite(file, "\n", 1);
  // The lines are put together with their CR LF in a block of many and the
  // block written at once, the stream taking its line feeds as they stand:
  // an index of two million entries is written in tens of milliseconds, not
  // a line at a time. A name too long for the block's room goes out alone.
  StreamWriteBareFeeds(file, true);
  char block[16384];
  const size_t line_room = 24 + 1 + 2;  // offset, ":", CR LF
  size_t used = 0;
  for (Chain *at = index->link; at != END_MARK; at = at->link) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    if (entry->offset > most) most = entry->offset;
    size_t name = std::strlen(entry->name);
    if (used + line_room + name > sizeof block) {
      StreamWrite(file, block, used);
      used = 0;
    }
    if (line_room + name > sizeof block) {
      used = FormatOffset(entry->offset, block);
      block[used++] = ':';
      StreamWrite(file, block, used);
      StreamWrite(file, entry->name, name);
      StreamWrite(file, "\r\n", 2);
      used = 0;
      continue;
    }
    used += FormatOffset(entry->offset, block + used);
    block[used++] = ':';
    std::memcpy(block + used, entry->name, name);
    used += name;
    block[used++] = '\r';
    block[used++] = '\n';
  }
  StreamWrite(file, block, used);
  StreamWriteBareFeeds(file, false);
  if (furthest != nullptr) *furthest = most;
  return StreamFailed(file) ? -1 : 0;
}

IndexEntry *FirstIndexEntry(Chain *index) {
  WholeIndex(index);
  return index->link == END_MARK ? nullptr : RecordOf<IndexEntry>(index->link);
}

IndexEntry *NextIndexEntry(Chain *index, IndexEntry *entry) {
  if (entry->link.link == END_MARK) WholeIndex(index);
  return entry->link.link == END_MARK ? nullptr : RecordOf<IndexEntry>(entry->link.link);
}

static IndexEntry *FindEntry(Chain *index, const char *name, IndexEntry **before) {
  WholeIndex(index);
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
  WholeIndex(index);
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

// The entries' names, as the name table asks for them.
struct EntryNames {
  IndexEntry *const *entries;
  const char *operator()(uint32_t place, size_t *length) const {
    *length = std::strlen(entries[place]->name);
    return entries[place]->name;
  }
};

bool BuildIndexNames(IndexNames *table, Chain *index) {
  WholeIndex(index);
  FreeIndexNames(table);
  size_t count = 0;
  Chain *last = index;
  for (Chain *at = index->link; at != END_MARK; at = at->link, ++count) last = at;
  if (count >= NO_NAME) return false;  // walks serve an index that large
  auto *entries = static_cast<IndexEntry **>(HeapAlloc((count + 1) * sizeof(IndexEntry *)));
  if (entries == nullptr || !StartNameTable(&table->names, count)) {
    HeapFree(entries);
    return false;
  }
  table->entries = entries;
  size_t place = 0;
  for (Chain *at = index->link; at != END_MARK; at = at->link, ++place) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    entries[place] = entry;
    // Only the first entry of a name goes in: it is the one a walk finds.
    size_t length = std::strlen(entry->name);
    AddName(&table->names, entry->name, length, NameKeyOf(entry->name, length), static_cast<uint32_t>(place),
            EntryNames{entries});
  }
  table->first = index->link;
  table->last = last;
  return true;
}

bool IndexNamesHold(const IndexNames *table, const Chain *index) {
  return table->entries != nullptr && table->first == index->link && table->last->link == END_MARK;
}

IndexEntry *LookUpIndexName(const IndexNames *table, const char *name) {
  size_t length = std::strlen(name);
  uint32_t place = FindName(table->names, name, length, NameKeyOf(name, length), EntryNames{table->entries});
  return place == NO_NAME ? nullptr : table->entries[place];
}

void FreeIndexNames(IndexNames *table) {
  HeapFree(table->entries);
  FreeNameTable(&table->names);
  table->entries = nullptr;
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
  WholeIndex(index);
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
