// The topic index: topic names and the offsets of their texts in the
// document, read from an index file or found by scanning the document, and
// the lookups by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/chain.h"
#include "platform/text_stream.h"

struct IndexEntry {
  Chain link;      // next entry, or END_MARK
  int32_t offset;  // first byte after the topic's marker line
  char name[];     // zero-terminated, the rest of the block
};

IndexEntry *NewIndexEntry(int32_t offset, const char *name);
IndexEntry *AddIndexEntry(Chain *index, int32_t offset, const char *name);

// Fill the index (appended in order) and the title (at most size - 1 bytes,
// always terminated). 0 when the file was read to its end, -1 when a read
// failed: what was found up to there is in the index, but the file was not
// seen whole. End the program with status 1 when the line buffer cannot be
// had.
int ScanTopics(TextStream *document, Chain *index, char *title, size_t size);
int ReadIndexFile(TextStream *file, Chain *index, char *title, size_t size);
void WriteIndexFile(TextStream *file, Chain *index, const char *title);

// The rules of the scan for one piece of the document, `length` bytes
// without its line end, in a zero-terminated copy or where it stands: a
// "Title:" line gives its title, a "Topic:" or "@" line the name of an entry
// whose offset is the position after the piece. The texts end where the piece
// does or at a zero byte. Other readers of whole documents use the same ones.
bool TitleOf(const char *line, size_t length, const char **title, size_t *title_length);
bool IndexNameOf(const char *line, size_t length, const char **name, size_t *name_length);

// Offset of the first entry of that name, 0 when there is none.
int32_t SerchIndex(Chain *index, const char *name);
// Non-zero with the neighbour's name in `buffer` (cut to size - 1 bytes and
// terminated); 0 with the buffer untouched when there is none.
int16_t NextIndexName(Chain *index, const char *name, char *buffer, size_t size);
int16_t PreviousIndexName(Chain *index, const char *name, char *buffer, size_t size);
