// The work file in UTF-8 and its way back, for a topic in Shift-JIS or
// EUC-JP. The forward way converts line by
// line through the host's iconv. The way back makes the same work text again
// from the topic, compares it with the edited text line by line, and builds
// the new topic from three sources: old bytes for every line the user left
// alone, old bytes for the shared beginning and end of a changed line, and
// iconv for what the user wrote.
#include "editing/work_encoding.h"

#include <cstring>
#include <vector>

// dtl includes <iostream> for printers this program never calls, and with
// GNU's library each file that includes it builds the C++ streams and their
// locales before main: a third of a millisecond and two dozen page faults at
// every start. The printers need no more than the name std::cout.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#include <ostream>
#define _GLIBCXX_IOSTREAM 1
namespace std {
extern ostream cout;
}
#endif
#include <dtl/dtl.hpp>

#include "platform/code_conversion.h"
#include "platform/heap.h"
#include "text/sjis.h"
#include "text/utf8.h"

static const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
static const size_t REPLACEMENT_LENGTH = 3;
static const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

// ---- Bytes ----

void FreeWorkBytes(WorkBytes *buffer) {
  HeapFree(buffer->bytes);
  buffer->bytes = nullptr;
  buffer->length = buffer->room = 0;
}

// Room for `more` bytes after those held; false when memory ran out.
static bool Reserve(WorkBytes *buffer, size_t more) {
  if (more <= buffer->room - buffer->length) return true;
  size_t room = buffer->room < 4096 ? 4096 : buffer->room;
  while (room - buffer->length < more) room *= 2;
  char *grown = static_cast<char *>(HeapAlloc(room));
  if (grown == nullptr) return false;
  if (buffer->length > 0) std::memcpy(grown, buffer->bytes, buffer->length);
  HeapFree(buffer->bytes);
  buffer->bytes = grown;
  buffer->room = room;
  return true;
}

static bool Append(WorkBytes *buffer, const char *bytes, size_t count) {
  if (!Reserve(buffer, count)) return false;
  if (count > 0) std::memcpy(buffer->bytes + buffer->length, bytes, count);
  buffer->length += count;
  return true;
}

// ---- Characters of the document's encoding ----

// The encoding of the topic's bytes for the conversion under way: set by the
// two entry points, read by the character rules below, so that the line
// diff and the rebuild stay the same for every encoding.
static Encoding document_side = ENC_SJIS;

// The bytes that stand for one U+FFFD: a character of the document's
// encoding is one code even when it has no Unicode form (a lead byte with a
// trail byte in Shift-JIS); any other byte stands alone.
static size_t UnmappedRun(const unsigned char *text, size_t at, size_t end) {
  if (document_side != ENC_SJIS)
    return CharacterAt(document_side, reinterpret_cast<const char *>(text), end, at).bytes;
  return IsLeadByte(text[at]) && at + 1 < end && IsTrailByte(text[at + 1]) ? 2 : 1;
}

// The length of a character's UTF-8 form as iconv gives it, 0 for none.
// Tables filled on first use (a row per lead byte) spare a changed line one
// conversion per character when its shared ends are measured.
static uint8_t single_forms[256];
static bool singles_filled = false;
static uint8_t pair_forms[256][256];
static bool pair_row_filled[256];

static uint8_t FormLength(const char *code, size_t count) {
  char out[8];
  size_t taken, written;
  if (ConvertEncoding(document_side, ENC_UTF8, code, count, out, &taken, &written) != 0 || taken != count) return 0;
  return static_cast<uint8_t>(written);
}

// The bytes of one old character at `at` (1 or 2), with the length of its
// work form in *form: 0 when it has none and shows as U+FFFD. The split is
// the one iconv makes over the whole line: a byte that converts alone, else
// a pair that converts, else an unmapped run.
static size_t OldCharacter(const unsigned char *text, size_t at, size_t end, size_t *form) {
  if (document_side != ENC_SJIS) {
    // The tables are Shift-JIS's; the others ask the converter each time.
    TextCharacter character = CharacterAt(document_side, reinterpret_cast<const char *>(text), end, at);
    *form = character.valid ? FormLength(reinterpret_cast<const char *>(text) + at, character.bytes) : 0;
    return *form != 0 ? character.bytes : UnmappedRun(text, at, end);
  }
  if (!singles_filled) {
    for (int b = 0; b < 256; ++b) {
      char code = static_cast<char>(b);
      single_forms[b] = FormLength(&code, 1);
    }
    singles_filled = true;
  }
  unsigned char b = text[at];
  if (single_forms[b] != 0) {
    *form = single_forms[b];
    return 1;
  }
  if (at + 1 < end) {
    if (!pair_row_filled[b]) {
      for (int trail = 0; trail < 256; ++trail) {
        char code[2] = {static_cast<char>(b), static_cast<char>(trail)};
        pair_forms[b][trail] = FormLength(code, 2);
      }
      pair_row_filled[b] = true;
    }
    if (pair_forms[b][text[at + 1]] != 0) {
      *form = pair_forms[b][text[at + 1]];
      return 2;
    }
  }
  *form = 0;
  return UnmappedRun(text, at, end);
}

// The work form of one line, with its LF; *unmapped tells whether a byte
// of it had no Unicode form. False when memory ran out or the host cannot
// convert.
static bool AppendWorkLine(WorkBytes *work, const char *line, size_t length, bool *unmapped) {
  *unmapped = false;
  // No byte grows past three, an unmapped run's U+FFFD included.
  if (!Reserve(work, 3 * length + 1)) return false;
  const unsigned char *text = reinterpret_cast<const unsigned char *>(line);
  size_t at = 0;
  while (at < length) {
    size_t taken, written;
    if (ConvertEncoding(document_side, ENC_UTF8, line + at, length - at, work->bytes + work->length, &taken,
                        &written) != 0)
      return false;
    work->length += written;
    at += taken;
    if (at < length) {
      at += UnmappedRun(text, at, length);
      *unmapped = true;
      std::memcpy(work->bytes + work->length, REPLACEMENT, REPLACEMENT_LENGTH);
      work->length += REPLACEMENT_LENGTH;
    }
  }
  work->bytes[work->length++] = '\n';
  return true;
}

// Where the first U+FFFD of the text begins, or null.
static const char *FindReplacement(const char *text, size_t length) {
  for (const char *at = text, *end = text + length;;) {
    at = static_cast<const char *>(std::memchr(at, REPLACEMENT[0], static_cast<size_t>(end - at)));
    if (at == nullptr || static_cast<size_t>(end - at) < REPLACEMENT_LENGTH) return nullptr;
    if (std::memcmp(at, REPLACEMENT, REPLACEMENT_LENGTH) == 0) return at;
    ++at;
  }
}

static size_t CountReplacements(const char *text, size_t length) {
  size_t count = 0;
  for (const char *at = text, *end = text + length; (at = FindReplacement(at, static_cast<size_t>(end - at)));
       at += REPLACEMENT_LENGTH)
    ++count;
  return count;
}

// ---- Lines ----

struct OldLine {
  size_t text;         // offset of its bytes in the topic
  size_t length;       // its bytes, the line end not counted
  size_t end;          // bytes of its line end: 0 (the topic's last), 1 (LF) or 2 (CR LF)
  size_t work;         // offset of its work form in the work text
  size_t work_length;  // the work form's bytes, the LF not counted
  bool unmapped;       // it holds bytes with no Unicode form
};

struct EditedLine {
  size_t text;    // offset in the edited text
  size_t length;  // its bytes, the line end not counted
  bool cr_end;    // a CR stands before its LF and is counted in `length`
  bool cr_dropped;  // that CR was taken for the editor's line end
};

// How a line of the edited text comes back.
enum LineSource : uint8_t {
  FROM_OLD,      // the old line's bytes as they are
  FROM_CHANGED,  // the old line's shared ends around what the user wrote
  FROM_NEW,      // converted whole
};

static size_t CountLines(const char *text, size_t size) {
  size_t lines = 0;
  for (const char *at = text, *end = text + size; at < end; ++lines) {
    const char *feed = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    at = feed == nullptr ? end : feed + 1;
  }
  return lines;
}

// The topic's lines, with the work text made from them. Null when memory ran
// out or the host cannot convert.
static OldLine *SplitTopic(const char *topic, size_t size, size_t *count, WorkBytes *work) {
  *count = CountLines(topic, size);
  // Japanese text grows by about half in UTF-8.
  if (!Reserve(work, size + size / 2 + 64)) return nullptr;
  OldLine *lines = static_cast<OldLine *>(HeapAlloc((*count + 1) * sizeof(OldLine)));
  if (lines == nullptr) return nullptr;
  size_t at = 0;
  for (size_t i = 0; i < *count; ++i) {
    const char *feed = static_cast<const char *>(std::memchr(topic + at, '\n', size - at));
    size_t stop = feed == nullptr ? size : static_cast<size_t>(feed - topic);
    OldLine *line = &lines[i];
    line->text = at;
    line->end = 0;
    if (feed != nullptr) line->end = (stop > at && topic[stop - 1] == '\r') ? 2 : 1;
    line->length = stop - at - (line->end == 2 ? 1 : 0);
    line->work = work->length;
    if (!AppendWorkLine(work, topic + line->text, line->length, &line->unmapped)) {
      HeapFree(lines);
      return nullptr;
    }
    line->work_length = work->length - line->work - 1;
    at = feed == nullptr ? size : stop + 1;
  }
  return lines;
}

// The edited text's lines after its byte order mark. A CR before a LF is
// noted: whether it is the line's own or the end of a DOS line is told once
// the old lines have their numbers.
static EditedLine *SplitEdited(const char *edited, size_t size, size_t *count) {
  size_t start = 0;
  if (size >= 3 && std::memcmp(edited, BYTE_ORDER_MARK, 3) == 0) start = 3;
  *count = CountLines(edited + start, size - start);
  EditedLine *lines = static_cast<EditedLine *>(HeapAlloc((*count + 1) * sizeof(EditedLine)));
  if (lines == nullptr) return nullptr;
  size_t at = start;
  for (size_t i = 0; i < *count; ++i) {
    const char *feed = static_cast<const char *>(std::memchr(edited + at, '\n', size - at));
    size_t stop = feed == nullptr ? size : static_cast<size_t>(feed - edited);
    lines[i].text = at;
    lines[i].length = stop - at;
    lines[i].cr_end = feed != nullptr && stop > at && edited[stop - 1] == '\r';
    lines[i].cr_dropped = false;
    at = feed == nullptr ? size : stop + 1;
  }
  return lines;
}

// The edited line is the old one's work form, a DOS end after it allowed.
static bool SameAsOld(const EditedLine *line, const OldLine *old, const char *edited, const char *work) {
  size_t length = line->length;
  if (line->cr_end && length == old->work_length + 1) --length;
  return length == old->work_length && std::memcmp(edited + line->text, work + old->work, length) == 0;
}

// ---- Line identities ----

// Equal lines get equal numbers, so that the diff compares numbers. A slot
// holds a number and part of its hash; the text is the number's first line.
struct LineSlot {
  uint32_t hash;  // the hash's low bits, to pass most other lines unread
  int32_t id;     // -1: the slot is free
};

struct LineTable {
  LineSlot *slots;
  size_t mask;          // slot count - 1; the count is a power of two
  const char **texts;   // by number: the first line given it
  size_t *lengths;      // by number: that line's length
  int32_t next_id;
};

// Eight bytes at a time: the lines of a large topic are hashed twice over.
static uint64_t HashBytes(const char *text, size_t length) {
  const uint64_t multiplier = 0x9E3779B97F4A7C15ull;
  uint64_t hash = length * multiplier;
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    uint64_t word;
    std::memcpy(&word, text + at, 8);
    hash = (hash ^ word) * multiplier;
    hash ^= hash >> 29;
  }
  uint64_t rest = 0;
  std::memcpy(&rest, text + at, length - at);
  hash = (hash ^ rest) * multiplier;
  return hash ^ (hash >> 32);
}

static bool OpenTable(LineTable *table, size_t lines) {
  size_t size = 64;
  while (size < 2 * lines) size *= 2;
  table->slots = static_cast<LineSlot *>(HeapAlloc(size * sizeof(LineSlot)));
  table->texts = static_cast<const char **>(HeapAlloc((lines + 1) * sizeof(const char *)));
  table->lengths = static_cast<size_t *>(HeapAlloc((lines + 1) * sizeof(size_t)));
  if (table->slots == nullptr || table->texts == nullptr || table->lengths == nullptr) return false;
  for (size_t i = 0; i < size; ++i) table->slots[i].id = -1;
  table->mask = size - 1;
  table->next_id = 0;
  return true;
}

static void CloseTable(LineTable *table) {
  HeapFree(table->slots);
  HeapFree(table->texts);
  HeapFree(table->lengths);
}

// The slot of the text: the one that holds its number, or the free one where
// its number would go.
static LineSlot *SlotOf(const LineTable *table, const char *text, size_t length, uint32_t *part) {
  uint64_t hash = HashBytes(text, length);
  *part = static_cast<uint32_t>(hash);
  for (size_t i = (hash >> 32) & table->mask;; i = (i + 1) & table->mask) {
    LineSlot *slot = &table->slots[i];
    if (slot->id == -1) return slot;
    if (slot->hash == *part && table->lengths[slot->id] == length &&
        std::memcmp(table->texts[slot->id], text, length) == 0)
      return slot;
  }
}

static int32_t LineId(LineTable *table, const char *text, size_t length) {
  uint32_t part;
  LineSlot *slot = SlotOf(table, text, length, &part);
  if (slot->id == -1) {
    int32_t id = table->next_id++;
    *slot = LineSlot{part, id};
    table->texts[id] = text;
    table->lengths[id] = length;
  }
  return slot->id;
}

// The text's number, or -1 when no line has been given one.
static int32_t KnownLineId(const LineTable *table, const char *text, size_t length) {
  uint32_t part;
  return SlotOf(table, text, length, &part)->id;
}

// ---- The line diff ----

// Beyond this lower bound of the edit distance between the differing middle
// parts (lines present in one more often than in the other) the text counts
// as rewritten: the diff's cost grows with the distance times the length,
// and lines that stayed still come back as they were without it, because a
// new line that repeats an old one takes the old one's bytes.
static const size_t REWRITE_DISTANCE = 20000;

// Where equal old lines stand in a row next to a changed one, the diff may
// keep the wrong ones of them: old "B B" made "x B" can come back as x put
// in before the first B and the second B taken out. Both are shortest, but
// only the first keeps the B the user left alone, which matters when the
// two are twins of one text in different codes. A run of kept lines of one
// text, with a new line just before it and a free old line of that text
// just after it (or the other way round), moves over by one, so that the
// new line and the old one it replaces meet in one gap.
static void SlideRuns(const int32_t *old_ids, size_t old_begin, size_t old_end, size_t new_begin, size_t new_end,
                      int32_t *partner, std::vector<bool> &kept) {
  size_t new_after_last = new_begin, old_after_last = old_begin;  // where the gap before a run begins
  for (size_t start = new_begin; start < new_end;) {
    if (partner[start] < 0) {
      ++start;
      continue;
    }
    size_t stop = start + 1;  // the run: consecutive partners of one text
    while (stop < new_end && partner[stop] == partner[stop - 1] + 1 &&
           old_ids[partner[stop]] == old_ids[partner[start]])
      ++stop;
    size_t first = static_cast<size_t>(partner[start]), last = static_cast<size_t>(partner[stop - 1]);
    size_t next = stop;  // the next kept line, where the gap after the run ends
    while (next < new_end && partner[next] < 0) ++next;
    size_t old_next = next < new_end ? static_cast<size_t>(partner[next]) : old_end;
    // More new lines than old in one gap and fewer in the other: the run
    // stands one line off.
    long before = static_cast<long>(start - new_after_last) - static_cast<long>(first - old_after_last);
    long after = static_cast<long>(next - stop) - static_cast<long>(old_next - last - 1);
    int32_t text = old_ids[first];
    if (before > 0 && after < 0 && !kept[last + 1] && old_ids[last + 1] == text) {
      for (size_t j = start; j < stop; ++j) ++partner[j];
      kept[first] = false;
      kept[last + 1] = true;
    } else if (before < 0 && after > 0 && !kept[first - 1] && old_ids[first - 1] == text) {
      for (size_t j = start; j < stop; ++j) --partner[j];
      kept[last] = false;
      kept[first - 1] = true;
    }
    new_after_last = stop;
    old_after_last = static_cast<size_t>(partner[stop - 1]) + 1;
    start = stop;
  }
}

// Fills `source` and `partner` for the edited lines: FROM_OLD with the equal
// old line, FROM_CHANGED with the old line it replaces, FROM_NEW. A run of
// old lines taken out and new ones put in pairs them in order.
static bool MatchLines(const int32_t *old_ids, size_t old_count, const int32_t *new_ids, size_t new_count,
                       int32_t id_count, LineSource *source, int32_t *partner) {
  size_t head = 0;
  while (head < old_count && head < new_count && old_ids[head] == new_ids[head]) ++head;
  size_t tail = 0;
  while (tail < old_count - head && tail < new_count - head &&
         old_ids[old_count - 1 - tail] == new_ids[new_count - 1 - tail])
    ++tail;
  for (size_t j = 0; j < new_count; ++j) {
    source[j] = FROM_NEW;
    partner[j] = -1;
  }
  for (size_t j = 0; j < head; ++j) {
    source[j] = FROM_OLD;
    partner[j] = static_cast<int32_t>(j);
  }
  for (size_t t = 0; t < tail; ++t) {
    source[new_count - 1 - t] = FROM_OLD;
    partner[new_count - 1 - t] = static_cast<int32_t>(old_count - 1 - t);
  }
  size_t old_middle = old_count - head - tail;
  size_t new_middle = new_count - head - tail;
  if (old_middle == 0 || new_middle == 0) return true;

  // Two cheap lower bounds of the distance: lines found more often on one
  // side than on the other, and places where two lines that follow each
  // other in the new text, each found once in the old, did not follow each
  // other there (lines moved or sorted).
  int32_t *balance = static_cast<int32_t *>(HeapAlloc(static_cast<size_t>(id_count) * sizeof(int32_t)));
  int32_t *place = static_cast<int32_t *>(HeapAlloc(static_cast<size_t>(id_count) * sizeof(int32_t)));
  if (balance == nullptr || place == nullptr) {
    HeapFree(balance);
    HeapFree(place);
    return false;
  }
  std::memset(balance, 0, static_cast<size_t>(id_count) * sizeof(int32_t));
  for (int32_t id = 0; id < id_count; ++id) place[id] = -1;
  for (size_t i = head; i < head + old_middle; ++i) {
    ++balance[old_ids[i]];
    place[old_ids[i]] = balance[old_ids[i]] == 1 ? static_cast<int32_t>(i) : -2;
  }
  for (size_t j = head; j < head + new_middle; ++j) --balance[new_ids[j]];
  size_t distance = 0, breaks = 0;
  for (int32_t id = 0; id < id_count; ++id) distance += static_cast<size_t>(balance[id] < 0 ? -balance[id] : balance[id]);
  for (size_t j = head; j + 1 < head + new_middle; ++j) {
    int32_t here = place[new_ids[j]], next = place[new_ids[j + 1]];
    if (here >= 0 && next >= 0 && next != here + 1) ++breaks;
  }
  if (breaks > distance) distance = breaks;
  HeapFree(balance);
  HeapFree(place);

  if (distance > REWRITE_DISTANCE) {
    for (size_t k = 0; k < old_middle && k < new_middle; ++k) {
      source[head + k] = FROM_CHANGED;
      partner[head + k] = static_cast<int32_t>(head + k);
    }
    return true;
  }

  std::vector<int32_t> before(old_ids + head, old_ids + head + old_middle);
  std::vector<int32_t> after(new_ids + head, new_ids + head + new_middle);
  dtl::Diff<int32_t, std::vector<int32_t>> diff(before, after);
  diff.compose();
  for (const auto &step : diff.getSes().getSequence()) {
    const dtl::elemInfo &info = step.second;
    if (info.type == dtl::SES_COMMON)
      partner[head + info.afterIdx - 1] = static_cast<int32_t>(head + info.beforeIdx - 1);
  }
  std::vector<bool> kept(old_count, false);
  for (size_t j = head; j < head + new_middle; ++j)
    if (partner[j] >= 0) kept[static_cast<size_t>(partner[j])] = true;
  SlideRuns(old_ids, head, head + old_middle, head, head + new_middle, partner, kept);
  // Between two kept lines, the old lines taken out and the new ones put in
  // pair in order: each new one replaces an old one while both last.
  size_t next_old = head;
  for (size_t j = head; j <= head + new_middle;) {
    size_t gap_end = j;
    while (gap_end < head + new_middle && partner[gap_end] < 0) ++gap_end;
    size_t old_stop = gap_end < head + new_middle ? static_cast<size_t>(partner[gap_end]) : head + old_middle;
    for (size_t k = j; k < gap_end && next_old < old_stop; ++k, ++next_old) {
      source[k] = FROM_CHANGED;
      partner[k] = static_cast<int32_t>(next_old);
    }
    if (gap_end == head + new_middle) break;
    source[gap_end] = FROM_OLD;
    next_old = old_stop + 1;
    j = gap_end + 1;
  }
  return true;
}

// ---- Building the new topic ----

struct Rebuild {
  const char *topic;
  const OldLine *old_lines;
  const char *work;
  const char *edited;
  WorkBytes *out;
  WorkRefusal *refusal;
};

struct UnmappedBytes {
  size_t text;    // offset in the topic
  size_t length;  // 1 or 2
};

// Converts what the user wrote; each U+FFFD takes the next of the given
// unmapped runs back. 1 done, 0 refused (with the refusal filled), -1 out of
// memory.
static int ConvertWritten(Rebuild *rebuild, const char *text, size_t length, int32_t line_number,
                          const UnmappedBytes *runs, size_t run_count) {
  size_t next_run = 0;
  size_t at = 0;
  while (at < length) {
    const char *mark = FindReplacement(text + at, length - at);
    size_t stop = mark == nullptr ? length : static_cast<size_t>(mark - text);
    // UTF-8 of two bytes may take three in EUC-JP.
    if (!Reserve(rebuild->out, 3 * (stop - at))) return -1;
    size_t taken, written;
    if (ConvertEncoding(ENC_UTF8, document_side, text + at, stop - at, rebuild->out->bytes + rebuild->out->length,
                        &taken, &written) != 0)
      return -1;
    rebuild->out->length += written;
    if (taken < stop - at) {
      const unsigned char *bad = reinterpret_cast<const unsigned char *>(text + at + taken);
      uint32_t code;
      bool decoded = DecodeUtf8(bad, length - at - taken, &code) != 0;
      *rebuild->refusal = WorkRefusal{line_number, decoded ? code : bad[0], !decoded};
      return 0;
    }
    at = stop;
    if (mark != nullptr) {
      if (next_run == run_count) {
        *rebuild->refusal = WorkRefusal{line_number, 0xFFFD, false};
        return 0;
      }
      const UnmappedBytes *run = &runs[next_run++];
      if (!Append(rebuild->out, rebuild->topic + run->text, run->length)) return -1;
      at += REPLACEMENT_LENGTH;
    }
  }
  return 1;
}

// Where a changed line and its old form part: the work-form bytes they share
// at the start and at the end, and the old bytes that stand for those.
struct SharedEnds {
  size_t head, tail;              // bytes of the work forms
  size_t head_bytes, tail_start;  // in the old line's bytes
};

// The shared ends, character by character, with the old line's unmapped runs
// between them in `runs` (room for the old line's length), their count in
// *run_count.
static void FindSharedEnds(const Rebuild *rebuild, const OldLine *old, const EditedLine *line, SharedEnds *ends,
                           UnmappedBytes *runs, size_t *run_count) {
  const unsigned char *was = reinterpret_cast<const unsigned char *>(rebuild->work + old->work);
  const unsigned char *now = reinterpret_cast<const unsigned char *>(rebuild->edited + line->text);
  size_t was_length = old->work_length, now_length = line->length;
  size_t head = 0;
  while (head < was_length && head < now_length && was[head] == now[head]) ++head;
  // Back to where the character at the first difference begins.
  while (head > 0 && ((head < was_length && IsUtf8Continuation(was[head])) ||
                      (head < now_length && IsUtf8Continuation(now[head]))))
    --head;
  size_t tail = 0;
  while (tail < was_length - head && tail < now_length - head &&
         was[was_length - 1 - tail] == now[now_length - 1 - tail])
    ++tail;
  while (tail > 0 && (IsUtf8Continuation(was[was_length - tail]) || IsUtf8Continuation(now[now_length - tail]))) --tail;

  // Where the shared ends lie in the old bytes, and the unmapped runs between.
  const unsigned char *old_text = reinterpret_cast<const unsigned char *>(rebuild->topic + old->text);
  *run_count = 0;
  size_t head_bytes = 0, tail_start = old->length;
  bool head_found = false;
  size_t form_at = 0;  // work form bytes of the characters passed
  for (size_t at = 0;;) {
    if (!head_found && form_at >= head) {
      head_bytes = at;
      head_found = true;
    }
    if (form_at >= was_length - tail || at >= old->length) {
      tail_start = at;
      break;
    }
    size_t form;
    size_t bytes = OldCharacter(old_text, at, old->length, &form);
    if (form == 0) {
      form = REPLACEMENT_LENGTH;
      if (head_found) runs[(*run_count)++] = UnmappedBytes{old->text + at, bytes};
    }
    form_at += form;
    at += bytes;
  }
  *ends = SharedEnds{head, tail, head_bytes, tail_start};
}

// A changed line: the old codes of the beginning and end it shares with its
// old form, and what lies between converted, its U+FFFDs taking the old
// line's unmapped runs between the two ends, then the `extra` ones.
static int RebuildChanged(Rebuild *rebuild, const OldLine *old, const EditedLine *line, int32_t line_number,
                          const UnmappedBytes *extra, size_t extra_count) {
  UnmappedBytes *runs =
      static_cast<UnmappedBytes *>(HeapAlloc((old->length + extra_count + 1) * sizeof(UnmappedBytes)));
  if (runs == nullptr) return -1;
  SharedEnds ends;
  size_t run_count;
  FindSharedEnds(rebuild, old, line, &ends, runs, &run_count);
  for (size_t i = 0; i < extra_count; ++i) runs[run_count++] = extra[i];
  int result = Append(rebuild->out, rebuild->topic + old->text, ends.head_bytes) ? 1 : -1;
  if (result == 1)
    result = ConvertWritten(rebuild, rebuild->edited + line->text + ends.head, line->length - ends.head - ends.tail,
                            line_number, runs, run_count);
  if (result == 1 && !Append(rebuild->out, rebuild->topic + old->text + ends.tail_start, old->length - ends.tail_start))
    result = -1;
  HeapFree(runs);
  return result;
}

// A stretch of the diff: the new lines between two lines the diff kept, in
// place of the old lines between those two lines' old places. A U+FFFD that
// the old line of its own cannot account for (a line joined to the one
// before, a word moved to another line) takes the next unmapped run that
// no line of the stretch keeps, from the old lines changed or removed there,
// in their order.
struct Stretch {
  size_t end;                       // the stretch's new lines end here
  std::vector<UnmappedBytes> runs;  // the runs handed on, line after line
  std::vector<size_t> first;        // by new line from the stretch's start: its first in `runs`
};

// Plans the stretch of new lines [begin, end) and old lines [old_from, old_to).
static bool PlanStretch(const Rebuild *rebuild, const EditedLine *new_lines, const LineSource *source,
                        const int32_t *partner, size_t begin, size_t end, size_t old_from, size_t old_to,
                        Stretch *stretch) {
  size_t lines = end - begin;
  stretch->runs.clear();
  stretch->first.assign(lines + 1, 0);
  bool old_unmapped = false;
  for (size_t i = old_from; i < old_to && !old_unmapped; ++i) old_unmapped = rebuild->old_lines[i].unmapped;
  if (!old_unmapped) return true;

  // What each line of the stretch needs beyond its own old line's runs, and
  // what the old lines leave over.
  std::vector<size_t> need(lines, 0);
  std::vector<int32_t> changed_into(old_to - old_from, -1);  // the new line that changes it
  for (size_t j = begin; j < end; ++j) {
    const EditedLine *line = &new_lines[j];
    if (source[j] == FROM_NEW) need[j - begin] = CountReplacements(rebuild->edited + line->text, line->length);
    if (source[j] == FROM_CHANGED && static_cast<size_t>(partner[j]) >= old_from &&
        static_cast<size_t>(partner[j]) < old_to)
      changed_into[static_cast<size_t>(partner[j]) - old_from] = static_cast<int32_t>(j);
  }
  std::vector<UnmappedBytes> left;  // the runs no line keeps, in order
  for (size_t i = old_from; i < old_to; ++i) {
    const OldLine *old = &rebuild->old_lines[i];
    if (!old->unmapped && changed_into[i - old_from] < 0) continue;
    UnmappedBytes *runs = static_cast<UnmappedBytes *>(HeapAlloc((old->length + 1) * sizeof(UnmappedBytes)));
    if (runs == nullptr) return false;
    size_t run_count = 0, kept = 0;
    if (changed_into[i - old_from] >= 0) {
      size_t j = static_cast<size_t>(changed_into[i - old_from]);
      const EditedLine *line = &new_lines[j];
      SharedEnds ends;
      FindSharedEnds(rebuild, old, line, &ends, runs, &run_count);
      size_t marks = CountReplacements(rebuild->edited + line->text + ends.head, line->length - ends.head - ends.tail);
      kept = marks < run_count ? marks : run_count;
      need[j - begin] = marks - kept;
    } else {
      const unsigned char *text = reinterpret_cast<const unsigned char *>(rebuild->topic + old->text);
      for (size_t at = 0; at < old->length;) {
        size_t form;
        size_t bytes = OldCharacter(text, at, old->length, &form);
        if (form == 0) runs[run_count++] = UnmappedBytes{old->text + at, bytes};
        at += bytes;
      }
    }
    left.insert(left.end(), runs + kept, runs + run_count);
    HeapFree(runs);
  }
  size_t next = 0;
  for (size_t k = 0; k < lines; ++k) {
    stretch->first[k] = stretch->runs.size();
    for (size_t n = 0; n < need[k] && next < left.size(); ++n) stretch->runs.push_back(left[next++]);
  }
  stretch->first[lines] = stretch->runs.size();
  return true;
}

// The new topic, line by line, into the rebuild's output: 1 done, 0 refused,
// -1 out of memory. `kept` tells the lines the diff kept.
static int RebuildLines(Rebuild *rebuild, const EditedLine *new_lines, size_t new_count, size_t old_count,
                        const LineSource *source, const int32_t *partner, const std::vector<bool> &kept,
                        const char *line_end, size_t line_end_length) {
  // A stretch is planned only when one of its lines has a U+FFFD that its
  // own old line cannot account for: the lines before it in the stretch took
  // nothing from the others, as the plan has it.
  Stretch stretch{0, {}, {}};
  size_t stretch_begin = 0, old_from = 0, old_to = 0;
  bool planned = false;
  for (size_t j = 0; j < new_count; ++j) {
    if (!kept[j] && (j == 0 || kept[j - 1])) {
      stretch_begin = j;
      stretch.end = j;
      while (stretch.end < new_count && !kept[stretch.end]) ++stretch.end;
      old_from = j == 0 ? 0 : static_cast<size_t>(partner[j - 1]) + 1;
      old_to = stretch.end < new_count ? static_cast<size_t>(partner[stretch.end]) : old_count;
      planned = false;
    }
    const OldLine *old = partner[j] >= 0 ? &rebuild->old_lines[partner[j]] : nullptr;
    const EditedLine *line = &new_lines[j];
    int32_t line_number = static_cast<int32_t>(j + 1);
    size_t line_start = rebuild->out->length;
    int result = 1;
    for (;;) {
      const UnmappedBytes *extra = nullptr;
      size_t extra_count = 0;
      if (planned && !kept[j]) {
        size_t k = j - stretch_begin;
        extra = stretch.runs.data() + stretch.first[k];
        extra_count = stretch.first[k + 1] - stretch.first[k];
      }
      if (source[j] == FROM_OLD) {
        result = Append(rebuild->out, rebuild->topic + old->text, old->length) ? 1 : -1;
      } else if (source[j] == FROM_CHANGED) {
        result = RebuildChanged(rebuild, old, line, line_number, extra, extra_count);
      } else {
        result = ConvertWritten(rebuild, rebuild->edited + line->text, line->length, line_number, extra, extra_count);
      }
      // A U+FFFD refused is one that found no unmapped run left.
      bool runs_short = result == 0 && rebuild->refusal->character == 0xFFFD && !rebuild->refusal->not_utf8;
      if (!runs_short || planned || kept[j]) break;
      if (!PlanStretch(rebuild, new_lines, source, partner, stretch_begin, stretch.end, old_from, old_to, &stretch))
        return -1;
      planned = true;
      rebuild->out->length = line_start;
    }
    if (result <= 0) return result;
    // Each line keeps its own end; a new line, and one that no longer ends
    // the text, takes the document's.
    bool last = j + 1 == new_count;
    const char *end = line_end;
    size_t end_length = line_end_length;
    if (old != nullptr && (old->end != 0 || last)) {
      end = rebuild->topic + old->text + old->length;
      end_length = old->end;
    }
    if (!Append(rebuild->out, end, end_length)) return -1;
  }
  return 1;
}

// After the diff: `kept` gets the lines it kept; a line it did not keep but
// that repeats an old one (a line moved, or copied) is that old line's bytes,
// unmapped ones included; a changed line whose old text ended in a CR keeps
// that CR. 1 done, -1 out of memory.
static int PrepareSources(const Rebuild *rebuild, EditedLine *new_lines, size_t new_count, const int32_t *new_ids,
                          const int32_t *first_old, LineSource *source, int32_t *partner, std::vector<bool> *kept) {
  kept->assign(new_count, false);
  for (size_t j = 0; j < new_count; ++j) {
    (*kept)[j] = source[j] == FROM_OLD;
    if (source[j] != FROM_OLD && first_old[new_ids[j]] >= 0) {
      source[j] = FROM_OLD;
      partner[j] = first_old[new_ids[j]];
    }
    EditedLine *line = &new_lines[j];
    if (source[j] == FROM_CHANGED && line->cr_dropped) {
      const OldLine *old = &rebuild->old_lines[partner[j]];
      if (old->work_length > 0 && rebuild->work[old->work + old->work_length - 1] == '\r' &&
          (line->length == 0 || rebuild->edited[line->text + line->length - 1] != '\r'))
        ++line->length;
    }
  }
  return 1;
}

WorkOutcome TakeWorkText(Encoding document, const char *topic, size_t topic_size, const char *edited,
                         size_t edited_size, const char *line_end, WorkBytes *sjis, WorkRefusal *refusal) {
  document_side = document;
  WorkOutcome outcome = WORK_FAILED;
  WorkBytes work{nullptr, 0, 0};
  size_t old_count = 0, new_count = 0;
  OldLine *old_lines = nullptr;
  EditedLine *new_lines = nullptr;
  LineTable table{nullptr, 0, nullptr, nullptr, 0};
  int32_t *ids = nullptr;  // the old lines' ids, then the edited lines'
  int32_t *first_old = nullptr;
  LineSource *source = nullptr;
  int32_t *partner = nullptr;
  Rebuild rebuild{topic, nullptr, nullptr, edited, sjis, refusal};
  size_t line_end_length = std::strlen(line_end);
  int32_t old_ids = 0;
  int result = -1;
  std::vector<bool> kept;

  old_lines = SplitTopic(topic, topic_size, &old_count, &work);
  if (old_lines == nullptr) goto done;
  // The text as it was written is no change, however its line ends read.
  if (edited_size == work.length && (edited_size == 0 || std::memcmp(edited, work.bytes, edited_size) == 0)) {
    outcome = WORK_UNCHANGED;
    goto done;
  }
  new_lines = SplitEdited(edited, edited_size, &new_count);
  if (new_lines == nullptr) goto done;
  if (old_count == new_count) {
    size_t same = 0;
    while (same < new_count && SameAsOld(&new_lines[same], &old_lines[same], edited, work.bytes)) ++same;
    if (same == new_count) {
      outcome = WORK_UNCHANGED;
      goto done;
    }
  }
  ids = static_cast<int32_t *>(HeapAlloc((old_count + new_count + 1) * sizeof(int32_t)));
  source = static_cast<LineSource *>(HeapAlloc(new_count + 1));
  partner = static_cast<int32_t *>(HeapAlloc((new_count + 1) * sizeof(int32_t)));
  if (ids == nullptr || source == nullptr || partner == nullptr || !OpenTable(&table, old_count + new_count))
    goto done;
  for (size_t i = 0; i < old_count; ++i) ids[i] = LineId(&table, work.bytes + old_lines[i].work, old_lines[i].work_length);
  old_ids = table.next_id;  // the old lines' numbers are those below
  for (size_t j = 0; j < new_count; ++j) {
    // A CR before a LF is the end of a DOS line, written so by the editor,
    // pasted in or read in from a DOS file, line by line: no part of the
    // text, unless the line is an old one whose text ends in a CR.
    EditedLine *line = &new_lines[j];
    int32_t known = line->cr_end ? KnownLineId(&table, edited + line->text, line->length) : -1;
    if (line->cr_end && (known < 0 || known >= old_ids)) {
      --line->length;
      line->cr_dropped = true;
    }
    ids[old_count + j] = LineId(&table, edited + line->text, line->length);
  }
  first_old = static_cast<int32_t *>(HeapAlloc((static_cast<size_t>(table.next_id) + 1) * sizeof(int32_t)));
  if (first_old == nullptr) goto done;
  for (int32_t id = 0; id < table.next_id; ++id) first_old[id] = -1;
  for (size_t i = old_count; i-- > 0;) first_old[ids[i]] = static_cast<int32_t>(i);
  if (!MatchLines(ids, old_count, ids + old_count, new_count, table.next_id, source, partner)) goto done;

  // Room for the topic and a little more, so that a large text is not
  // copied over and over as it grows.
  if (!Reserve(sjis, topic_size + topic_size / 16 + 64)) goto done;
  rebuild.old_lines = old_lines;
  rebuild.work = work.bytes;
  result = PrepareSources(&rebuild, new_lines, new_count, ids + old_count, first_old, source, partner, &kept);
  if (result == 1)
    result = RebuildLines(&rebuild, new_lines, new_count, old_count, source, partner, kept, line_end, line_end_length);
  if (result == 0) outcome = WORK_REFUSED;
  if (result <= 0) goto done;
  outcome = sjis->length == topic_size && (topic_size == 0 || std::memcmp(sjis->bytes, topic, topic_size) == 0)
                ? WORK_UNCHANGED
                : WORK_CHANGED;

done:
  if (outcome != WORK_CHANGED) FreeWorkBytes(sjis);
  FreeWorkBytes(&work);
  HeapFree(old_lines);
  HeapFree(new_lines);
  CloseTable(&table);
  HeapFree(ids);
  HeapFree(first_old);
  HeapFree(source);
  HeapFree(partner);
  return outcome;
}

int MakeWorkText(Encoding document, const char *topic, size_t size, WorkBytes *work) {
  document_side = document;
  size_t count;
  OldLine *lines = SplitTopic(topic, size, &count, work);
  if (lines == nullptr) {
    FreeWorkBytes(work);
    return -1;
  }
  HeapFree(lines);
  return 0;
}
