// Text streams on file descriptors with their own buffer, so that the raw
// byte position is always known (the C library's text mode on this host has
// no carriage return handling to lean on).
#include "platform/text_stream.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdlib>

static const size_t STREAM_BUFFER = 65536;

struct TextStream {
  int fd;               // the host's descriptor
  bool writing;         // opened with "w" or "a"
  bool at_end;          // a read met the end, a 0x1A byte or an error
  bool failed;          // a read or write failed
  bool read_failed;     // the last read of the file failed; a seek clears it
  int error;            // errno of the first failure
  int64_t buffer_pos;   // file offset of buffer[0]
  size_t used;          // bytes held in buffer (read: filled; write: pending)
  size_t next;          // read: index of the next byte to deliver
  size_t stop;          // read: index of the first 0x1A in buffer, or used
  int64_t end_at;       // read: the file ends here for this stream (StreamEndAt)
  char buffer[STREAM_BUFFER];
};

// Retries a read or write that a signal interrupted.
static ssize_t RobustRead(int fd, char *bytes, size_t count) {
  ssize_t got;
  do got = read(fd, bytes, count);
  while (got < 0 && errno == EINTR);
  return got;
}

static bool WriteAll(int fd, const char *bytes, size_t count) {
  while (count > 0) {
    ssize_t put = write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

TextStream *StreamOpen(const char *path, const char *mode) {
  int flags;
  if (std::strcmp(mode, "r") == 0) flags = O_RDONLY;
  else if (std::strcmp(mode, "w") == 0) flags = O_WRONLY | O_CREAT | O_TRUNC;
  else if (std::strcmp(mode, "a") == 0) flags = O_WRONLY | O_CREAT | O_APPEND;
  else if (std::strcmp(mode, "x") == 0) flags = O_WRONLY | O_CREAT | O_EXCL;
  else {
    errno = EINVAL;
    return nullptr;
  }
  if (flags == O_RDONLY) {
    ReadRefusal refusal;
    return StreamOpenRead(path, &refusal);
  }
  int fd;
  do fd = open(path, flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  struct stat info;
  if (fd >= 0 && (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    close(fd);
    fd = -1;
    errno = EISDIR;
  }
  if (fd < 0) return nullptr;
  return StreamOnDescriptor(fd, flags != O_RDONLY, (flags & O_APPEND) != 0);
}

TextStream *StreamOpenRead(const char *path, ReadRefusal *refusal) {
  int fd = FileOpenReadChecked(path, refusal);
  return fd < 0 ? nullptr : StreamOnDescriptor(fd, false, false);
}

int StreamIdentity(const TextStream *stream, FileIdentity *identity) {
  return FileIdentityOfHandle(stream->fd, identity);
}

TextStream *StreamOnDescriptor(int fd, bool writing, bool append) {
  // A stream is a host resource like the C library's FILE, not a record of
  // the viewer, so it does not come from the heap whose failures tests drive.
  auto *stream = static_cast<TextStream *>(std::malloc(sizeof(TextStream)));
  if (stream == nullptr) {
    close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  stream->fd = fd;
  stream->writing = writing;
  stream->at_end = false;
  stream->failed = false;
  stream->read_failed = false;
  stream->error = 0;
  stream->buffer_pos = 0;
  if (append) {
    off_t end = lseek(fd, 0, SEEK_END);
    stream->buffer_pos = end < 0 ? 0 : end;
  }
  stream->used = 0;
  stream->next = 0;
  stream->stop = 0;
  stream->end_at = INT64_MAX;
  return stream;
}

TextStream *StreamCreateBeside(const char *path, char *name, size_t size) {
  static const char TAIL[] = ".XXXXXX";
  size_t length = std::strlen(path);
  if (size == 0 || length + sizeof TAIL > size) {
    if (size > 0) name[0] = '\0';
    errno = ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(name, path, length);
  std::memcpy(name + length, TAIL, sizeof TAIL);
  int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) {
    name[0] = '\0';
    return nullptr;
  }
  // The new file is made private; it takes the mode the replaced one had,
  // or the one a plain create would give.
  struct stat info;
  mode_t mode;
  if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) {
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) {
    // It stays private, which harms nothing.
  }
  TextStream *stream = StreamOnDescriptor(fd, true, false);
  if (stream == nullptr) {
    int error = errno;
    unlink(name);
    name[0] = '\0';
    errno = error;
  }
  return stream;
}

TextStream *StreamOpenAppend(const char *path, AppendRefusal *refusal) {
  *refusal = APPEND_OPEN_FAILED;
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat named;
    if (lstat(path, &named) != 0) {
      if (errno != ENOENT) return nullptr;
      // Not there: made new, so that a link planted in between is not taken.
      int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
      if (fd >= 0) return StreamOnDescriptor(fd, true, true);
      if (errno == EEXIST) continue;
      return nullptr;
    }
    int follow = O_NOFOLLOW;
    if (S_ISLNK(named.st_mode)) {
      if (!LinkMayBeFollowed(path, static_cast<uint32_t>(named.st_uid))) {
        *refusal = APPEND_FOREIGN_LINK;
        return nullptr;
      }
      follow = 0;
      struct stat target;
      if (stat(path, &target) == 0 && !S_ISREG(target.st_mode)) {
        *refusal = APPEND_NOT_A_FILE;
        return nullptr;
      }
    } else if (!S_ISREG(named.st_mode)) {
      *refusal = APPEND_NOT_A_FILE;
      return nullptr;
    }
    int fd;
    do fd = open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | follow);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      // A dangling link: made new only where its name says, never elsewhere.
      if (errno == ENOENT) continue;
      if (errno == ENXIO || errno == ELOOP) *refusal = APPEND_NOT_A_FILE;
      return nullptr;
    }
    // What was opened is what counts: anything swapped in since the look
    // above that is no regular file is refused all the same.
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      *refusal = APPEND_NOT_A_FILE;
      return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return StreamOnDescriptor(fd, true, true);
  }
  return nullptr;
}

StreamWriters StreamWritersOf(const TextStream *stream) {
  struct stat info;
  // The file as opened, not its name again: nothing can be swapped in between.
  if (fstat(stream->fd, &info) != 0) return WRITERS_OTHER_OWNER;
  if (info.st_uid != geteuid() && info.st_uid != 0) return WRITERS_OTHER_OWNER;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return WRITERS_SHARED;
  return WRITERS_OWN;
}

static void Fail(TextStream *stream, int error) {
  if (!stream->failed) stream->error = error;
  stream->failed = true;
}

static bool FlushWrites(TextStream *stream) {
  if (stream->used == 0) return !stream->failed;
  if (!stream->failed && !WriteAll(stream->fd, stream->buffer, stream->used)) Fail(stream, errno);
  stream->buffer_pos += static_cast<int64_t>(stream->used);
  stream->used = 0;
  return !stream->failed;
}

int StreamClose(TextStream *stream) {
  if (stream == nullptr) return -1;
  if (stream->writing) FlushWrites(stream);
  // A close can be the first to report a write the disk could not take.
  if (close(stream->fd) != 0 && errno != EINTR) Fail(stream, errno);
  bool ok = !stream->failed;
  int error = stream->error;
  std::free(stream);
  if (ok) return 0;
  errno = error;
  return -1;
}

int StreamSync(TextStream *stream) {
  if (stream->writing && !FlushWrites(stream)) {
    errno = stream->error;
    return -1;
  }
  int synced;
  do synced = fsync(stream->fd);
  while (synced != 0 && errno == EINTR);
  if (synced == 0) return 0;
  Fail(stream, errno);
  return -1;
}

// Refills the read buffer; false at the end of the file or on an error.
static bool Refill(TextStream *stream) {
  stream->buffer_pos += static_cast<int64_t>(stream->used);
  stream->used = 0;
  stream->next = 0;
  size_t want = STREAM_BUFFER;
  if (stream->end_at - stream->buffer_pos < static_cast<int64_t>(want))
    want = stream->end_at > stream->buffer_pos ? static_cast<size_t>(stream->end_at - stream->buffer_pos) : 0;
  if (want == 0) return false;
  ssize_t got = RobustRead(stream->fd, stream->buffer, want);
  if (got < 0) {
    Fail(stream, errno);
    stream->read_failed = true;
  }
  if (got <= 0) return false;
  stream->used = static_cast<size_t>(got);
  const void *eof_byte = std::memchr(stream->buffer, 0x1A, stream->used);
  stream->stop = eof_byte ? static_cast<size_t>(static_cast<const char *>(eof_byte) - stream->buffer) : stream->used;
  return true;
}

// Length of the run of bytes before the first line feed, carriage return or
// 0x1A in the span. Lines are long and carriage returns rare past the line
// end, so three library searches beat a test of every byte.
static size_t PlainRun(const char *from, size_t span) {
  const void *found = std::memchr(from, '\n', span);
  size_t run = found ? static_cast<size_t>(static_cast<const char *>(found) - from) : span;
  found = std::memchr(from, '\r', run);
  if (found) run = static_cast<size_t>(static_cast<const char *>(found) - from);
  found = std::memchr(from, 0x1A, run);
  if (found) run = static_cast<size_t>(static_cast<const char *>(found) - from);
  return run;
}

// Copies one piece into `out` (zero-terminated, line feed kept). A read
// error part-way leaves `failed` set; the caller decides what the bytes
// already stored are worth.
static size_t CopyPiece(TextStream *stream, char *out, size_t limit) {
  size_t stored = 0;
  if (stream->writing || stream->at_end) {
    out[0] = '\0';
    return 0;
  }
  while (stored < limit) {
    if (stream->next == stream->used && !Refill(stream)) {
      stream->at_end = true;
      break;
    }
    // Take a run of plain bytes at once; stop at the first byte that needs a
    // decision (CR, LF, 0x1A) or at the limit.
    const char *from = stream->buffer + stream->next;
    size_t avail = stream->used - stream->next;
    size_t room = limit - stored;
    size_t span = avail < room ? avail : room;
    size_t run = PlainRun(from, span);
    std::memcpy(out + stored, from, run);
    stored += run;
    stream->next += run;
    if (run == span) continue;
    unsigned char c = static_cast<unsigned char>(from[run]);
    if (c == 0x1A) {
      stream->at_end = true;  // the byte stays unread: the position points at it
      break;
    }
    ++stream->next;
    if (c == '\r') continue;
    out[stored++] = '\n';
    break;
  }
  out[stored] = '\0';
  return stored;
}

// The next line's bytes as stored, through its line feed, when they lie whole
// in the buffer, hold no 0x1A and are at most `limit` bytes: exactly one
// piece of any read limit >= `limit`. Null otherwise.
static const char *PeekLine(TextStream *stream, size_t limit, size_t *raw_length, bool *inner_return) {
  if (stream->writing || stream->at_end) return nullptr;
  if (stream->next == stream->used && !Refill(stream)) return nullptr;
  if (stream->next >= stream->stop) return nullptr;
  const char *from = stream->buffer + stream->next;
  size_t span = stream->stop - stream->next;
  if (span > limit) span = limit;
#if defined(__x86_64__)
  // The lines a reader takes one by one are mostly short (marker lines, index
  // file lines): one look at their first 32 bytes finds the line feed and
  // any carriage return before it, with no call.
  if (span >= 32) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16));
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i carriage_return = _mm_set1_epi8('\r');
    auto feeds = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, line_feed))) |
                 static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, line_feed))) << 16;
    if (feeds != 0) {
      auto returns = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, carriage_return))) |
                     static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, carriage_return))) << 16;
      auto plain = static_cast<unsigned>(__builtin_ctz(feeds));
      *raw_length = plain + 1;
      if (plain > 0 && from[plain - 1] == '\r') --plain;
      *inner_return = (returns & ((1u << plain) - 1)) != 0;
      return from;
    }
  }
#endif
  const void *line_feed = std::memchr(from, '\n', span);
  if (line_feed == nullptr) return nullptr;
  *raw_length = static_cast<size_t>(static_cast<const char *>(line_feed) - from) + 1;
  size_t plain = *raw_length - 1;
  if (plain > 0 && from[plain - 1] == '\r') --plain;
  *inner_return = std::memchr(from, '\r', plain) != nullptr;
  return from;
}

LineRead StreamNextLine(TextStream *stream, char *buffer, size_t limit, bool in_place) {
  LineRead got = {LINE_END, buffer, 0, false};
  if (in_place) {
    size_t raw_length;
    bool inner_return;
    const char *line = PeekLine(stream, limit, &raw_length, &inner_return);
    // A carriage return inside is dropped by a read: the stored bytes are
    // not the piece then.
    if (line != nullptr && !inner_return) {
      size_t plain = raw_length - 1;
      if (plain > 0 && line[plain - 1] == '\r') --plain;
      stream->next += raw_length;
      return {LINE_READ, line, plain, true};
    }
  }
  size_t stored = CopyPiece(stream, buffer, limit);
  if (stream->read_failed) {
    got.status = LINE_ERROR;
    buffer[0] = '\0';
    return got;
  }
  if (stored == 0) return got;
  got.status = LINE_READ;
  got.line_end = buffer[stored - 1] == '\n';
  if (got.line_end) buffer[--stored] = '\0';
  got.length = stored;
  return got;
}

LineStops LineStopsOf(const char *stops) {
  // Each stop has a bit of its own, set in the entry of its low four bits in
  // one table and of its high four bits in the other, so a byte is a stop
  // exactly when its two entries share a bit.
  LineStops table = {};
  table.bytes = stops;
  int count = 0;
  for (const char *s = stops; *s != '\0'; ++s, ++count) {
    if (count == 8) return table;
    auto byte = static_cast<unsigned char>(*s);
    table.low[byte & 15] |= static_cast<uint8_t>(1u << count);
    table.high[byte >> 4] |= static_cast<uint8_t>(1u << count);
  }
  table.fits = true;
  return table;
}

static bool IsStop(const LineStops *table, char byte) {
  auto b = static_cast<unsigned char>(byte);
  if (table->fits) return (table->low[b & 15] & table->high[b >> 4]) != 0;
  return b != 0 && std::strchr(table->bytes, byte) != nullptr;
}

// A walk over the lines of a buffer in steps of 64 bytes. Each step gives a
// mask of its line feeds and one of its stop bytes; a line begins after each
// line feed, so the lines that begin with a stop are the line feeds shifted
// by one against the stops, with the last line feed of the step before
// carried in. Only the line that runs into a step from before can be longer
// than a piece: the others begin and end inside its 64 bytes.
struct LineWalk {
  size_t line;     // where the line now passed begins
  uint64_t carry;  // 1 when the step before ended with a line feed
};

static const size_t STEP = 64;

// True when the walk ends in the step at `at`, with where in `reached`: the
// first line that begins with a stop, or the line that may be longer than
// `limit` (at least STEP).
static inline bool StepEnds(LineWalk *walk, size_t at, uint64_t feeds, uint64_t stops, size_t limit,
                            size_t *reached) {
  uint64_t hits = ((feeds << 1) | walk->carry) & stops;
  size_t first = feeds != 0 ? static_cast<size_t>(__builtin_ctzll(feeds)) : STEP;
  if (at + first + 1 - walk->line > limit) {
    *reached = walk->line;
    return true;
  }
  if (hits != 0) {
    *reached = at + static_cast<size_t>(__builtin_ctzll(hits));
    return true;
  }
  if (feeds != 0) walk->line = at + STEP - static_cast<size_t>(__builtin_clzll(feeds));
  walk->carry = feeds >> 63;
  return false;
}

// The walk's last bytes, fewer than a step, one by one.
static size_t FinishWalk(const char *buffer, size_t at, size_t end, size_t limit, const LineStops *table,
                         LineWalk walk) {
  size_t line = walk.line;
  if (walk.carry != 0 && at < end && IsStop(table, buffer[at])) return at;
  for (; at < end; ++at) {
    if (buffer[at] != '\n') continue;
    if (at - line + 1 > limit) return line;
    line = at + 1;
    if (line < end && IsStop(table, buffer[line])) return line;
  }
  // The rest of the buffer holds no whole line, or ends with a line feed.
  return line;
}

#if defined(__x86_64__)
static inline uint64_t MaskOf(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(a)) & 0xFFFFu) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(b)) & 0xFFFFu) << 16 |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(c)) & 0xFFFFu) << 32 |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(d)) & 0xFFFFu) << 48;
}

static inline __m128i StopsIn(__m128i bytes, const __m128i *stop_bytes, int count) {
  __m128i stop = _mm_setzero_si128();
  for (int i = 0; i < count; ++i) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, stop_bytes[i]));
  return stop;
}

// Sixteen bytes at a time, each stop compared on its own.
static size_t WalkNarrow(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *table) {
  LineWalk walk = {start, 0};
  size_t at = start;
  __m128i stop_bytes[8];
  int count = 0;
  for (const char *s = table->bytes; *s != '\0' && count < 8; ++s) stop_bytes[count++] = _mm_set1_epi8(*s);
  const __m128i line_feed = _mm_set1_epi8('\n');
  for (; at + STEP <= end; at += STEP) {
    const char *step = buffer + at;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(step));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(step + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(step + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(step + 48));
    uint64_t feeds = MaskOf(_mm_cmpeq_epi8(a, line_feed), _mm_cmpeq_epi8(b, line_feed),
                            _mm_cmpeq_epi8(c, line_feed), _mm_cmpeq_epi8(d, line_feed));
    uint64_t stops = MaskOf(StopsIn(a, stop_bytes, count), StopsIn(b, stop_bytes, count),
                            StopsIn(c, stop_bytes, count), StopsIn(d, stop_bytes, count));
    size_t reached;
    if (StepEnds(&walk, at, feeds, stops, limit, &reached)) return reached;
  }
  return FinishWalk(buffer, at, end, limit, table, walk);
}

// Thirty-two bytes at a time, and no mask of the line feeds: the bytes
// that follow a line feed are those whose byte before is one, so a load one
// byte back gives them, and they meet the stops (found through the two
// tables, one byte shuffle each, whatever their number) in the vector. A step
// ends the walk only when some line begins in it with a stop; otherwise all
// the same bytes tell is whether a line feed stands there, which bounds
// where the line now passed began.
__attribute__((target("avx2"))) static inline __m256i WideStopsIn(__m256i bytes, __m256i low, __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
                          _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
}

// Where the line now passed begins: after the last line feed from `floor`
// (a step that held one, or the walk's start) up to `at`.
static size_t LineStartAfter(const char *buffer, size_t floor, size_t at) {
  const void *feed = memrchr(buffer + floor, '\n', at - floor);
  return feed == nullptr ? floor : static_cast<size_t>(static_cast<const char *>(feed) - buffer) + 1;
}

__attribute__((target("avx2"))) static size_t WalkWide(const char *buffer, size_t start, size_t end, size_t limit,
                                                       const LineStops *table) {
  size_t at = start;
  if (at == 0) {
    // No byte stands before the buffer to be looked at: its first line alone.
    const void *feed = std::memchr(buffer, '\n', end < limit ? end : limit);
    if (feed == nullptr) return 0;
    at = static_cast<size_t>(static_cast<const char *>(feed) - buffer) + 1;
  }
  // The line now passed begins at `floor` or after a line feed between it
  // and `at`.
  size_t floor = at;
  const __m256i low = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table->low)));
  const __m256i high = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table->high)));
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  for (; at + STEP <= end; at += STEP) {
    // Every line that ends in this step began at `floor` or later: while
    // that is no more than a piece, so is each of them.
    if (at + STEP - floor > limit) return LineStartAfter(buffer, floor, at);
    const char *step = buffer + at;
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(step));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(step + 32));
    __m256i after_a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(step - 1)), line_feed);
    __m256i after_b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(step + 31)), line_feed);
    __m256i hits_a = _mm256_andnot_si256(_mm256_cmpeq_epi8(WideStopsIn(a, low, high), zero), after_a);
    __m256i hits_b = _mm256_andnot_si256(_mm256_cmpeq_epi8(WideStopsIn(b, low, high), zero), after_b);
    __m256i hits = _mm256_or_si256(hits_a, hits_b);
    if (!_mm256_testz_si256(hits, hits)) {
      // The first byte of the walk is no stop, whatever stands before it.
      uint64_t found = (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hits_a))) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hits_b))) << 32) &
                       ~static_cast<uint64_t>(at == start);
      if (found != 0) return at + static_cast<size_t>(__builtin_ctzll(found));
    }
    // A line feed from the byte before the step to the one before its last
    // (the last is the next step's byte before): the line now passed began
    // at the step or later.
    __m256i feeds = _mm256_or_si256(after_a, after_b);
    if (!_mm256_testz_si256(feeds, feeds)) floor = at;
  }
  size_t line = LineStartAfter(buffer, floor, at);
  return FinishWalk(buffer, at, end, limit, table, LineWalk{line, line == at && at != start ? 1u : 0u});
}

static bool narrow_steps_only = false;

static bool WideStepsHere() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide && !narrow_steps_only;
}
#endif

void StreamNarrowStepsOnly(bool narrow) { narrow_steps_only = narrow; }

// Passes over the lines of the buffer from `start` (a line start whose first
// byte is no stop) and gives the index where the walk ends: the first line
// that begins with a stop byte, or that is not whole in the buffer or longer
// than `limit`, or `end` after a last line feed. A line costs a few bit
// operations and no call, so the scan of a document of short lines runs at
// the speed of one pass over its bytes.
static size_t SkipInBuffer(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *table) {
#if defined(__x86_64__)
  if (table->fits && limit >= STEP) {
    if (WideStepsHere()) return WalkWide(buffer, start, end, limit, table);
    return WalkNarrow(buffer, start, end, limit, table);
  }
#endif
  return FinishWalk(buffer, start, end, limit, table, LineWalk{start, 0});
}

void StreamPassLines(TextStream *stream, size_t limit, const LineStops *stops) {
  for (;;) {
    if (stream->writing || stream->at_end) return;
    if (stream->next == stream->used && !Refill(stream)) return;
    if (stream->next >= stream->stop) return;
    if (IsStop(stops, stream->buffer[stream->next])) return;
    size_t reached = SkipInBuffer(stream->buffer, stream->next, stream->stop, limit, stops);
    bool more = reached == stream->stop && reached == stream->used && reached > stream->next;
    stream->next = reached;
    // Only a walk that used up the buffer on a line feed goes on into the next.
    if (!more || stream->buffer[reached - 1] != '\n') return;
  }
}

const char *StreamPeekLines(TextStream *stream, size_t *length) {
  *length = 0;
  if (stream->writing || stream->at_end) return nullptr;
  if (stream->next == stream->used && !Refill(stream)) return nullptr;
  if (stream->next >= stream->stop) return nullptr;
  const char *from = stream->buffer + stream->next;
  const void *last = memrchr(from, '\n', stream->stop - stream->next);
  if (last == nullptr) return nullptr;
  *length = static_cast<size_t>(static_cast<const char *>(last) - from) + 1;
  return from;
}

void StreamPass(TextStream *stream, size_t count) { stream->next += count; }

int StreamPeekByte(TextStream *stream) {
  if (stream->writing || stream->at_end) return -1;
  if (stream->next == stream->used && !Refill(stream)) return -1;
  if (stream->next >= stream->stop) return -1;
  return static_cast<unsigned char>(stream->buffer[stream->next]);
}

long StreamReadAt(TextStream *stream, int64_t offset, char *bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(stream->fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long>(done);
}

int64_t StreamSize(TextStream *stream) {
  struct stat status;
  if (fstat(stream->fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<int64_t>(status.st_size);
}

bool StreamAtEnd(const TextStream *stream) { return stream->at_end; }
bool StreamFailed(const TextStream *stream) { return stream->failed; }

void StreamEndAt(TextStream *stream, int64_t offset) { stream->end_at = offset; }

int64_t StreamTell(const TextStream *stream) {
  return stream->buffer_pos + static_cast<int64_t>(stream->writing ? stream->used : stream->next);
}

int StreamSeek(TextStream *stream, int64_t offset) {
  if (stream->writing) return -1;
  stream->read_failed = false;
  if (offset < 0) {
    stream->at_end = true;
    return -1;
  }
  stream->at_end = false;
  // A seek inside the buffer costs nothing; otherwise the buffer is refilled
  // from the new place at the next read.
  if (offset >= stream->buffer_pos && offset <= stream->buffer_pos + static_cast<int64_t>(stream->used)) {
    stream->next = static_cast<size_t>(offset - stream->buffer_pos);
    return 0;
  }
  if (lseek(stream->fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    stream->at_end = true;
    Fail(stream, errno);
    stream->read_failed = true;
    return -1;
  }
  stream->buffer_pos = offset;
  stream->used = 0;
  stream->next = 0;
  stream->stop = 0;
  return 0;
}

int StreamWrite(TextStream *stream, const char *bytes, size_t count) {
  if (!stream->writing) return -1;
  for (size_t i = 0; i < count; ++i) {
    if (stream->used + 2 > STREAM_BUFFER) FlushWrites(stream);
    if (bytes[i] == '\n') stream->buffer[stream->used++] = '\r';
    stream->buffer[stream->used++] = bytes[i];
  }
  return stream->failed ? -1 : 0;
}

int StreamPuts(TextStream *stream, const char *text) {
  return StreamWrite(stream, text, std::strlen(text));
}

int StreamPrintf(TextStream *stream, const char *format, ...) {
  char small[1024];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return -1;
  if (static_cast<size_t>(length) < sizeof small) return StreamWrite(stream, small, static_cast<size_t>(length));
  char *large = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
  if (large == nullptr) {
    Fail(stream, ENOMEM);
    return -1;
  }
  va_start(args, format);
  std::vsnprintf(large, static_cast<size_t>(length) + 1, format, args);
  va_end(args);
  int result = StreamWrite(stream, large, static_cast<size_t>(length));
  std::free(large);
  return result;
}

bool FileAccessible(const char *path) { return access(path, R_OK) == 0; }
