// DOS-style text streams over the host's files. Reading drops every carriage
// return and takes a 0x1A byte as the end of the file; writing puts out each
// line feed as CR LF. Positions are byte offsets into the file as stored, so a
// position taken after a read can be sought back to exactly. Bytes are never
// converted: documents keep their Shift-JIS as stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"
#include "text/block_scan.h"

struct TextStream;

// mode "r" (read), "w" (create or replace), "a" (append, create if
// missing) or "x" (create a new file, never an existing one). Null when the
// file cannot be opened, with errno telling why. "r" opens as StreamOpenRead
// does: only a regular file, never waiting, a link only under the rule.
TextStream *StreamOpen(const char *path, const char *mode);
// A file to read, opened as FileOpenReadChecked opens it; null with the
// refusal (and errno) otherwise.
TextStream *StreamOpenRead(const char *path, ReadRefusal *refusal);
// The identity of the stream's file; 0, or -1 when the host cannot tell it.
int StreamIdentity(const TextStream *stream, FileIdentity *identity);
// A stream on a descriptor the caller opened (and checked); the stream owns
// it from here on, also when null (memory) is returned.
TextStream *StreamOnDescriptor(int fd, bool writing, bool append);
// A new file beside `path` (in its directory) for a text that is to be
// renamed over it: its name is the path, "." and six letters or digits, put
// in `name` (size bytes); the mode of the file it is to replace, or 0666
// less the umask. Null with errno when none could be made (nothing is left).
// What is written to it goes to the disk as the writing goes on, for the
// sync (StreamSync) that comes before the rename.
TextStream *StreamCreateBeside(const char *path, char *name, size_t size);
// Why StreamOpenAppend gave no stream.
enum AppendRefusal : uint8_t {
  APPEND_OPEN_FAILED,   // the host refused the open (errno tells why)
  APPEND_NOT_A_FILE,    // a directory, a FIFO, a device: nothing to append to
  APPEND_FOREIGN_LINK,  // a link neither the user's nor the directory owner's
};
// Opens a file to append to, as the export does, safely: a new file is made
// (never a link that appeared meanwhile), an existing one must be a regular
// file, the open never waits (a FIFO without a reader cannot hold the
// program), and a symbolic link is followed only under LinkMayBeFollowed.
// Null with the refusal otherwise.
TextStream *StreamOpenAppend(const char *path, AppendRefusal *refusal);
// Who may have written the open file, as a settings file is trusted or not.
enum StreamWriters : uint8_t {
  WRITERS_OWN,          // the user's own (or root's), writable by no one else
  WRITERS_OTHER_OWNER,  // another user owns it
  WRITERS_SHARED,       // its group or every user may write it
};
StreamWriters StreamWritersOf(const TextStream *stream);
// 0 when every write and the close itself succeeded, -1 otherwise (errno
// tells the first failure).
int StreamClose(TextStream *stream);
// Puts what was written on the disk (fsync). 0 done, -1 with errno.
int StreamSync(TextStream *stream);

// What a read came to. One set of results serves every reader above the
// stream, from a line up to a topic's load, an index and the author's check,
// so that a failure is passed up as it is and told apart where it is
// reported: the end and a failed read are kept apart (a reader that stopped
// at an error has not seen the whole file), and so is memory that ran out.
enum ReadResult : uint8_t {
  READ_OK,         // done; for a line read, a piece: its text and length are set
  READ_END,        // the end of the file or its 0x1A byte; nothing was read
  READ_ERROR,      // the host's read failed; the stream gives nothing more
  READ_NO_MEMORY,  // memory ran out for what was read (never from the stream itself)
};
struct LineRead {
  ReadResult status;
  const char *text;  // the piece's bytes without its line feed
  size_t length;     // how many (a 0x00 byte inside counts like any other)
  bool line_end;     // the piece ended with its line feed
};
// The next piece: the bytes up to and including a line feed, at most
// `limit` of them (carriage returns dropped do not count), given without the
// line feed; a longer line comes in pieces of `limit` bytes. With
// `in_place`, a piece whose bytes stand whole and unchanged in the stream's
// buffer (no carriage return but one before its line feed, no 0x1A) is given
// where it stands: not zero-terminated, valid until the next read on the
// stream. Otherwise it is copied into `buffer` (limit + 1 bytes) and
// zero-terminated there. A piece cut short by a read error is never given.
LineRead StreamNextLine(TextStream *stream, char *buffer, size_t limit, bool in_place);
// Passes over the lines that StreamNextLine would give in place, one after
// another, as long as each begins with none of the stops (made ready once by
// LineStopsOf, text/block_scan.h); stops before the first that does, or that
// could not be given in place. The scan of a large document spends most of
// its time here.
void StreamPassLines(TextStream *stream, size_t limit, const LineStops *stops);
// The whole lines that the buffer holds from the next byte to be read on, as
// stored (carriage returns included, pieces not cut): up to and including
// the last line feed before a 0x1A byte, filling the buffer first when it
// is used up. Null when no line feed is there. For a reader that finds the
// lines itself; valid until the next read on the stream, and nothing is
// read until StreamPass says how many of the bytes were taken.
const char *StreamPeekLines(TextStream *stream, size_t *length);
// Takes `count` bytes of those StreamPeekLines gave, as if they were read.
void StreamPass(TextStream *stream, size_t count);
// The next byte to be read, as stored (a carriage return too), without
// taking it: -1 at the end, at a 0x1A byte or when the read failed.
int StreamPeekByte(TextStream *stream);
// True once a read has met the end of the file (or 0x1A) or a read error, as
// the C library's end-of-file flag is: after the last line was read whole and
// no further read was tried, the stream is not yet at its end.
bool StreamAtEnd(const TextStream *stream);
// Byte offset of the next byte to be read, or of the end of what was written.
// 64 bits wide, so that documents past 2 GiB keep their positions.
int64_t StreamTell(const TextStream *stream);
// Reads of the stream end at a byte offset, as if the file ended there (the
// bytes from it on are never read): for readers that share a file out in
// stretches. A buffer already filled past it is not cut back, so it is set
// before the first read from where the stream is sought to.
void StreamEndAt(TextStream *stream, int64_t offset);
// Moves a reading stream to a byte offset and clears its end flag. A negative
// offset fails (-1) and leaves the stream at its end, so nothing is read.
int StreamSeek(TextStream *stream, int64_t offset);
// The stream's text begins at `offset`, past bytes that belong to no line
// (a byte-order mark): a seek to the start lands there, and the stream is
// put there now. Offsets stay those of the file.
void StreamTextStartsAt(TextStream *stream, int64_t offset);
// Writes bytes, each line feed as CR LF. 0 on success, -1 once any write has
// failed (the failure is remembered until StreamClose).
int StreamWrite(TextStream *stream, const char *bytes, size_t count);
// From now on each line feed the stream writes goes out as it is, for a
// file the user asked to have with the host's own line ends.
void StreamWriteBareFeeds(TextStream *stream, bool bare);
int StreamPuts(TextStream *stream, const char *text);
int StreamPrintf(TextStream *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Raw bytes of a reading stream's file as stored (carriage returns and 0x1A
// included), from `offset` on, without moving the stream: the count read,
// short only at the end of the file, or -1 on a read error. For reads of
// whole stretches of the file, far bigger than a line.
long StreamReadAt(TextStream *stream, int64_t offset, char *bytes, size_t count);
// A read-only view of a reading stream's file as stored, straight from the
// host's page cache: `bytes` stands for the file's byte at the offset asked
// for. A file cut short while it is viewed faults (SIGBUS) where its bytes
// are gone, so the view is read only under RunGuardedOverView
// (platform/view_guard.h).
struct StreamView {
  const char *bytes;
  int64_t offset;  // the file's offset of bytes[0]
  size_t length;
  void *mapped;  // the host's mapping, from a page boundary
  size_t span;
};
// Views `length` bytes from `offset` on, which lie inside the file; false
// (nothing to undo) when the host gives no view, and the caller reads.
bool StreamViewAt(TextStream *stream, int64_t offset, size_t length, StreamView *view);
void StreamUnview(StreamView *view);
// The view's bytes from `offset` (of the file) for `length` are looked at no
// more: the host may let go of the pages wholly inside them now, from any
// thread, where the whole view's teardown would take them all at its end in
// one. They read the same if touched again.
void StreamViewDone(const StreamView &view, int64_t offset, int64_t length);
// The size of the stream's file as stored, or -1 when it cannot be had (a
// file that is no regular file has no size that tells where it ends).
int64_t StreamSize(TextStream *stream);
// True when a write or read on the stream has failed.
bool StreamFailed(const TextStream *stream);

// The access test for reading: true when the path names something that exists
// and may be read (a directory included, as the host's access test says).
bool FileAccessible(const char *path);
