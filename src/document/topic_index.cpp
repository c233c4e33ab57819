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
#include "text/sjis_steps.h"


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

// The title line of an index file, taken whole so that its rest is no entry:
// LINE_READ, or what ended the reading before any entry.
static LineStatus ReadTitleLine(TextStream *file, char *piece, char *title, size_t size) {
  StreamSeek(file, 0);
  LineRead got = StreamNextLine(file, piece, PIECE_LIMIT, false);
  if (got.status == LINE_READ) CopyBounded(title, size, piece);
  else if (size > 0) title[0] = '\0';
  if (got.status == LINE_READ && !got.line_end) {
    char *whole = nullptr;
    size_t total = 0;
    if (ReadRestOfLine(file, got.text, got.length, &whole, &total) == LINE_ERROR) got.status = LINE_ERROR;
    HeapFree(whole);
  }
  return got.status;
}

// One index file line after the title, taken whole. `text` is null when the
// line was lost (no memory for a line longer than a piece): it counts as no
// line at all. `whole` is the line's own block then, to be freed.
struct IndexLine {
  LineStatus status;
  const char *text;
  size_t length;
  char *whole;
};

static IndexLine NextIndexLine(TextStream *file, char *piece) {
  LineRead got = StreamNextLine(file, piece, PIECE_LIMIT, true);
  IndexLine line = {got.status, nullptr, 0, nullptr};
  if (got.status != LINE_READ) return line;
  if (got.line_end) {
    line.text = got.text;
    line.length = got.length;
    return line;
  }
  size_t total = 0;
  if (ReadRestOfLine(file, got.text, got.length, &line.whole, &total) == LINE_ERROR) line.status = LINE_ERROR;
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
  for (size_t i = 0; i < name_length; ++i)
    if (wanted[i] == '\0' || FoldByte(static_cast<unsigned char>(name[i])) != FoldByte(static_cast<unsigned char>(wanted[i])))
      return false;
  if (wanted[name_length] != '\0') return false;
  *offset = ParseOffset(line, colon);
  return true;
}

// The reading of an index file: the title, then, unless `title_only`, every
// entry into the index.
static int ReadIndexLines(TextStream *file, Chain *index, Arena *entries, char *title, size_t size,
                          bool title_only) {
  char *piece = TakeLineBuffer();
  IndexBuild builder = {StartChain(index), entries};
  LineStatus status = ReadTitleLine(file, piece, title, size);
  while (status == LINE_READ && !title_only) {
    IndexLine line = NextIndexLine(file, piece);
    status = line.status;
    if (line.text == nullptr) continue;
    BuildEntryFromLine(&builder, line.text, line.length);
    HeapFree(line.whole);
  }
  HeapFree(piece);
  return status == LINE_ERROR ? -1 : 0;
}

// An index file line is the offset in decimal, of any width, then ":" and
// the name; a line without ":" carries no entry. A line is taken whole
// however long it is, as a marker line of the scan is, so that no name is
// ever cut to a piece and two long names that share their first piece stay
// two names.
int ReadIndexFile(TextStream *file, Chain *index, char *title, size_t size, Arena *entries) {
  return ReadIndexLines(file, index, entries, title, size, false);
}

int ReadIndexTitle(TextStream *file, char *title, size_t size) {
  Chain none;
  InitChain(&none);
  return ReadIndexLines(file, &none, nullptr, title, size, true);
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
static const size_t PROBE_STEP = 64;
static const int PROBE_BYTES = 7;  // the name's first four and last three

struct NameProbe {
  size_t length;  // the name's bytes
  int count;      // how many of them are compared
  // Each compared byte: where it stands after the ":" (1 for the name's
  // first), its value with 0x20 set when it is a letter, and 0x20 then (a
  // byte of either case matches) or 0.
  size_t at[PROBE_BYTES];
  unsigned char byte[PROBE_BYTES];
  unsigned char fold[PROBE_BYTES];
};

static NameProbe ProbeOf(const char *name) {
  NameProbe probe = {};
  probe.length = std::strlen(name);
  // The last bytes first: names that share their beginning (a run of
  // numbered topics) part at their end, where the narrow steps' compares
  // then mostly stop.
  size_t places[PROBE_BYTES];
  int count = 0;
  for (size_t back = 0; back < 3 && back < probe.length; ++back) places[count++] = probe.length - back;
  for (size_t i = 1; i <= 4 && i <= probe.length; ++i) {
    bool taken = false;
    for (int k = 0; k < count; ++k) taken = taken || places[k] == i;
    if (!taken) places[count++] = i;
  }
  for (int k = 0; k < count; ++k) {
    auto byte = static_cast<unsigned char>(name[places[k] - 1]);
    bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
    probe.at[k] = places[k];
    probe.fold[k] = letter ? 0x20 : 0;
    probe.byte[k] = static_cast<unsigned char>(byte | probe.fold[k]);
  }
  probe.count = count;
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

// The masks of one step: places of the probe, line feeds, and carriage
// returns that stand before no line feed.
struct ProbeMasks {
  uint64_t hits;
  uint64_t feeds;
  uint64_t strays;
};

// The bits of a mask, counted without the processor's own instruction,
// which not every host of the family has.
static inline size_t FeedsIn(uint64_t mask) {
  mask = mask - ((mask >> 1) & 0x5555555555555555ull);
  mask = (mask & 0x3333333333333333ull) + ((mask >> 2) & 0x3333333333333333ull);
  return static_cast<size_t>((((mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Full) * 0x0101010101010101ull) >> 56);
}

static inline size_t LowBit(uint64_t mask) { return static_cast<size_t>(__builtin_ctzll(mask)); }
// The place after the highest bit: where the line after a step's last line
// feed begins, counted from the step.
static inline size_t AfterHighBit(uint64_t mask) { return PROBE_STEP - static_cast<size_t>(__builtin_clzll(mask)); }

// A step with no place of the probe and no stray carriage return, in which
// no line can pass a piece, moves the walk on by its line feeds alone: most
// steps. `floor` is a place at or before the start of the line that runs
// into the step (the walk's start, or the last step that held a line feed),
// which bounds the length of the lines that end in it. False for any other
// step, which StepSettles takes.
static inline bool QuietStep(size_t at, ProbeMasks masks, size_t floor) {
  return (masks.hits | masks.strays) == 0 && at + PROBE_STEP - floor <= PIECE_LIMIT;
}

// Where the line that runs into the step at `at` begins: after the last line
// feed from `floor` on.
static inline size_t LineStartBefore(const char *block, size_t floor, size_t at) {
  const void *feed = memrchr(block + floor, '\n', at - floor);
  return feed == nullptr ? floor : static_cast<size_t>(static_cast<const char *>(feed) - block) + 1;
}

// The lines of a step that QuietStep did not take: true when the walk ends
// there, with `look` set. `lines` is the count of lines before `at`.
static bool StepSettles(const char *block, size_t end, size_t at, ProbeMasks masks, const char *name, size_t floor,
                        size_t lines, LinesLook *look) {
  size_t line = LineStartBefore(block, floor, at);
  size_t first = masks.feeds != 0 ? LowBit(masks.feeds) : PROBE_STEP;
  // A line that may be longer than a piece is cut into pieces by a read.
  if (at + first + 1 - line > PIECE_LIMIT) {
    const void *feed = std::memchr(block + at, '\n', end - at);
    *look = {line, lines, static_cast<size_t>(static_cast<const char *>(feed) - block) + 1 - line, false, 0};
    return true;
  }
  for (uint64_t events = masks.hits | masks.strays; events != 0; events &= events - 1) {
    size_t bit = LowBit(events);
    size_t place = at + bit;
    uint64_t before = masks.feeds & ((1ull << bit) - 1);
    size_t start = before != 0 ? at + AfterHighBit(before) : line;
    size_t passed_lines = lines + FeedsIn(before);
    const char *feed = static_cast<const char *>(std::memchr(block + place, '\n', end - place));
    size_t stop = static_cast<size_t>(feed - block);  // the block ends with a line feed
    size_t text = stop > start && block[stop - 1] == '\r' ? stop - 1 : stop;
    bool plain = (masks.strays >> bit & 1) == 0 && stop + 1 - start <= PIECE_LIMIT &&
                 std::memchr(block + start, '\r', text - start) == nullptr;
    if (!plain) {
      *look = {start, passed_lines, stop + 1 - start, false, 0};
      return true;
    }
    int64_t offset;
    if (LineIsEntryOf(block + start, text - start, name, &offset)) {
      *look = {stop + 1, passed_lines + 1, 0, true, offset};
      return true;
    }
  }
  return false;
}

// Where a walk that ran out of whole steps hands over: the line it is in and
// those after it are read one by one.
static LinesLook HandOver(const char *block, size_t end, size_t floor, size_t at, size_t lines) {
  size_t line = LineStartBefore(block, floor, at);
  return {line, lines, end - line, false, 0};
}

// Whether a step may be taken at `at`: its bytes, the one after it, and the
// probe's bytes after each of its places all lie in the block.
static inline bool StepFits(size_t at, size_t end, const NameProbe *probe) {
  return at + PROBE_STEP + probe->length + 1 < end;
}

#if defined(__SSE2__)
static inline uint64_t BitsOf(__m128i mask, int part) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(mask))) << (16 * part);
}

// Sixteen bytes at a time, with what every host of the family has.
static inline ProbeMasks NarrowProbe(const char *step, const NameProbe *probe) {
  ProbeMasks masks = {0, 0, 0};
  const __m128i line_feed = _mm_set1_epi8('\n'), carriage_return = _mm_set1_epi8('\r');
  const __m128i colon = _mm_set1_epi8(':'), low_bytes = _mm_set1_epi8(0x0D);
  for (int part = 0; part < 4; ++part) {
    const char *place = step + 16 * part;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(place));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(place + 1));
    __m128i ending = _mm_loadu_si128(reinterpret_cast<const __m128i *>(place + probe->length + 1));
    __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(bytes, colon), _mm_cmpeq_epi8(_mm_min_epu8(ending, low_bytes), ending));
    for (int k = 0; k < probe->count && _mm_movemask_epi8(hits) != 0; ++k) {
      __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i *>(place + probe->at[k]));
      at = _mm_or_si128(at, _mm_set1_epi8(static_cast<char>(probe->fold[k])));
      hits = _mm_and_si128(hits, _mm_cmpeq_epi8(at, _mm_set1_epi8(static_cast<char>(probe->byte[k]))));
    }
    masks.hits |= BitsOf(hits, part);
    masks.feeds |= BitsOf(_mm_cmpeq_epi8(bytes, line_feed), part);
    masks.strays |= BitsOf(_mm_andnot_si128(_mm_cmpeq_epi8(next, line_feed), _mm_cmpeq_epi8(bytes, carriage_return)), part);
  }
  return masks;
}

static LinesLook LookNarrow(const char *block, size_t end, const char *name, const NameProbe *probe) {
  size_t floor = 0, lines = 0, at = 0;
  LinesLook look;
  for (; StepFits(at, end, probe); at += PROBE_STEP) {
    ProbeMasks masks = NarrowProbe(block + at, probe);
    if (!QuietStep(at, masks, floor) && StepSettles(block, end, at, masks, name, floor, lines, &look)) return look;
    if (masks.feeds != 0) floor = at;
    lines += FeedsIn(masks.feeds);
  }
  return HandOver(block, end, floor, at, lines);
}
#endif

#if defined(KOVEX_WIDE_STEPS)
// Thirty-two bytes at a time, two to a step, with the probe's bytes made
// vectors once for the whole walk. They are compared only in a half where a
// ":" stands before a byte that may end the text, and only while some place
// is left.
struct WideAnchors {
  __m256i byte[PROBE_BYTES];
  __m256i fold[PROBE_BYTES];
  size_t at[PROBE_BYTES];
  int count;
  size_t ending;  // where the byte after the name stands, after the ":"
};

__attribute__((target("avx2"))) static inline uint64_t WideHalf(const char *place, const WideAnchors &anchors,
                                                               uint64_t *feeds, uint64_t *strays) {
  const __m256i line_feed = _mm256_set1_epi8('\n'), carriage_return = _mm256_set1_epi8('\r');
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(place));
  __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(place + 1));
  __m256i ending = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(place + anchors.ending));
  *feeds = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, line_feed)));
  *strays = static_cast<uint32_t>(_mm256_movemask_epi8(
      _mm256_andnot_si256(_mm256_cmpeq_epi8(next, line_feed), _mm256_cmpeq_epi8(bytes, carriage_return))));
  __m256i hits = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(':')),
                                  _mm256_cmpeq_epi8(_mm256_min_epu8(ending, _mm256_set1_epi8(0x0D)), ending));
  for (int k = 0; k < anchors.count; ++k) {
    if (_mm256_testz_si256(hits, hits)) return 0;
    __m256i at = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(place + anchors.at[k])),
                                 anchors.fold[k]);
    hits = _mm256_and_si256(hits, _mm256_cmpeq_epi8(at, anchors.byte[k]));
  }
  return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
}

__attribute__((target("avx2,popcnt"))) static LinesLook LookWide(const char *block, size_t end, const char *name,
                                                                  const NameProbe *probe) {
  WideAnchors anchors;
  for (int k = 0; k < probe->count; ++k) {
    anchors.byte[k] = _mm256_set1_epi8(static_cast<char>(probe->byte[k]));
    anchors.fold[k] = _mm256_set1_epi8(static_cast<char>(probe->fold[k]));
    anchors.at[k] = probe->at[k];
  }
  anchors.count = probe->count;
  anchors.ending = probe->length + 1;
  size_t floor = 0, lines = 0, at = 0;
  LinesLook look;
  for (; StepFits(at, end, probe); at += PROBE_STEP) {
    uint64_t feeds_low, feeds_high, strays_low, strays_high;
    uint64_t hits_low = WideHalf(block + at, anchors, &feeds_low, &strays_low);
    uint64_t hits_high = WideHalf(block + at + 32, anchors, &feeds_high, &strays_high);
    ProbeMasks masks = {hits_low | hits_high << 32, feeds_low | feeds_high << 32, strays_low | strays_high << 32};
    if (!QuietStep(at, masks, floor) && StepSettles(block, end, at, masks, name, floor, lines, &look)) return look;
    if (masks.feeds != 0) floor = at;
    lines += static_cast<size_t>(_mm_popcnt_u64(masks.feeds));
  }
  return HandOver(block, end, floor, at, lines);
}
#endif

// The look through `length` bytes of whole lines as stored, the last ending
// with a line feed.
static LinesLook LookThroughLines(const char *block, size_t length, const char *name, const NameProbe *probe) {
#if defined(KOVEX_WIDE_STEPS)
  if (WideTextSteps()) return LookWide(block, length, name, probe);
#endif
#if defined(__SSE2__)
  return LookNarrow(block, length, name, probe);
#else
  return HandOver(block, length, 0, 0, 0);
#endif
}

int FindInIndexFile(TextStream *file, const char *name, int64_t *offset, size_t *lines) {
  *offset = 0;
  *lines = 0;
  char *piece = TakeLineBuffer();
  char title[1];
  LineStatus status = ReadTitleLine(file, piece, title, sizeof title);
  const NameProbe probe = ProbeOf(name);
  int64_t one_by_one_to = 0;  // the lines before this place are read one by one
  while (status == LINE_READ) {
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
    if (line.text == nullptr) continue;
    ++*lines;
    bool found = LineIsEntryOf(line.text, line.length, name, offset);
    HeapFree(line.whole);
    if (found) break;
  }
  HeapFree(piece);
  return status == LINE_ERROR ? -1 : 0;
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
