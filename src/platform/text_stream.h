// DOS-style text streams over the host's files. Reading drops every carriage
// return and takes a 0x1A byte as the end of the file; writing puts out each
// line feed as CR LF. Positions are byte offsets into the file as stored, so a
// position taken after a read can be sought back to exactly. Bytes are never
// converted: documents keep their Shift-JIS as stored.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextStream;

// mode "r" (read), "w" (create or replace) or "a" (append, create if
// missing). Null when the file cannot be opened; a directory cannot be opened
// for reading.
TextStream *StreamOpen(const char *path, const char *mode);
// 0 when every write and the close itself succeeded, -1 otherwise.
int StreamClose(TextStream *stream);

// Reads one piece: bytes up to and including a line feed, at most `limit` of
// them (carriage returns dropped do not count). The buffer gets the bytes and
// a terminating zero, so it needs limit + 1 bytes. Returns the count stored;
// 0 when nothing could be read (the end, or a read error). A byte 0x00 inside
// a line is stored like any other, so the count, not strlen, tells the length.
size_t StreamReadLine(TextStream *stream, char *buffer, size_t limit);
// A look at the next line without reading it: its bytes as stored (carriage
// returns included) through its line feed, when they lie whole in the
// stream's buffer, hold no 0x1A and are at most `limit` bytes; null otherwise
// (then read with StreamReadLine). Such a line is exactly one piece of any
// read limit >= `limit`. StreamSkip consumes the bytes a peek gave.
const char *StreamPeekLine(TextStream *stream, size_t limit, size_t *raw_length);
void StreamSkip(TextStream *stream, size_t raw_length);
// Passes over the lines that StreamPeekLine would give, one after another,
// as long as each begins with none of the bytes in `stops` (a zero-terminated
// set); stops before the first that does, or that a peek could not give.
// The scan of a large document spends most of its time here.
void StreamSkipLines(TextStream *stream, size_t limit, const char *stops);
// True once a read has met the end of the file (or 0x1A) or a read error, as
// the C library's end-of-file flag is: after the last line was read whole and
// no further read was tried, the stream is not yet at its end.
bool StreamAtEnd(const TextStream *stream);
// Byte offset of the next byte to be read, or of the end of what was written.
int32_t StreamTell(const TextStream *stream);
// Moves a reading stream to a byte offset and clears its end flag. A negative
// offset fails (-1) and leaves the stream at its end, so nothing is read.
int StreamSeek(TextStream *stream, int32_t offset);
// Writes bytes, each line feed as CR LF. 0 on success, -1 once any write has
// failed (the failure is remembered until StreamClose).
int StreamWrite(TextStream *stream, const char *bytes, size_t count);
int StreamPuts(TextStream *stream, const char *text);
int StreamPrintf(TextStream *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// True when a write or read on the stream has failed.
bool StreamFailed(const TextStream *stream);

// The access test for reading: true when the path names something that exists
// and may be read (a directory included, as the host's access test says).
bool FileAccessible(const char *path);
