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
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "text/block_scan.h"

static const size_t STREAM_BUFFER = 65536;
// The first read from a place reads this much, and each read after it twice
// as much as the one before, up to the buffer: a look at a line or two (an
// index file's head, a topic's marker line, the first screen's) copies and
// touches a page or two of the buffer, not sixteen, and a long reading comes
// to whole buffers after four reads.
static const size_t FIRST_READ = 4096;

struct TextStream {
  int fd;               // the host's descriptor
  bool writing;         // opened with "w" or "a"
  bool bare_feeds;      // write: a line feed goes out alone, not as CR LF
  bool at_end;          // a read met the end, a 0x1A byte or an error
  bool failed;          // a read or write failed
  bool read_failed;     // the last read of the file failed; a seek clears it
  int error;            // errno of the first failure
  int64_t buffer_pos;   // file offset of buffer[0]
  size_t used;          // bytes held in buffer (read: filled; write: pending)
  size_t next;          // read: index of the next byte to deliver
  size_t stop;          // read: index of the first 0x1A in buffer, or used
  int64_t end_at;       // read: the file ends here for this stream (StreamEndAt)
  int64_t text_start;   // read: where a seek to the start lands (StreamTextStartsAt)
  size_t read_size;     // read: the bytes the next refill asks for
  bool write_behind;    // write: the disk is set to work on what was written
                        // while more is written (a file made to be synced)
  int64_t behind_from;  // write: the first byte not yet handed to the disk
  char buffer[STREAM_BUFFER];
};

// Retries a read or write that a signal interrupted.
static ssize_t RobustRead(int fd, char *bytes, size_t count) {
  ssize_t got;
  do got = read(fd, bytes, count);
  while (got < 0 && (errno == EINTR || (errno == EAGAIN && FileWaitOnReads(fd))));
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
  stream->bare_feeds = false;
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
  stream->text_start = 0;
  stream->read_size = FIRST_READ;
  stream->write_behind = false;
  stream->behind_from = stream->buffer_pos;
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
  } else {
    stream->write_behind = true;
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

// A file made to be synced hands each few megabytes to the disk as soon as
// they are written, so that the disk works while the rest is put together
// and the sync at the end waits for the last stretch alone: an index file of
// tens of megabytes is on the disk in half the time. Only the start of the
// writing is asked for; the sync still makes it durable.
static const int64_t WRITE_BEHIND_STRETCH = 4 << 20;

static void WriteBehind(TextStream *stream) {
#ifdef SYNC_FILE_RANGE_WRITE
  int64_t written = stream->buffer_pos - stream->behind_from;
  if (!stream->write_behind || written < WRITE_BEHIND_STRETCH) return;
  // A host that cannot do it loses nothing but the head start.
  if (sync_file_range(stream->fd, stream->behind_from, written, SYNC_FILE_RANGE_WRITE) != 0) stream->write_behind = false;
  stream->behind_from = stream->buffer_pos;
#else
  (void)stream;
#endif
}

static bool FlushWrites(TextStream *stream) {
  if (stream->used == 0) return !stream->failed;
  if (!stream->failed && !WriteAll(stream->fd, stream->buffer, stream->used)) Fail(stream, errno);
  stream->buffer_pos += static_cast<int64_t>(stream->used);
  stream->used = 0;
  if (!stream->failed) WriteBehind(stream);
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
  size_t want = stream->read_size;
  if (stream->read_size < STREAM_BUFFER) stream->read_size *= 2;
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
  while (stored < WholePieceBytes(limit)) {
    if (stream->next == stream->used && !Refill(stream)) {
      stream->at_end = true;
      break;
    }
    // Take a run of plain bytes at once; stop at the first byte that needs a
    // decision (CR, LF, 0x1A) or at the limit.
    const char *from = stream->buffer + stream->next;
    size_t avail = stream->used - stream->next;
    size_t room = WholePieceBytes(limit) - stored;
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
// in the buffer, hold no 0x1A and are one clean piece of a read of `limit`.
// Null otherwise.
static const char *PeekLine(TextStream *stream, size_t limit, size_t *raw_length, size_t *text_length) {
  if (stream->writing || stream->at_end) return nullptr;
  if (stream->next == stream->used && !Refill(stream)) return nullptr;
  if (stream->next >= stream->stop) return nullptr;
  const char *from = stream->buffer + stream->next;
  return CleanLineAt(from, stream->stop - stream->next, limit, raw_length, text_length) ? from : nullptr;
}

LineRead StreamNextLine(TextStream *stream, char *buffer, size_t limit, bool in_place) {
  LineRead got = {READ_END, buffer, 0, false};
  if (in_place) {
    size_t raw_length, text_length;
    const char *line = PeekLine(stream, limit, &raw_length, &text_length);
    if (line != nullptr) {
      stream->next += raw_length;
      return {READ_OK, line, text_length, true};
    }
  }
  size_t stored = CopyPiece(stream, buffer, limit);
  if (stream->read_failed) {
    got.status = READ_ERROR;
    buffer[0] = '\0';
    return got;
  }
  if (stored == 0) return got;
  got.status = READ_OK;
  got.line_end = buffer[stored - 1] == '\n';
  if (got.line_end) buffer[--stored] = '\0';
  got.length = stored;
  return got;
}

void StreamPassLines(TextStream *stream, size_t limit, const LineStops *stops) {
  for (;;) {
    if (stream->writing || stream->at_end) return;
    if (stream->next == stream->used && !Refill(stream)) return;
    if (stream->next >= stream->stop) return;
    if (IsStop(stops, stream->buffer[stream->next])) return;
    // A line costs a few bit operations and no call, so the scan of a
    // document of short lines runs at the speed of one pass over its bytes.
    size_t reached = PassLines(stream->buffer, stream->next, stream->stop, limit, stops);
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
    if (got < 0 && (errno == EINTR || (errno == EAGAIN && FileWaitOnReads(stream->fd)))) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long>(done);
}

bool StreamViewAt(TextStream *stream, int64_t offset, size_t length, StreamView *view) {
  static const long page = sysconf(_SC_PAGESIZE);
  if (offset < 0 || length == 0 || page <= 0) return false;
  int64_t from = offset - offset % page;
  size_t span = length + static_cast<size_t>(offset - from);
  // The pages come as the threads first touch them, each fault mapping
  // several: populating the view at once here was no faster, and it is one
  // thread's work where the faults are spread over all.
  void *mapped = mmap(nullptr, span, PROT_READ, MAP_SHARED, stream->fd, static_cast<off_t>(from));
  if (mapped == MAP_FAILED) return false;
  *view = {static_cast<const char *>(mapped) + (offset - from), offset, length, mapped, span};
  return true;
}

void StreamViewDone(const StreamView &view, int64_t offset, int64_t length) {
  static const long page = sysconf(_SC_PAGESIZE);
  auto first = reinterpret_cast<uintptr_t>(view.bytes + (offset - view.offset));
  uintptr_t last = first + static_cast<uintptr_t>(length);
  first = (first + page - 1) / page * page;
  last = last / page * page;
  if (page > 0 && last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
}

void StreamUnview(StreamView *view) {
  if (view->mapped != nullptr) munmap(view->mapped, view->span);
  *view = {nullptr, 0, 0, nullptr, 0};
}

int64_t StreamSize(TextStream *stream) {
  struct stat status;
  if (fstat(stream->fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<int64_t>(status.st_size);
}

bool StreamAtEnd(const TextStream *stream) { return stream->at_end; }
bool StreamFailed(const TextStream *stream) { return stream->failed; }

void StreamEndAt(TextStream *stream, int64_t offset) { stream->end_at = offset; }

void StreamTextStartsAt(TextStream *stream, int64_t offset) {
  stream->text_start = offset;
  StreamSeek(stream, offset);
}

int64_t StreamTell(const TextStream *stream) {
  return stream->buffer_pos + static_cast<int64_t>(stream->writing ? stream->used : stream->next);
}

int StreamSeek(TextStream *stream, int64_t offset) {
  if (stream->writing) return -1;
  if (offset == 0) offset = stream->text_start;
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
  stream->read_size = FIRST_READ;
  return 0;
}

int StreamWrite(TextStream *stream, const char *bytes, size_t count) {
  if (!stream->writing) return -1;
  // The bytes up to each line feed go in at once: an index file of 200,000
  // lines is written in a few milliseconds, not one byte at a time.
  while (count > 0) {
    if (stream->used + 2 > STREAM_BUFFER) FlushWrites(stream);
    size_t room = STREAM_BUFFER - 1 - stream->used;
    size_t span = count < room ? count : room;
    const void *feed = stream->bare_feeds ? nullptr : std::memchr(bytes, '\n', span);
    size_t run = feed == nullptr ? span : static_cast<size_t>(static_cast<const char *>(feed) - bytes);
    std::memcpy(stream->buffer + stream->used, bytes, run);
    stream->used += run;
    bytes += run;
    count -= run;
    if (feed != nullptr) {
      stream->buffer[stream->used++] = '\r';
      stream->buffer[stream->used++] = '\n';
      ++bytes;
      --count;
    }
  }
  return stream->failed ? -1 : 0;
}

void StreamWriteBareFeeds(TextStream *stream, bool bare) { stream->bare_feeds = bare; }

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
