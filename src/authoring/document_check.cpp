// The check reads the document once, in the pieces every reader of the
// document store cuts, with the store's own rules: the scan's rules for
// titles and index entries, the line parser for hotspots (through its notes
// for what it cuts or shows as text), the name comparison of the index. The
// reader's pass over the stream's buffer tells which lines hold invalid or
// zero bytes and which hold mark-up, and stores the links of most of those
// that do; only the others come here, to the per-line rules, so that most of
// a large document costs the check no more than that pass. In EUC-JP and
// UTF-8 the bytes' validity is tested in a pass of its own over each
// stretch's bytes as stored, on the stretch's thread.
#include "authoring/document_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/check_reader.h"
#include "base/chain.h"
#include "base/file_names.h"
#include "base/name_table.h"
#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_index.h"
#include "document/topic_records.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "platform/text_stream.h"
#include "platform/workers.h"
#include "text/block_scan.h"
#include "text/encoding_detection.h"
#include "text/sjis.h"
#include "text/utf8.h"

namespace {

// Stretches: a document smaller than this is read by one thread, since
// starting the others and joining their records would cost more than they
// save; a larger one by as many threads as the host runs at once, at most
// MOST_THREADS, in twice as many stretches, so that a thread whose stretches
// go quickly takes more of them.
const int64_t STRETCHES_FROM = 4 << 20;
const int MOST_THREADS = 16;
const int STRETCHES_PER_THREAD = 2;

int CheckThreads() { return std::min(WorkerThreads(), MOST_THREADS); }

// The viewer's title buffer: a longer title is cut to 511 bytes.
const size_t TITLE_LIMIT = 511;
const size_t INDEX_NAME_SIZE = 4096;

// What is kept of a document of 100 MB is tens of megabytes, and every page
// of it the host hands over costs about as much as reading a page of the
// document: the records are packed.
struct CheckTopic {
  uint64_t name_at : 48, name_length : 16;  // in the name store; a name is no longer than a piece
  long line;                                // line of the marker line
  int64_t offset;                           // as the scan gives it
  uint64_t links_at;                        // its links, in the link store
};

enum ReportKind { REPORT_ERROR, REPORT_NOTE };
const size_t NO_NOTE = SIZE_MAX;

struct Report {
  int file;   // 0 the document, 1 its index file
  long line;
  size_t order;
  ReportKind kind;
  std::string text;  // Shift-JIS: names are quoted as the document has them
  bool open;         // of the mark-up on a line before its range's first marker line
  // A topic no link reaches, whose note is written from its name only when
  // the reports go out: a manual may have thousands of them.
  size_t unreached = NO_NOTE;
  // A byte that is no character of an encoding other than Shift-JIS, found
  // in a pass of its own: its report comes after the others of its line.
  bool late = false;
};

struct Check {
  Encoding encoding = ENC_SJIS;  // the document's, which its names and bytes follow
  // The topics' names one after another, and the topics: heap blocks that
  // grow, of whole large pages once they are large.
  char *names = nullptr;
  size_t names_used = 0, names_room = 0;
  CheckTopic *topics = nullptr;
  size_t topic_count = 0, topic_room = 0;  // the room in bytes
  bool out_of_memory = false;  // a name or a topic found no room
  // Where each stretch's topics and their links begin, once joined.
  std::vector<size_t> part_topics{0}, part_links{0};
  LinkStore links;
  std::vector<Report> reports;
  std::string title;
  bool in_topic = false;
  char *buffer = nullptr;  // LINE_BUFFER_SIZE bytes
  ParseWork *work = nullptr;
  ParseTargets *targets = nullptr;
  // A large document is read in stretches of whole lines, each on its own
  // stream and thread, its lines counted from 1; the records are then joined
  // in order. A stretch after the first does not know whether its first
  // lines stand in a topic: it reads them as if they did (they are "open"),
  // keeping their links first in its store and marking their mark-up's
  // reports, and the join keeps or drops them when it knows.
  TextStream *stream = nullptr;
  int64_t start = 0;        // the stretch begins at this offset
  int64_t end = INT64_MAX;  // and ends before this one
  bool open = false;        // no marker line read yet in a stretch after the first
  size_t open_links_used = 0, open_links_count = 0;
  bool title_set = false;
  long lines = 0;            // the line feeds read
  ReadResult read = READ_OK;  // ReadDocument's result
  bool document_ends = false;  // the document's end (its 0x1A) stands in the stretch
  // The reports of the stretch's bytes in an encoding other than Shift-JIS,
  // made on threads of their own while the rest of the check goes on, and
  // whether memory ran out for them.
  std::vector<Report> byte_reports;
  bool bytes_no_memory = false;
};

// Room in a block of `*room` bytes for `need` in all, moving what is used;
// false (the block as it was) when memory runs out.
bool GrowBlock(void **block, size_t *room, size_t used, size_t need) {
  if (need <= *room) return true;
  size_t size = HeapBlockSize(std::max(need, 2 * *room));
  void *bytes = HeapAlloc(size);
  if (bytes == nullptr) return false;
  if (used > 0) std::memcpy(bytes, *block, used);
  HeapFree(*block);
  *block = bytes;
  *room = size;
  return true;
}

bool AddName(Check *check, const char *name, size_t length) {
  void *block = check->names;
  if (!GrowBlock(&block, &check->names_room, check->names_used, check->names_used + length)) return false;
  check->names = static_cast<char *>(block);
  if (length > 0) std::memcpy(check->names + check->names_used, name, length);
  check->names_used += length;
  return true;
}

bool AddTopic(Check *check, const CheckTopic &topic) {
  void *block = check->topics;
  if (!GrowBlock(&block, &check->topic_room, check->topic_count * sizeof(CheckTopic),
                 (check->topic_count + 1) * sizeof(CheckTopic)))
    return false;
  check->topics = static_cast<CheckTopic *>(block);
  check->topics[check->topic_count++] = topic;
  return true;
}

void FreeRecords(Check *check) {
  HeapFree(check->names);
  HeapFree(check->topics);
  check->names = nullptr;
  check->topics = nullptr;
  check->names_used = check->names_room = check->topic_count = check->topic_room = 0;
}

void Add(Check *check, int file, long line, ReportKind kind, std::string text) {
  check->reports.push_back(Report{file, line, check->reports.size(), kind, std::move(text), false});
}

std::string Quoted(const char *bytes, size_t length) { return "\"" + std::string(bytes, length) + "\""; }

std::string Number(long value) { return std::to_string(value); }

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The line -M would write for an entry.
std::string IndexLine(int64_t offset, const std::string &name) {
  char number[32];
  std::snprintf(number, sizeof number, "%8lld:", static_cast<long long>(offset));
  return "\"" + std::string(number) + name + "\"";
}

const size_t NO_TOPIC = SIZE_MAX;

// The pass over a stretch's bytes as stored, for the encodings other than
// Shift-JIS: a buffer of this many, and the most bytes a character of theirs
// takes.
const size_t ENCODED_BUFFER_BYTES = 256 << 10;
const size_t CHARACTER_MOST_BYTES = 4;

// The first byte that begins no character of the encoding, or `length`.
size_t FirstBadByte(Encoding encoding, const char *text, size_t length) {
  return encoding == ENC_SJIS ? FirstInvalidByte(text, length) : FirstIllFormedByte(encoding, text, length);
}

// The report of a byte at a place where a character of more than one byte
// should stand but does not, in the encodings other than Shift-JIS; `next`
// is the byte after it, or -1 where the line's text ends.
void ReportIllFormed(Check *check, long line, unsigned char byte, int64_t column, int next) {
  std::string at = Hex(byte) + " at column " + Number(static_cast<long>(column));
  std::string what;
  if (!IsMultiByteLead(check->encoding, byte)) what = "byte " + at + " is no character";
  else if (next < 0) what = "lead byte " + at + " ends the line without the rest of its character";
  else what = "lead byte " + at + " is followed by " + Hex(static_cast<unsigned char>(next)) + ", which does not continue it";
  check->byte_reports.push_back(Report{0, line, 0, REPORT_ERROR,
                                       std::string("invalid ") + EncodingTitle(check->encoding) + ": " + what, false});
  check->byte_reports.back().late = true;
}

// Where the lines stand at a place of the stretch: its line's number and the
// offset its line begins at. Counted only when a report needs them, from the
// last place counted, through the stored bytes.
struct LinePlace {
  int64_t at;      // the place counted to
  long line;       // the line it stands in
  int64_t start;   // where that line begins (its columns count from there)
};

// The place moved on to `to` (at or after it): the line feeds between, read
// again from the file where the buffer no longer holds them.
void CountLinesTo(TextStream *stream, const char *bytes, int64_t base, LinePlace *place, int64_t to) {
  char chunk[16384];
  while (place->at < to) {
    const char *from;
    size_t count;
    if (place->at >= base) {
      from = bytes + (place->at - base);
      count = static_cast<size_t>(to - place->at);
    } else {
      count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(sizeof chunk), std::min(to, base) - place->at));
      long got = StreamReadAt(stream, place->at, chunk, count);
      if (got <= 0) return;
      from = chunk;
      count = static_cast<size_t>(got);
    }
    for (const char *at = from, *end = from + count;;) {
      const void *feed = std::memchr(at, '\n', static_cast<size_t>(end - at));
      if (feed == nullptr) break;
      at = static_cast<const char *>(feed) + 1;
      ++place->line;
      place->start = place->at + (at - from);
    }
    place->at += static_cast<int64_t>(count);
  }
}

// Each line of the stretch, as stored (a carriage return before a line feed
// is no part of its text, others are), tested by the encoding's rules: the
// first byte of a line that is no character is reported, as for Shift-JIS.
// A byte-order mark is no part of line 1. The stretch's bytes are read again
// a buffer at a time, not through the pieces, so that a long line and a
// carriage return inside one are taken as they stand. Its first byte begins
// a line, and it ends at its end or at the document's end mark (0x1A).
// In these encodings no character holds a line feed (nor any ASCII byte), so
// a walk over a buffer by characters meets each line's start where a walk
// of that line would begin: the buffer is walked whole, and lines are
// counted only for a report. False when memory ran out for the buffer.
bool CheckEncodedStretch(Check *check) {
  char *bytes = static_cast<char *>(HeapAlloc(ENCODED_BUFFER_BYTES));
  if (bytes == nullptr) return false;
  const unsigned char *raw = reinterpret_cast<const unsigned char *>(bytes);
  int64_t base = check->start;  // the offset of bytes[0]
  LinePlace place{check->start, 1, check->start};
  size_t held = 0;
  size_t tested = 0;      // the bytes before this are characters, and this begins one
  bool skipping = false;  // the line was reported: the walk waits for its line feed
  bool last = false;
  for (;;) {
    int64_t want = static_cast<int64_t>(ENCODED_BUFFER_BYTES - held);
    if (check->end != INT64_MAX) want = std::min(want, check->end - (base + static_cast<int64_t>(held)));
    long got = want > 0 ? StreamReadAt(check->stream, base + static_cast<int64_t>(held), bytes + held,
                                       static_cast<size_t>(want))
                        : 0;
    if (got < 0) break;  // the reading of the pieces meets it too
    const void *mark = std::memchr(bytes + held, 0x1A, static_cast<size_t>(got));
    if (mark != nullptr) got = static_cast<const char *>(mark) - (bytes + held);
    last = mark != nullptr || got < want || want <= 0;
    if (base == 0 && held == 0 && check->encoding == ENC_UTF8) {
      size_t bom = Utf8BomBytes(bytes, static_cast<size_t>(got));
      place.at = place.start = static_cast<int64_t>(bom);
      tested = bom;
    }
    held += static_cast<size_t>(got);
    for (;;) {
      if (skipping) {
        const void *feed = std::memchr(bytes + tested, '\n', held - tested);
        if (feed == nullptr) {
          tested = held;
          break;
        }
        tested = static_cast<size_t>(static_cast<const char *>(feed) - bytes) + 1;
        skipping = false;
      }
      size_t bad = tested + FirstIllFormedByte(check->encoding, bytes + tested, held - tested);
      // A character the buffer's end may cut waits for the next buffer, and
      // so does one whose report needs the bytes after it.
      if (bad == held || (!last && bad + CHARACTER_MOST_BYTES >= held)) {
        tested = bad;
        break;
      }
      CountLinesTo(check->stream, bytes, base, &place, base + static_cast<int64_t>(bad));
      // The byte after it ends the line's text when it is the line feed, a
      // carriage return before one, or the end of the bytes (a carriage
      // return before it included).
      int next = bad + 1 < held ? raw[bad + 1] : -1;
      if (next == '\n' || (next == '\r' && (bad + 2 == held ? last : raw[bad + 2] == '\n'))) next = -1;
      ReportIllFormed(check, place.line, raw[bad], base + static_cast<int64_t>(bad) - place.start + 1, next);
      tested = bad;
      skipping = true;
    }
    if (last) break;
    // The bytes not walked yet go to the buffer's start; the count of lines
    // goes on from the file where it has to.
    size_t keep = std::min(tested, held);
    std::memmove(bytes, bytes + keep, held - keep);
    base += static_cast<int64_t>(keep);
    held -= keep;
    tested -= keep;
  }
  HeapFree(bytes);
  return true;
}

void CheckBytes(Check *check, const char *text, size_t length, long line) {
  // A line's text ends at a zero byte wherever the viewer keeps it.
  size_t zero;
  size_t bad = FirstInvalidAndZero(text, length, &zero);
  if (zero != length)
    Add(check, 0, line, REPORT_ERROR,
        "a zero byte at column " + Number(static_cast<long>(zero) + 1) + ": the viewer shows nothing after it");
  // The reader's pass passes by the lines that are clean Shift-JIS; the
  // bytes of the other encodings are tested in a pass of their own
  // (CheckEncodedStretch).
  if (check->encoding != ENC_SJIS || bad == length) return;
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  std::string what;
  if (IsLeadByte(bytes[bad]) && (bad + 1 == length || !IsTrailByte(bytes[bad + 1]))) {
    what = "lead byte " + Hex(bytes[bad]) + " at column " + Number(static_cast<long>(bad) + 1) +
           (bad + 1 == length ? " ends the line without its trail byte"
                              : " is followed by " + Hex(bytes[bad + 1]) + ", which is no trail byte");
  } else {
    what = "byte " + Hex(bytes[bad]) + " at column " + Number(static_cast<long>(bad) + 1) + " is no character";
  }
  Add(check, 0, line, REPORT_ERROR, "invalid Shift-JIS: " + what);
}

// The targets of a line's hotspots become its topic's links; commands are none.
void CheckMarkup(Check *check, const char *text, size_t length, long line) {
  if (!LineNeedsParse(text, length)) return;
  bool rest_has_markup = length > PARSE_LIMIT && std::memchr(text + PARSE_LIMIT, '<', length - PARSE_LIMIT) != nullptr;
  // The line is parsed where it stands, in the stream's buffer or ours.
  ParseNotes notes;
  ParseSpanTargets(text, length, check->work, &notes, check->targets);
  StoreLinks(&check->links, check->targets, line);
  if (notes.source_cut) {
    bool markup_lost = rest_has_markup || notes.unclosed_column >= 0;
    Add(check, 0, line, REPORT_ERROR,
        "line of " + Number(static_cast<long>(length)) + " bytes: the viewer shows only its first " +
            Number(static_cast<long>(PARSE_LIMIT)) + (markup_lost ? ", and the mark-up after them is lost" : ""));
  } else if (notes.unclosed_column >= 0) {
    Add(check, 0, line, REPORT_ERROR,
        "hotspot at column " + Number(notes.unclosed_column + 1) + " has no closing \">\": it shows as text");
  }
  if (notes.display_cut) {
    std::string lost = notes.lost_hotspots == 0 ? ""
                       : ", and " + Number(notes.lost_hotspots) +
                             (notes.lost_hotspots == 1 ? " hotspot past it is lost" : " hotspots past it are lost");
    Add(check, 0, line, REPORT_ERROR,
        "the viewer cuts the display text of this line at " + Number(static_cast<long>(LINE_BUFFER_SIZE - 1)) +
            " bytes (tabs widen it)" + lost);
  }
}

// A text line: its bytes, and in a topic its mark-up. What the reader's pass
// already knows of the line is not looked at again.
void CheckText(Check *check, const CheckReader &reader, const CheckedPiece &piece, long line) {
  if (!piece.clean) CheckBytes(check, piece.text, piece.length, line);
  // Text before the first topic and in hidden sections is never shown.
  if (!check->in_topic || piece.plain) return;
  size_t before = check->reports.size();
  if (piece.parsed) StoreLinks(&check->links, &reader.targets, line);
  else CheckMarkup(check, piece.text, piece.length, line);
  if (check->open)
    for (size_t i = before; i < check->reports.size(); ++i) check->reports[i].open = true;
}

// A marker line: from here on the stretch knows where its lines stand.
void CloseOpenLines(Check *check) {
  if (!check->open) return;
  check->open = false;
  check->open_links_used = check->links.used;
  check->open_links_count = check->links.count;
}

// One piece of the document: its role for the index, then as a text line.
void CheckPiece(Check *check, const CheckReader &reader, const CheckedPiece &piece, long line) {
  const char *text = piece.text;
  size_t length = piece.length;
  if (!MayHoldIndexRole(text, length)) {
    CheckText(check, reader, piece, line);
    return;
  }
  const char *name;
  size_t name_length;
  if (IndexNameOf(text, length, &name, &name_length)) {
    CloseOpenLines(check);
    if (!AddTopic(check, CheckTopic{check->names_used, name_length, line, piece.after, check->links.used}) ||
        !AddName(check, name, name_length))
      check->out_of_memory = true;
    check->links.last_line = line;
    check->in_topic = true;
    if (!piece.clean) CheckBytes(check, text, length, line);
    return;
  }
  if (MarkerOf(text) == HIDDEN_MARKER) {
    CloseOpenLines(check);
    check->in_topic = false;
    if (!piece.clean) CheckBytes(check, text, length, line);
    return;
  }
  const char *title;
  size_t title_length;
  if (TitleOf(text, length, &title, &title_length)) {
    check->title.assign(title, std::min(title_length, TITLE_LIMIT));
    check->title_set = true;
  }
  CheckText(check, reader, piece, line);
}

// Reads the check's stretch: READ_OK to its end, READ_ERROR or READ_NO_MEMORY.
ReadResult ReadDocument(Check *check, TextStream *document) {
  CheckReader reader;
  StartCheckReader(&reader, document, check->buffer, &check->links);
  bool continued = false;  // the piece before did not end its line
  for (;;) {
    CheckedPiece got = NextCheckedPiece(&reader, check->in_topic);
    long line = got.line;
    check->lines = reader.line - 1;
    if (check->links.out_of_memory || check->out_of_memory) return READ_NO_MEMORY;
    if (got.status == READ_ERROR) return READ_ERROR;
    if (got.status != READ_OK) {
      check->document_ends = StreamTell(document) < check->end;
      return READ_OK;
    }
    if (!got.line_end && !continued && got.length == WholePieceBytes(PIECE_LIMIT))
      Add(check, 0, line, REPORT_ERROR,
          "line longer than " + Number(static_cast<long>(PIECE_LIMIT)) +
              " bytes: the viewer reads it as several lines");
    if (got.lone_return != 0)
      Add(check, 0, line, REPORT_ERROR,
          "a carriage return at column " + Number(static_cast<long>(got.lone_return)) +
              " ends no line: the viewer drops it");
    CheckPiece(check, reader, got, line);
    continued = !got.line_end;
  }
}

std::string_view TopicName(const Check &check, size_t topic) {
  return std::string_view(check.names + check.topics[topic].name_at, check.topics[topic].name_length);
}

// The links of a topic, as the link store holds them.
LinkCursor LinksOf(const Check &check, size_t topic) {
  const char *bytes = check.links.bytes;
  size_t end = topic + 1 < check.topic_count ? check.topics[topic + 1].links_at : check.links.used;
  return LinkCursor{bytes + check.topics[topic].links_at, bytes + end, check.topics[topic].line};
}

// The names of the topics, as the name table asks for them.
struct TopicNames {
  const Check *check;
  const char *operator()(uint32_t topic, size_t *length) const {
    std::string_view name = TopicName(*check, topic);
    *length = name.size();
    return name.data();
  }
};

// The first topic of that name (NO_NAME: none).
uint32_t FirstTopicOf(const Check &check, const NameTable &table, std::string_view name, const NameKey &key) {
  return FindName(table, name.data(), name.size(), key, TopicNames{&check});
}

// The first topic of that name, or NO_TOPIC.
size_t FindTopicNamed(const Check &check, const NameTable &table, std::string_view name) {
  uint32_t topic = FirstTopicOf(check, table, name, NameKeyOf(name.data(), name.size()));
  return topic == NO_NAME ? NO_TOPIC : topic;
}

// The links of topics `from` to `to` resolved: the first topic of each
// link's target in the order of the links, from the part's first link on,
// with the number of the first link of each topic, and the links that lead
// nowhere. Each link's table slot is fetched from memory a few dozen links
// before it is looked at, since one at a time each lookup would wait for its
// own. The stretches' topics are resolved at once, each on its own thread:
// they only read the check and the table, and write their own places.
struct TargetPart {
  const Check *check;
  const NameTable *table;
  size_t from, to, first_link;
  uint32_t *found, *links_from;
  std::vector<std::pair<long, std::string_view>> missing;  // line and target
};

void FindTargets(void *part_given) {
  TargetPart *part = static_cast<TargetPart *>(part_given);
  const Check &check = *part->check;
  const NameTable &table = *part->table;
  const size_t AHEAD = 32;
  uint32_t *found = part->found + part->first_link;
  struct Pending {
    std::string_view target;
    long line;
    NameKey key;
  } pending[AHEAD];
  size_t added = 0, resolved = 0;  // links taken from the store; those from `resolved` on are pending
  auto resolve = [&] {
    const Pending &link = pending[resolved % AHEAD];
    uint32_t topic = FirstTopicOf(check, table, link.target, link.key);
    found[resolved++] = topic;
    if (topic == NO_NAME) part->missing.emplace_back(link.line, link.target);
  };
  for (size_t topic = part->from; topic < part->to; ++topic) {
    part->links_from[topic] = static_cast<uint32_t>(part->first_link + added);
    LinkCursor cursor = LinksOf(check, topic);
    for (;;) {
      if (added - resolved == AHEAD) resolve();
      Pending &link = pending[added % AHEAD];
      if (!NextLink(&cursor, &link.target, &link.line)) break;
      link.key = NameKeyOf(link.target.data(), link.target.size());
      PrefetchName(table, link.key);
      ++added;
    }
  }
  while (resolved < added) resolve();
}

// Null when memory ran out.
uint32_t *NumberBlock(size_t count) {
  return static_cast<uint32_t *>(HeapAlloc(HeapBlockSize(std::max<size_t>(count, 1) * sizeof(uint32_t))));
}

// The first topic of each link's target (a block of the links' count), with
// `links_from` the number of the first link of each topic (and their count
// at the end); a link that leads nowhere is reported. Null (and no block in
// `links_from`) when memory ran out for either block.
uint32_t *FindAllTargets(Check *check, const NameTable &table, uint32_t **links_from) {
  uint32_t *found = NumberBlock(check->links.count);
  *links_from = NumberBlock(check->topic_count + 1);
  if (found == nullptr || *links_from == nullptr) {
    HeapFree(found);
    HeapFree(*links_from);
    *links_from = nullptr;
    return nullptr;
  }
  size_t part_count = check->part_topics.size();
  std::vector<TargetPart> parts(part_count);
  std::vector<void *> given;
  for (size_t i = 0; i < part_count; ++i) {
    size_t to = i + 1 < part_count ? check->part_topics[i + 1] : check->topic_count;
    parts[i] = TargetPart{check, &table, check->part_topics[i], to, check->part_links[i], found, *links_from, {}};
    given.push_back(&parts[i]);
  }
  RunWorkers(FindTargets, given.data(), static_cast<int>(part_count), CheckThreads());
  for (const TargetPart &part : parts)
    for (const auto &link : part.missing)
      Add(check, 0, link.first, REPORT_ERROR,
          "link to a topic that does not exist: " + Quoted(link.second.data(), link.second.size()));
  (*links_from)[check->topic_count] = static_cast<uint32_t>(check->links.count);
  return found;
}

// The table of the topics' names; `first_of` gets, for each topic, the first
// topic of its name. Its slots are null when memory ran out for them.
NameTable MakeNameTable(const Check &check, std::vector<uint32_t> *first_of) {
  NameTable table;
  size_t count = check.topic_count;
  if (!StartNameTable(&table, count)) return table;
  first_of->resize(count);
  // The slots are fetched a few names ahead of their use, as for the links;
  // the keys wait in a ring of that many.
  const size_t AHEAD = 16;
  NameKey keys[AHEAD];
  auto key_of = [&check](size_t topic) {
    std::string_view name = TopicName(check, topic);
    return NameKeyOf(name.data(), name.size());
  };
  for (size_t i = 0; i < AHEAD && i < count; ++i) keys[i] = key_of(i);
  for (size_t i = 0; i < count; ++i) {
    NameKey key = keys[i % AHEAD];
    if (i + AHEAD < count) {
      keys[i % AHEAD] = key_of(i + AHEAD);
      PrefetchName(table, keys[i % AHEAD]);
    }
    std::string_view name = TopicName(check, i);
    (*first_of)[i] = AddName(&table, name.data(), name.size(), key, static_cast<uint32_t>(i), TopicNames{&check});
  }
  return table;
}

void CheckNames(Check *check, const std::vector<uint32_t> &first_of) {
  for (size_t i = 0; i < check->topic_count; ++i) {
    if (first_of[i] == i) continue;
    std::string_view name = TopicName(*check, i);
    Add(check, 0, check->topics[i].line, REPORT_ERROR,
        "topic " + Quoted(name.data(), name.size()) + " has the name of the topic at line " +
            Number(check->topics[first_of[i]].line) + ": no link or name reaches it");
  }
}

// False when memory ran out for the walk's numbers.
bool CheckLinks(Check *check, const NameTable &table, const std::vector<uint32_t> &first_of) {
  size_t main_topic = FindTopicNamed(*check, table, "main");
  if (main_topic == NO_TOPIC)
    Add(check, 0, 1, REPORT_ERROR, "no topic is named \"main\": the viewer has nothing to show first");
  // The walk keeps what it touches small: a byte per topic and each topic's
  // first link, so that a manual of 200,000 topics stays in the caches.
  uint32_t *links_from;
  uint32_t *target_of = FindAllTargets(check, table, &links_from);
  if (target_of == nullptr) return false;
  if (main_topic == NO_TOPIC) {
    HeapFree(target_of);
    HeapFree(links_from);
    return true;
  }
  // The topics reached wait in a queue, each taken in the order it was
  // reached: the links of a topic a few places ahead are fetched while the
  // ones at hand are followed (a stack would take the topic just reached,
  // whose links are not in the caches yet).
  const size_t AHEAD = 8;
  std::vector<unsigned char> reached(check->topic_count, 0);
  std::vector<uint32_t> waiting;
  waiting.reserve(check->topic_count);
  waiting.push_back(static_cast<uint32_t>(main_topic));
  reached[main_topic] = 1;
  for (size_t next = 0; next < waiting.size(); ++next) {
    // Two steps: the first link's number of a topic further ahead, and the
    // links of the one whose number came in meanwhile.
    if (next + 2 * AHEAD < waiting.size()) __builtin_prefetch(&links_from[waiting[next + 2 * AHEAD]]);
    if (next + AHEAD < waiting.size()) __builtin_prefetch(&target_of[links_from[waiting[next + AHEAD]]]);
    uint32_t topic = waiting[next];
    for (uint32_t i = links_from[topic]; i < links_from[topic + 1]; ++i) {
      uint32_t target = target_of[i];
      if (target == NO_NAME || reached[target]) continue;
      reached[target] = 1;
      waiting.push_back(target);
    }
  }
  for (size_t i = 0; i < check->topic_count; ++i) {
    if (reached[i] || first_of[i] != i) continue;
    Add(check, 0, check->topics[i].line, REPORT_NOTE, std::string());
    check->reports.back().unreached = i;
  }
  HeapFree(target_of);
  HeapFree(links_from);
  return true;
}

// The index file as the viewer would read it, against the topics the scan
// finds: the entries a lookup takes, their offsets, and the title. False,
// with nothing reported, when memory ran out for the reading's line buffer.
bool CheckIndexFile(Check *check, TextStream *file, const NameTable &table, const std::vector<uint32_t> &first_of) {
  Chain index;
  InitChain(&index);
  char title[TITLE_LIMIT + 1];
  if (ReadIndexFile(file, &index, title, sizeof title) == READ_NO_MEMORY) return false;
  if (check->title != title)
    Add(check, 1, 1, REPORT_ERROR,
        "the title " + Quoted(title, std::strlen(title)) + " differs from the document's; -M would write " +
            Quoted(check->title.data(), check->title.size()));
  // Only the first entry of a name counts: a lookup never reaches a later one.
  std::vector<bool> listed(check->topic_count, false);
  long line = 2;
  for (Chain *at = index.link; at != END_MARK; at = at->link, ++line) {
    const IndexEntry *entry = RecordOf<IndexEntry>(at);
    std::string_view name(entry->name);
    size_t topic = FindTopicNamed(*check, table, name);
    if (topic == NO_TOPIC) {
      Add(check, 1, line, REPORT_ERROR,
          "entry " + Quoted(name.data(), name.size()) + " names no topic of the document; -M would write no line for it");
      continue;
    }
    if (listed[topic]) continue;
    listed[topic] = true;
    if (check->topics[topic].offset != entry->offset)
      Add(check, 1, line, REPORT_ERROR,
          "entry " + Quoted(name.data(), name.size()) + " at offset " + Number(entry->offset) +
              " is not the start of its topic; -M would write " +
              IndexLine(check->topics[topic].offset, std::string(TopicName(*check, topic))));
  }
  FreeChain(&index);
  for (size_t i = 0; i < check->topic_count; ++i) {
    if (first_of[i] != i || listed[i]) continue;
    std::string name(TopicName(*check, i));
    Add(check, 1, static_cast<long>(i) + 2, REPORT_ERROR,
        "topic " + Quoted(name.data(), name.size()) + " (document line " + Number(check->topics[i].line) +
            ") is missing; -M would write " + IndexLine(check->topics[i].offset, name));
  }
  return true;
}

void WriteReports(Check *check, const char *document_name, const char *index_name) {
  std::stable_sort(check->reports.begin(), check->reports.end(), [](const Report &a, const Report &b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.line != b.line) return a.line < b.line;
    if (a.late != b.late) return b.late;
    return a.order < b.order;
  });
  std::string note;
  for (const Report &report : check->reports) {
    OutHost(report.file == 0 ? document_name : index_name);
    std::string head = ":" + Number(report.line) + (report.kind == REPORT_ERROR ? ": error: " : ": note: ");
    OutSequenceBytes(head.data(), head.size());
    const std::string *text = &report.text;
    if (report.unreached != NO_NOTE) {
      std::string_view name = TopicName(*check, report.unreached);
      note.assign("topic \"").append(name).append(
          "\" is not reached by links from \"main\" (next and previous topic still reach it)");
      text = &note;
    }
    OutText(text->data(), text->size());
    OutSequenceBytes("\n", 1);
  }
}


// The test switch: stretches of this many bytes (0: as the size says), at most so many.
int64_t forced_stretch_bytes = 0;
int forced_stretches = 0;

// The offset after the first line feed at or after `from`, or -1.
int64_t LineStartFrom(TextStream *document, int64_t from) {
  char bytes[4096];
  for (int64_t at = from;;) {
    long got = StreamReadAt(document, at, bytes, sizeof bytes);
    if (got <= 0) return -1;
    const void *feed = std::memchr(bytes, '\n', static_cast<size_t>(got));
    if (feed != nullptr) return at + (static_cast<const char *>(feed) - bytes) + 1;
    at += got;
  }
}

// Where the stretches begin: the first at 0, each other just after a line
// feed (a line feed always ends a piece and a line, so a stretch read on its
// own cuts the pieces a reading from the start would).
std::vector<int64_t> StretchStarts(TextStream *document, int64_t size) {
  std::vector<int64_t> starts{0};
  int64_t step = forced_stretch_bytes;
  int most = forced_stretches;
  if (step <= 0) {
    if (size < STRETCHES_FROM) return starts;
    int threads = CheckThreads();
    if (threads < 2) return starts;
    most = STRETCHES_PER_THREAD * threads;
    step = size / std::max(most, 1);
  }
  for (int i = 1; i < most; ++i) {
    int64_t start = LineStartFrom(document, std::max(step * i, starts.back()));
    if (start < 0 || start >= size) break;
    starts.push_back(start);
  }
  return starts;
}

void ReadStretch(void *part) {
  Check *check = static_cast<Check *>(part);
  check->read = ReadDocument(check, check->stream);
}

void TestStretchBytes(void *part) {
  Check *check = static_cast<Check *>(part);
  if (!CheckEncodedStretch(check)) check->bytes_no_memory = true;
}

// Room for what a stretch of this many bytes is likely to hold, taken at
// once: growing by doubling would copy the collections and touch twice the
// memory. Memory asked for and never written costs nothing. False when
// memory ran out: what was had is the stretch's, for FreeReading,
// FreeLinks and FreeRecords.
bool ReserveFor(Check *check, size_t size) {
  void *names = nullptr, *topics = nullptr;
  bool reserved = GrowBlock(&names, &check->names_room, 0, size / 64) &&
                  GrowBlock(&topics, &check->topic_room, 0, size / 400 * sizeof(CheckTopic)) &&
                  ReserveLinks(&check->links, size / 12);
  check->names = static_cast<char *>(names);
  check->topics = static_cast<CheckTopic *>(topics);
  if (!reserved) return false;
  check->buffer = TakeLineBuffer();
  check->work = static_cast<ParseWork *>(HeapAlloc(sizeof(ParseWork)));
  check->targets = static_cast<ParseTargets *>(HeapAlloc(sizeof(ParseTargets)));
  return check->buffer != nullptr && check->work != nullptr && check->targets != nullptr;
}

void FreeReading(Check *check) {
  HeapFree(check->targets);
  HeapFree(check->work);
  HeapFree(check->buffer);
  check->targets = nullptr;
  check->work = nullptr;
  check->buffer = nullptr;
}

// Joins a later stretch's records to the check's, its lines counted on from
// `shift`, with `in_topic` telling where its open lines stand. Only what
// depends on the stretches before it is done here: its topics' links, names
// and topics get their places in the check's blocks (which have the room for
// all of them already), and CopyStretch fills them in later, each stretch on
// its own thread.
struct StretchCopy {
  Check *check, *stretch;
  bool joined = false;
  long shift = 0;
  size_t open_used = 0;  // the open links' bytes, which stay behind
  size_t links_to = 0, names_to = 0, topics_to = 0;
};

// False when memory ran out for the check's links: the stretch is then not
// joined.
bool Join(StretchCopy *copy, bool in_topic) {
  Check *check = copy->check, *stretch = copy->stretch;
  long shift = copy->shift;
  for (Report &report : stretch->reports) {
    if (report.open && !in_topic) continue;
    report.line += shift;
    report.order = check->reports.size();
    report.open = false;
    check->reports.push_back(std::move(report));
  }
  size_t open_used = stretch->open ? stretch->links.used : stretch->open_links_used;
  size_t open_count = stretch->open ? stretch->links.count : stretch->open_links_count;
  if (in_topic) {
    // The open links continue the links of the topic an earlier stretch
    // began: stored again, their first step from that topic's last link.
    LinkCursor cursor{stretch->links.bytes, stretch->links.bytes + open_used, 0};
    std::string_view target;
    long line;
    while (NextLink(&cursor, &target, &line)) StoreLink(&check->links, target.data(), target.size(), line + shift);
    if (check->links.out_of_memory) return false;
  }
  // The topics' links count their steps from their topic's line, so they
  // move with their topics as they are.
  check->part_topics.push_back(check->topic_count);
  check->part_links.push_back(check->links.count);
  size_t topic_links = stretch->links.used - open_used;
  if (!ReserveLinks(&check->links, check->links.used + topic_links + 20)) return false;
  copy->joined = true;
  copy->open_used = open_used;
  copy->links_to = check->links.used;
  copy->names_to = check->names_used;
  copy->topics_to = check->topic_count;
  check->links.used += topic_links;
  check->links.count += stretch->links.count - open_count;
  check->names_used += stretch->names_used;
  check->topic_count += stretch->topic_count;
  if (!stretch->open) {
    check->links.last_line = stretch->links.last_line + shift;
    check->in_topic = stretch->in_topic;
  }
  if (stretch->title_set) {
    check->title = stretch->title;
    check->title_set = true;
  }
  return true;
}

// A joined stretch's records into their places, and its blocks freed: the
// pages of the places are the host's to hand over, and many threads take
// them faster than one.
void CopyStretch(void *part) {
  StretchCopy *copy = static_cast<StretchCopy *>(part);
  Check *check = copy->check, *stretch = copy->stretch;
  if (copy->joined) {
    size_t topic_links = stretch->links.used - copy->open_used;
    if (topic_links > 0)
      std::memcpy(check->links.bytes + copy->links_to, stretch->links.bytes + copy->open_used, topic_links);
    if (stretch->names_used > 0) std::memcpy(check->names + copy->names_to, stretch->names, stretch->names_used);
    CheckTopic *to = check->topics + copy->topics_to;
    for (size_t i = 0; i < stretch->topic_count; ++i) {
      const CheckTopic &topic = stretch->topics[i];
      to[i] = CheckTopic{topic.name_at + copy->names_to, topic.name_length, topic.line + copy->shift, topic.offset,
                         topic.links_at - copy->open_used + copy->links_to};
    }
  }
  FreeReading(stretch);
  FreeLinks(&stretch->links);
  FreeRecords(stretch);
}

// The document's first DETECTION_SAMPLE_BYTES, or fewer when it is shorter.
// Empty when it cannot be read.
std::string DetectionSample(const char *document_name) {
  std::string bytes;
  ReadRefusal refusal;
  int handle = FileOpenReadChecked(document_name, &refusal);
  if (handle < 0) return bytes;
  bytes.resize(DETECTION_SAMPLE_BYTES);
  size_t held = 0;
  int64_t got;
  while (held < bytes.size() && (got = FileRead(handle, &bytes[held], bytes.size() - held)) > 0)
    held += static_cast<size_t>(got);
  FileClose(handle);
  bytes.resize(held);
  return bytes;
}

// Which encoding was read, first of all: every report after it means bytes
// of that encoding.
void ReportEncoding(const char *document_name, Encoding encoding, bool given) {
  OutHost(document_name);
  std::string text = std::string(": note: read as ") + EncodingName(encoding) +
                     (given ? std::string(" (--encoding=") + EncodingName(encoding) + ")" : " (detected)") + "\n";
  OutSequence(text.c_str());
}

// A document with bytes that are no characters of the encoding it was read
// as may be in another: the first encoding that reads all of it cleanly is
// named, with the option that reads it so and the one that converts it.
// True when every byte of the document, up to its end mark, is part of a
// character of the encoding. Read a block at a time and given up at the
// first byte that is none, which in a document of another encoding comes
// early.
bool ReadsCleanlyAs(const char *document_name, Encoding encoding) {
  ReadRefusal refusal;
  int handle = FileOpenReadChecked(document_name, &refusal);
  if (handle < 0) return false;
  const size_t BLOCK = 65536, CARRY = 4;  // no character is longer than the carry
  std::vector<char> bytes(BLOCK + CARRY);
  size_t held = 0;
  bool first = true, clean = true, ended = false;
  int64_t got;
  while (clean && !ended && (got = FileRead(handle, bytes.data() + held, BLOCK)) > 0) {
    size_t length = held + static_cast<size_t>(got);
    const void *mark = std::memchr(bytes.data() + held, 0x1A, static_cast<size_t>(got));
    if (mark != nullptr) {
      length = static_cast<size_t>(static_cast<const char *>(mark) - bytes.data());
      ended = true;
    }
    size_t start = first && encoding == ENC_UTF8 ? Utf8BomBytes(bytes.data(), length) : 0;
    first = false;
    // A character the block's end may cut waits for the next block.
    size_t whole = ended || length < CARRY ? length : length - CARRY;
    size_t bad = FirstBadByte(encoding, bytes.data() + start, length - start);
    if (bad != length - start && (ended || start + bad < whole)) clean = false;
    // Go back to a character's start before the carry: the walk's last
    // character that begins before `whole`.
    size_t at = start;
    while (at < whole) at += CharacterAt(encoding, bytes.data(), length, at).bytes;
    held = length - at;
    std::memmove(bytes.data(), bytes.data() + at, held);
  }
  if (clean && !ended && held > 0) clean = FirstBadByte(encoding, bytes.data(), held) == held;
  FileClose(handle);
  return clean && got >= 0;
}

void SuggestEncoding(const char *document_name, Encoding read) {
  for (Encoding other : {ENC_UTF8, ENC_EUC_JP, ENC_SJIS}) {
    if (other == read) continue;
    if (!ReadsCleanlyAs(document_name, other)) continue;
    OutHost(document_name);
    std::string text = std::string(": note: every byte reads as ") + EncodingTitle(other) + ": --encoding=" +
                       EncodingName(other) + " reads it so, and --convert=" + EncodingName(read) +
                       " --encoding=" + EncodingName(other) + " writes it in " + EncodingTitle(read) + "\n";
    OutSequence(text.c_str());
    return;
  }
}

// Everything the stretches hold, after memory ran out before their reading.
void AbandonStretches(std::vector<Check> *stretches) {
  for (size_t i = 0; i < stretches->size(); ++i) {
    Check &stretch = (*stretches)[i];
    FreeReading(&stretch);
    FreeLinks(&stretch.links);
    FreeRecords(&stretch);
    StreamClose(stretch.stream);
  }
}

void ReportUnreadable(const char *document_name) {
  OutHost(document_name);
  OutSequence(": error: the document cannot be read to its end\n");
  OutFlush();
}

}  // namespace

void CheckInStretchesForTests(int64_t bytes, int most) {
  forced_stretch_bytes = bytes;
  forced_stretches = most;
}

int CheckDocument(const char *document_name, const Encoding *encoding) {
  ReadRefusal refusal;
  TextStream *document = StreamOpenRead(document_name, &refusal);
  if (document == nullptr) {
    // The host's reason, as the viewer and the web export give it: a missing
    // file and one the user may not read want different remedies.
    const char *reason = HostErrorText(errno);
    OutHost(document_name);
    OutSequence(": error: the document cannot be read: ");
    if (refusal == READ_NOT_A_FILE) OutSequence("not a regular file");
    else if (refusal == READ_FOREIGN_LINK) OutSequence("a symbolic link of another user's, not followed");
    else OutHost(reason);
    OutSequence("\n");
    OutFlush();
    return CHECK_UNREADABLE;
  }
  // A byte-order mark belongs to no line, as when the viewer opens the
  // document: line 1 may be a marker line.
  char head[UTF8_BOM_BYTES];
  if (StreamReadAt(document, 0, head, sizeof head) == static_cast<long>(sizeof head) &&
      Utf8BomBytes(head, sizeof head) != 0)
    StreamTextStartsAt(document, UTF8_BOM_BYTES);
  Encoding read;
  if (encoding != nullptr) {
    read = *encoding;
  } else {
    std::string sample = DetectionSample(document_name);
    read = DetectEncoding(sample.data(), sample.size());
  }
  FileStamp stamp;
  int64_t size = FileStatus(document_name, &stamp) == 0 && stamp.size > 0 ? stamp.size : 0;
  std::vector<int64_t> starts = StretchStarts(document, size);
  // The first stretch's records take the others', so its room is the whole
  // document's.
  std::vector<Check> stretches(starts.size());
  // The parser steps over lead bytes by the encoding the document is read as.
  SetDocumentEncoding(read);
  for (Check &stretch : stretches) stretch.encoding = read;
  stretches[0].stream = document;
  for (size_t i = 1; i < starts.size(); ++i) {
    TextStream *stream = StreamOpen(document_name, "r");
    if (stream == nullptr || StreamSeek(stream, starts[i]) != 0) {
      if (stream != nullptr) StreamClose(stream);
      stretches.resize(i);
      break;
    }
    stretches[i].stream = stream;
    stretches[i].in_topic = true;
    stretches[i].open = true;
  }
  std::vector<void *> parts;
  bool reserved = true;
  for (size_t i = 0; i < stretches.size() && reserved; ++i) {
    bool last = i + 1 == stretches.size();
    stretches[i].start = starts[i];
    stretches[i].end = last ? INT64_MAX : starts[i + 1];
    StreamEndAt(stretches[i].stream, stretches[i].end);
    int64_t length = i == 0 ? size : (last ? size : starts[i + 1]) - starts[i];
    reserved = ReserveFor(&stretches[i], static_cast<size_t>(std::max<int64_t>(length, 0)));
    parts.push_back(&stretches[i]);
  }
  if (!reserved) {
    AbandonStretches(&stretches);
    return CHECK_NO_MEMORY;
  }
  RunWorkers(ReadStretch, parts.data(), static_cast<int>(parts.size()), CheckThreads());
  // The bytes of the other encodings are tested while the stretches are
  // joined and the names and links checked, most of which takes one thread:
  // their reports join the others' at the end. The stretches' streams stay
  // open for them until then.
  WorkerRun *byte_tests =
      read == ENC_SJIS ? nullptr : StartWorkers(TestStretchBytes, parts.data(), static_cast<int>(parts.size()), CheckThreads());
  auto close_streams = [&] {
    WaitWorkers(byte_tests);
    byte_tests = nullptr;
    for (size_t i = 1; i < stretches.size(); ++i) StreamClose(stretches[i].stream);
    StreamClose(document);
    document = nullptr;
  };

  // The stretches in order, as one reading from the start would have met
  // them: it ends at the first failure, and nothing past the document's end
  // counts.
  Check &check = stretches[0];
  bool readable = check.read != READ_ERROR, ended = check.document_ends;
  // Memory that ran out anywhere ends the joining; what was read is freed
  // as after a whole check.
  bool no_memory = check.read == READ_NO_MEMORY;
  // Room in the first stretch's blocks for all the others' records, taken
  // before any of them is given its place: growing a block later would move
  // places not filled yet. An open link stored again may take more bytes
  // than it did (its first step is counted from further back).
  size_t all_links = check.links.used, all_names = check.names_used, all_topics = check.topic_count;
  for (size_t i = 1; i < stretches.size(); ++i) {
    const Check &stretch = stretches[i];
    all_links += stretch.links.used + 20 * (stretch.open ? stretch.links.count : stretch.open_links_count) + 20;
    all_names += stretch.names_used;
    all_topics += stretch.topic_count;
  }
  if (!no_memory) {
    void *names = check.names, *topics = check.topics;
    no_memory = !ReserveLinks(&check.links, all_links) ||
                !GrowBlock(&names, &check.names_room, check.names_used, all_names) ||
                !GrowBlock(&topics, &check.topic_room, check.topic_count * sizeof(CheckTopic),
                           all_topics * sizeof(CheckTopic));
    check.names = static_cast<char *>(names);
    check.topics = static_cast<CheckTopic *>(topics);
  }
  std::vector<StretchCopy> copies(stretches.size() - 1);
  std::vector<void *> copy_parts;
  long shift = check.lines;
  for (size_t i = 1; i < stretches.size(); ++i) {
    Check &stretch = stretches[i];
    StretchCopy &copy = copies[i - 1];
    copy.check = &check;
    copy.stretch = &stretch;
    copy_parts.push_back(&copy);
    if (readable && !ended && !no_memory) {
      no_memory = stretch.read == READ_NO_MEMORY;
      readable = stretch.read != READ_ERROR;
      if (readable && !no_memory) {
        copy.shift = shift;
        no_memory = !Join(&copy, check.in_topic);
        shift += stretch.lines;
        ended = stretch.document_ends;
      }
    }
  }
  RunWorkers(CopyStretch, copy_parts.data(), static_cast<int>(copy_parts.size()), CheckThreads());
  FreeReading(&check);
  // A read error met before memory ran out is what a reading from the start
  // would have met first.
  if (!readable || no_memory) {
    close_streams();
    FreeLinks(&check.links);
    FreeRecords(&check);
    if (!readable) ReportUnreadable(document_name);
    return readable ? CHECK_NO_MEMORY : CHECK_UNREADABLE;
  }

  std::vector<uint32_t> first_of;
  NameTable table = MakeNameTable(check, &first_of);
  bool checked = table.slots != nullptr;
  if (checked) {
    CheckNames(&check, first_of);
    checked = CheckLinks(&check, table, first_of);
  }

  char index_name[INDEX_NAME_SIZE] = "";
  DeriveFileName(index_name, sizeof index_name, ".IDX", document_name);
  TextStream *index_file = checked ? StreamOpenRead(index_name, &refusal) : nullptr;
  if (index_file != nullptr) {
    checked = CheckIndexFile(&check, index_file, table, first_of);
    StreamClose(index_file);
  } else if (checked && refusal == READ_NOT_A_FILE) {
    Add(&check, 1, 1, REPORT_ERROR, "not a regular file; the viewer passes it over and scans the document");
  } else if (checked && refusal == READ_FOREIGN_LINK) {
    Add(&check, 1, 1, REPORT_ERROR,
        "a symbolic link of another user's; the viewer passes it over and scans the document");
  }
  FreeNameTable(&table);
  close_streams();
  // The joined stretches' byte reports, their lines counted on as the
  // others' were.
  if (checked) {
    for (size_t i = 0; i < stretches.size() && checked; ++i) {
      if (i > 0 && !copies[i - 1].joined) continue;
      if (stretches[i].bytes_no_memory) checked = false;
      long shift = i == 0 ? 0 : copies[i - 1].shift;
      for (Report &report : stretches[i].byte_reports) {
        report.line += shift;
        report.order = check.reports.size();
        check.reports.push_back(std::move(report));
      }
    }
  }
  if (!checked) {
    FreeLinks(&check.links);
    FreeRecords(&check);
    return CHECK_NO_MEMORY;
  }
  ReportEncoding(document_name, read, encoding != nullptr);
  WriteReports(&check, document_name, index_name);
  // Only bytes reported, as the reports were kept, make the file worth
  // reading again in the other encodings.
  for (const Report &report : check.reports)
    if (report.text.compare(0, 8, "invalid ") == 0) {
      SuggestEncoding(document_name, read);
      break;
    }
  OutFlush();
  FreeLinks(&check.links);
  FreeRecords(&check);
  for (const Report &report : check.reports)
    if (report.kind == REPORT_ERROR) return CHECK_ERRORS;
  return CHECK_CLEAN;
}
