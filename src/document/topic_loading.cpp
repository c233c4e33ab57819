// Topic loading and the raw copy. A load reads the topic's bytes in large
// reads straight into its arena and cuts them into pieces where they stand:
// each piece's line end becomes the zero that ends its text, so a Line costs
// one record in the topic's array and no copy. Its mark-up waits for the
// Line's first reader (topic_lines.h). The pieces are those a piece-by-piece
// reading gives (carriage returns dropped, 0x1A the end, PIECE_LIMIT bytes at
// most); the raw copy still reads that way.
#include "document/topic_loading.h"

#include <cstring>
#include <initializer_list>

#include "base/reserve.h"
#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_lines.h"
#include "platform/heap.h"
#include "text/block_scan.h"
#include "text/sjis.h"

// Rooms are asked for at this size at least (the arena hands out larger ones
// as the topic grows), so that a piece carried over from a full room and a
// read after it always fit.
static const size_t ROOM_ASK = 4 * LINE_BUFFER_SIZE;
// A room with less than this left after the piece being read is given up for
// a new one rather than read into a few bytes at a time.
static const size_t LEAST_READ = LINE_BUFFER_SIZE;
// Rooms grow no larger than this, which bounds the address space a room
// takes beyond the bytes it will hold.
static const size_t LARGEST_ROOM = size_t{64} << 20;
// Reads stop at this size however large the room, so that the bytes are cut
// while the cache still holds them.
static const size_t READ_SIZE = 256 * 1024;
// The first read of a topic asks for this much, and each read after it for
// twice as much as the one before, up to READ_SIZE: most topics are a few
// hundred bytes, and a room's pages not read into are never touched.
static const size_t FIRST_READ = 4096;
// A load that may pause stops after this many Lines: more than any window
// shows, so that a long topic's first window is drawn while the rest waits.
static const size_t PAUSE_LINES = 512;

// The topic's bytes as they come in, and its Lines as they are cut.
struct TopicRead {
  TextStream *file;
  Arena *arena;
  int64_t offset;   // where the topic begins in the file
  int64_t next;     // the file offset of the next byte to read
  char *room;       // the arena room being read into
  char *room_end;   // its end, less one byte kept for the zero after a last line
  char *end;        // the end of the bytes read so far
  char *kept_end;   // the end of the bytes the Lines hold in this room
  size_t read_size;  // the most the next read asks for
  bool ended;       // the file has no more bytes
  bool read_failed;
  bool no_memory;
  Line *lines;      // the Lines cut so far, in a block that grows as it fills
  size_t count;
  size_t capacity;
  // A load that pauses: its reading stops between two pieces once it has
  // `pause_at` Lines (0: never), and goes on from `resume` later.
  size_t pause_at;
  bool paused;
  char *resume;
  bool room_given;  // the room was taken from the arena whole at the pause,
                    // so that nothing the topic makes meanwhile lands in it
  size_t searched;  // the Lines looked through for the first Hotspot
};

// More bytes after the piece that begins at `*line`, whose first `kept` bytes
// stay: read into the room after them, or into a new room that the piece is
// moved to first (the Lines before it keep their bytes where they are).
// False when nothing more comes: the end of the file, a failed read, no memory.
static bool ReadMore(TopicRead *read, char **line, size_t kept) {
  if (read->ended) return false;
  if (static_cast<size_t>(read->room_end - (*line + kept)) < LEAST_READ) {
    if (!read->room_given) ArenaUse(read->arena, static_cast<size_t>(read->kept_end - read->room));
    // Each room holds as much as the rooms before it: a long topic takes a
    // few of them, its later ones of the heap's large pages, and the last
    // one's pages not read into cost nothing. A large room the heap refuses
    // (an address-space limit) is asked again at the least size.
    size_t ask = static_cast<size_t>(read->next - read->offset);
    if (ask > LARGEST_ROOM) ask = LARGEST_ROOM;
    size_t size;
    char *room = ask > ROOM_ASK ? ArenaRoom(read->arena, ask, &size) : nullptr;
    if (room == nullptr) room = ArenaRoom(read->arena, ROOM_ASK, &size);
    if (room == nullptr) {
      read->no_memory = read->ended = true;
      return false;
    }
    std::memmove(room, *line, kept);
    read->room = read->kept_end = *line = room;
    read->room_end = room + size - 1;
    read->room_given = false;
  }
  char *at = *line + kept;
  size_t want = static_cast<size_t>(read->room_end - at);
  if (want > read->read_size) want = read->read_size;
  if (read->read_size < READ_SIZE) read->read_size *= 2;
  long got = StreamReadAt(read->file, read->next, at, want);
  read->end = at;
  if (got <= 0) {
    read->read_failed = got < 0;
    read->ended = true;
    return false;
  }
  read->next += got;
  read->end = at + got;
  return true;
}

// A piece cut at `text`, whose bytes end before `kept_end`. False when it is
// a marker line, which ends the topic, or when its record cannot be had.
static bool TakePiece(TopicRead *read, char *text, char *kept_end) {
  if (MarkerOf(text) != NOT_MARKER) return false;
  if (read->count == read->capacity) {
    // Eight times larger each time: a long topic's Lines are copied about
    // once in all, and the pages of the room not yet used cost nothing.
    // A large block takes whole pages of the host, and the array has them all.
    size_t capacity = HeapBlockSize((read->capacity == 0 ? 64 : 8 * read->capacity) * sizeof(Line)) / sizeof(Line);
    // Line indexes are 32-bit.
    auto *lines = capacity < (1u << 31) ? static_cast<Line *>(HeapAlloc(capacity * sizeof(Line))) : nullptr;
    if (lines == nullptr) {
      read->no_memory = true;
      return false;
    }
    // The Lines are chained as they come; moved, they are chained anew.
    for (size_t i = 0; i < read->count; ++i)
      lines[i] = Line{{i + 1 < read->count ? LinkOf(&lines[i + 1]) : END_MARK}, read->lines[i].text,
                      read->lines[i].hotspots};
    HeapFree(read->lines);
    read->lines = lines;
    read->capacity = capacity;
  }
  if (read->count > 0) read->lines[read->count - 1].link.link = LinkOf(&read->lines[read->count]);
  read->lines[read->count++] = Line{{END_MARK}, text, LINE_WAITING};
  read->kept_end = kept_end;
  return true;
}

// One piece from `line` byte by byte, as the stream cuts it: carriage returns
// dropped (the bytes after them move up), a line feed or PIECE_LIMIT bytes
// ending it, 0x1A or the end of the file ending it and the topic. Where the
// next piece begins, or null once the topic has ended.
static char *SlowPiece(TopicRead *read, char *line) {
  char *in = line, *out = line;
  for (;;) {
    if (in == read->end) {
      size_t kept = static_cast<size_t>(out - line);
      bool more = ReadMore(read, &line, kept);
      in = out = line + kept;  // the piece may have moved to a new room
      if (more) continue;
      if (read->read_failed || read->no_memory || kept == 0) return nullptr;
      *out = '\0';
      TakePiece(read, line, out + 1);
      return nullptr;
    }
    char c = *in;
    if (c == 0x1A) {
      read->ended = true;
      if (out > line) {
        *out = '\0';
        TakePiece(read, line, out + 1);
      }
      return nullptr;
    }
    ++in;
    if (c == '\r') continue;
    if (c == '\n') {
      *out = '\0';
      return TakePiece(read, line, out + 1) ? in : nullptr;
    }
    *out++ = c;
    // A full piece needs no zero: the parse reads less than its length.
    if (static_cast<size_t>(out - line) == WholePieceBytes(PIECE_LIMIT)) return TakePiece(read, line, out) ? in : nullptr;
  }
}

// Cuts the topic's pieces from `line` on (the room's start, or where a pause
// left off), up to a marker line, the end or the pause.
static void CutPieces(TopicRead *read, char *line) {
  const size_t BATCH = 64;
  uint32_t text_ends[BATCH];
  while (line != nullptr) {
    if (read->pause_at != 0 && read->count >= read->pause_at) {
      read->paused = true;
      read->resume = line;
      return;
    }
    // Most lines are clean pieces: the scanner finds a batch of them, each
    // line end becomes its text's zero.
    size_t most = read->pause_at != 0 && read->pause_at - read->count < BATCH ? read->pause_at - read->count : BATCH;
    size_t count = CleanPieces(line, read->end, PIECE_LIMIT, text_ends, most);
    char *batch = line;
    for (size_t i = 0; i < count && line != nullptr; ++i) {
      char *found = batch + text_ends[i];
      char *next = found + (*found == '\r' ? 2 : 1);
      *found = '\0';
      line = TakePiece(read, line, found + 1) ? next : nullptr;
    }
    if (count > 0) continue;
    // The next line is no clean piece, or its end is not read yet. A line
    // end found before `limit` would have ended a piece; none there, the
    // piece is whole at `limit`.
    char *limit = line + WholePieceBytes(PIECE_LIMIT);
    char *to = read->end < limit ? read->end : limit;
    char *found = const_cast<char *>(FirstBreak(line, to, read->end));
    if (found < to) {
      if (*found == 0x1A) {
        read->ended = true;
        if (found > line) {
          *found = '\0';
          TakePiece(read, line, found + 1);
        }
        return;
      }
      // A carriage return inside the piece, or one whose next byte is not
      // read yet.
      line = SlowPiece(read, line);
    } else if (to == limit) {
      line = TakePiece(read, line, limit) ? limit : nullptr;
    } else if (!ReadMore(read, &line, static_cast<size_t>(read->end - line))) {
      if (!read->read_failed && !read->no_memory && read->end > line) {
        *read->end = '\0';
        TakePiece(read, line, read->end + 1);
      }
      return;
    }
  }
}

// Takes what the reading cut in its room from the arena.
static void KeepRead(TopicRead *read) {
  if (!read->room_given && read->room != nullptr)
    ArenaUse(read->arena, static_cast<size_t>(read->kept_end - read->room));
}


// The first hotspot is current wherever it lies: the Lines read are parsed
// from the first that holds a "<" until one gives a Hotspot. False when
// memory ran out.
static bool SeekFirstHotspot(Topic *topic, TopicRead *read) {
  for (; topic->current_hotspot == nullptr && read->searched < read->count; ++read->searched) {
    Line *line = &read->lines[read->searched];
    if (std::memchr(line->text, '<', strnlen(line->text, PARSE_LIMIT)) == nullptr) continue;
    if (!MakeLine(topic, line)) return false;
    topic->current_hotspot = line->hotspots;
  }
  return true;
}

// The Lines read so far made the topic's (the array may have grown into a
// new block since a pause), and the first Hotspot sought among those not
// yet looked through. False when the reading failed, or memory ran out on
// the way.
static bool TakeReading(Topic *topic, TopicRead *read) {
  topic->line_array = read->lines;
  topic->line_count = static_cast<LineIndex>(read->count);
  topic->lines.link = read->count > 0 ? LinkOf(&read->lines[0]) : END_MARK;
  topic->hotspots_linked = read->count == 0;
  if (!read->no_memory && !read->read_failed && !SeekFirstHotspot(topic, read)) read->no_memory = true;
  return !read->no_memory && !read->read_failed;
}

// A load that failed: a topic cut short would be shown as if it were whole.
// Out of memory, the reserve goes back to the heap so that the caller's
// retry, after it drops cached topics, has room to work.
static ReadResult FailureOf(const TopicRead *read) {
  if (read->no_memory) ReleaseReserve();
  return read->read_failed ? READ_ERROR : READ_NO_MEMORY;
}

Topic *LoadTopicFile(TextStream *document, int64_t offset, const char *name, ReadResult *failure, bool may_pause) {
  Topic *topic = NewTopic(name);
  if (topic == nullptr) {
    if (failure != nullptr) *failure = READ_NO_MEMORY;
    return nullptr;
  }
  topic->offset = offset;
  TopicRead read{};
  read.file = document;
  read.arena = &topic->records;
  read.offset = read.next = offset;
  read.read_size = FIRST_READ;
  read.pause_at = may_pause ? PAUSE_LINES : 0;
  size_t size;
  read.room = ArenaRoom(&topic->records, ROOM_ASK, &size);
  if (read.room == nullptr) {
    read.no_memory = true;
  } else {
    read.room_end = read.room + size - 1;
    read.end = read.kept_end = read.room;
    // A negative offset (from a hand-made index file) is a topic without text.
    read.ended = offset < 0;
    CutPieces(&read, read.room);
    if (read.paused) {
      // The rest of the room is the reading's: the Lines made before it goes
      // on take their room elsewhere.
      ArenaUse(&topic->records, static_cast<size_t>(read.room_end + 1 - read.room));
      read.room_given = true;
    } else {
      KeepRead(&read);
    }
  }
  if (TakeReading(topic, &read) && read.paused) {
    topic->paused_read = static_cast<TopicRead *>(HeapAlloc(sizeof(TopicRead)));
    if (topic->paused_read == nullptr) read.no_memory = true;
    else *topic->paused_read = read;
  }
  if (read.read_failed || read.no_memory) {
    ReadResult why = FailureOf(&read);
    FreeTopic(topic);
    if (failure != nullptr) *failure = why;
    return nullptr;
  }
  return topic;
}

bool TopicLoadPaused(const Topic *topic) { return topic->paused_read != nullptr && topic->paused_read->paused; }

bool FinishTopicLoad(Topic *topic) {
  if (!TopicLoadPaused(topic)) return true;
  TopicRead *read = topic->paused_read;
  read->paused = false;
  read->pause_at = 0;
  CutPieces(read, read->resume);
  KeepRead(read);
  if (!TakeReading(topic, read)) {
    FailureOf(read);
    return false;
  }
  HeapFree(read);
  topic->paused_read = nullptr;
  return true;
}

ReadResult PausedLoadFailure(const Topic *topic) {
  return topic->paused_read != nullptr && topic->paused_read->read_failed ? READ_ERROR : READ_NO_MEMORY;
}

int64_t WriteTopicFileRaw(TextStream *document, int64_t offset, const char *file_name, char *line) {
  char *piece = line != nullptr ? line : TakeLineBuffer();
  if (piece == nullptr) return -1;
  TextStream *copy = StreamOpen(file_name, "w");
  if (copy == nullptr) {
    if (piece != line) HeapFree(piece);
    return -1;
  }
  StreamSeek(document, offset);
  int64_t result = -1;
  LineRead got;
  for (;;) {
    result = StreamTell(document);
    got = StreamNextLine(document, piece, PIECE_LIMIT, false);
    if (got.status != READ_OK || MarkerOf(piece) != NOT_MARKER) break;
    // Written by its count: a NUL byte inside a line is copied like any other.
    StreamWrite(copy, piece, got.length);
    if (got.line_end) StreamWrite(copy, "\n", 1);
  }
  if (got.status != READ_OK) result = StreamTell(document);
  // A copy that lost a write, or whose reading failed, is incomplete;
  // splicing it back would lose the rest of the topic, so it counts as a
  // copy that could not be made.
  if (StreamClose(copy) != 0 || got.status == READ_ERROR) result = -1;
  if (piece != line) HeapFree(piece);
  return result;
}

// Where the line that holds `start` begins: after the last line feed before
// it, or the start of the document. -1 when a read fails.
static int64_t LineStartBefore(TextStream *document, int64_t start) {
  char bytes[4096];
  int64_t to = start;
  while (to > 0) {
    int64_t from = to > static_cast<int64_t>(sizeof bytes) ? to - static_cast<int64_t>(sizeof bytes) : 0;
    long got = StreamReadAt(document, from, bytes, static_cast<size_t>(to - from));
    if (got != to - from) return -1;
    for (long at = got - 1; at >= 0; --at)
      if (bytes[at] == '\n') return from + at + 1;
    to = from;
  }
  return 0;
}

// Whether the scan would read a piece from `start` when it does not follow a
// line feed: a line longer than a piece is read in pieces, and each piece is
// taken like a line unless the line's first piece is itself a marker line
// (the whole line is then its name). Carriage returns, which the reading
// drops, may stand before the piece. Reads the line from its start; only a
// marker line that follows no line feed costs this.
static bool PieceStartsAt(TextStream *document, int64_t start, char *piece) {
  int64_t line = LineStartBefore(document, start);
  if (line < 0 || StreamSeek(document, line) != 0) return false;
  for (;;) {
    int64_t at = StreamTell(document);
    if (at > start) return false;
    if (StreamPeekByte(document) == -1) return false;  // the end, or a 0x1A byte, before the place
    bool only_returns = true;
    for (int64_t i = at; i < start && only_returns; ++i) {
      char byte;
      only_returns = StreamReadAt(document, i, &byte, 1) == 1 && byte == '\r';
    }
    if (only_returns) return true;
    LineRead got = StreamNextLine(document, piece, PIECE_LIMIT, false);
    if (got.status != READ_OK || got.line_end) return false;
    MarkerKind kind = MarkerOf(piece);
    if (kind == TOPIC_MARKER || kind == AT_MARKER) return false;
  }
}

// One try: a marker line of the kind and the name that starts at `start`
// and ends at `offset`, where the scan makes an entry (the start of the
// document, after a line feed, or a piece of a long line). Marker words
// inside a line, hidden text above all, make no topic.
static bool MarkerLineFrom(TextStream *document, int64_t start, int64_t offset, MarkerKind kind, const char *name,
                           char *piece) {
  // The byte before first: the seek to it fills the buffer from there, so
  // the line itself is read from the same buffer.
  int before = '\n';
  if (start > 0) before = StreamSeek(document, start - 1) == 0 ? StreamPeekByte(document) : -1;
  if (StreamSeek(document, start) != 0) return false;
  LineRead got = StreamNextLine(document, piece, PIECE_LIMIT, false);
  if (got.status != READ_OK || MarkerOf(piece) != kind) return false;
  size_t prefix = kind == TOPIC_MARKER ? 6 : 1;
  size_t total = got.length;
  const char *line = piece;
  char *whole = nullptr;
  if (!got.line_end) {
    if (ReadRestOfLine(document, piece, got.length, &whole, &total) != READ_OK || whole == nullptr) {
      HeapFree(whole);
      return false;
    }
    line = whole;
  }
  bool same = StreamTell(document) == offset && strnlen(line, total) == total && NamesEqual(line + prefix, name);
  HeapFree(whole);
  return same && (before == '\n' || PieceStartsAt(document, start, piece));
}

bool MarkerLineEndsAt(TextStream *document, int64_t offset, const char *name, char *piece) {
  int64_t name_length = static_cast<int64_t>(std::strlen(name));
  bool found = false;
  // CR LF first, as documents are written; then LF, then a last line
  // without a line end. A marker line with a stray carriage return inside
  // it fails here and costs one scan of the document.
  for (MarkerKind kind : {TOPIC_MARKER, AT_MARKER}) {
    int64_t line = (kind == TOPIC_MARKER ? 6 : 1) + name_length;
    for (int64_t line_end = 2; line_end >= 0 && !found; --line_end)
      if (offset >= line + line_end) found = MarkerLineFrom(document, offset - line - line_end, offset, kind, name, piece);
    if (found) break;
  }
  return found;
}
