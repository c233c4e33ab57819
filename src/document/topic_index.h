// The topic index: topic names and the offsets of their texts in the
// document, read from an index file or found by scanning the document, and
// the lookups by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/arena.h"
#include "base/chain.h"
#include "base/name_table.h"
#include "platform/text_stream.h"

struct IndexEntry {
  Chain link;      // next entry, or END_MARK
  int64_t offset;  // first byte after the topic's marker line
  char name[];     // zero-terminated, the rest of the block
};

IndexEntry *NewIndexEntry(int64_t offset, const char *name);
IndexEntry *AddIndexEntry(Chain *index, int64_t offset, const char *name);

// Fill the index (appended in order) and the title (at most size - 1 bytes,
// always terminated): READ_OK when the file was read to its end, READ_ERROR
// when a read failed, READ_NO_MEMORY when an entry (or the whole of a long
// line that holds one) could not be had; the index holds what was found up
// to there. Names
// come whole, however long their lines. With `entries`, the entries are
// taken from that arena and live and die with it (never FreeChain them);
// without, each is a heap block of its own. Each reader reads into `line`, a
// line buffer of LINE_BUFFER_SIZE bytes; without one it takes its own for
// the call, and gives READ_NO_MEMORY, with nothing read, when that cannot be
// had.
ReadResult ScanTopics(TextStream *document, Chain *index, char *title, size_t size, Arena *entries = nullptr,
                      char *line = nullptr);

// A scan that may stop once it has made the first entry of a name, so that
// that topic can be shown, and go on later from where it stopped: in the end
// its index and its title are those ScanTopics gives. Until it has ended,
// every walk of its index through the functions below (FirstIndexEntry,
// NextIndexEntry, the lookups, the table of names, the writing) reads the
// rest first, so no walk ever meets part of the index. It reads into its
// line buffer only while it runs, so the buffer may serve others meanwhile;
// every other reader of the stream seeks before it reads.
enum ScanStage : unsigned char { SCAN_UNSTARTED, SCAN_STOPPED, SCAN_ENDED };
struct TopicScan {
  TextStream *document = nullptr;
  Chain *index = nullptr;
  ChainBuilder chain = {nullptr};  // where the next entry goes
  Arena *entries = nullptr;        // as for ScanTopics
  char *title = nullptr;
  size_t size = 0;
  char *line = nullptr;            // null: a line buffer of its own each run
  int64_t resume_at = 0;           // where a stopped scan goes on
  ScanStage stage = SCAN_ENDED;
  ReadResult result = READ_OK;     // once ended: as ScanTopics gives it
  TopicScan *next_unended = nullptr;
};
// Sets the scan up, with nothing read yet; as ScanTopics, it empties no
// index and title of their own: it appends to them.
void StartTopicScan(TopicScan *scan, TextStream *document, Chain *index, char *title, size_t size,
                    Arena *entries = nullptr, char *line = nullptr);
// Reads on from where the scan stopped, or from the start: to the end, or
// with `stop_at` until it has made the first entry of that name (names equal
// as NamesEqual has them), which `found` then gets; it is null when the
// scan ended without one. READ_OK when it stopped so or read the whole
// document, otherwise how it ended (READ_ERROR, or READ_NO_MEMORY with no
// line buffer). A scan that has ended gives its result again.
ReadResult RunTopicScan(TopicScan *scan, const char *stop_at = nullptr, IndexEntry **found = nullptr);
inline bool TopicScanEnded(const TopicScan *scan) { return scan->stage == SCAN_ENDED; }
// A scan whose index is dropped or replaced, ended where it stands.
void DropTopicScan(TopicScan *scan);
ReadResult ReadIndexFile(TextStream *file, Chain *index, char *title, size_t size, Arena *entries = nullptr,
                         char *line = nullptr);
// The offset of the first entry of that name that ReadIndexFile would give,
// in `offset` (0 when there is none), read from the file with no entry made
// and no further than that entry's line (`lines` gets how many lines after
// the title were read). READ_OK, or what stopped the reading before:
// READ_ERROR, or READ_NO_MEMORY when a line that may hold the entry could
// not be read whole.
ReadResult FindInIndexFile(TextStream *file, const char *name, int64_t *offset, size_t *lines, char *line = nullptr);
// Test switch: how far into the index file a look-up goes on its own before
// it takes the rest in stretches at once (1 MiB unless set), the bytes of a
// stretch's reads (64 KiB; at least 4 KiB are taken) and how many
// stretches (0: four a processor thread, at most 64); `viewed`: the
// stretches look through a view of the file (the default), not reads.
void LookInStretchesFrom(int64_t bytes, size_t read, int stretches, bool viewed = true);
// Test switch: called once the stretches' view of the file is made, before
// they look through it (null: nothing), to change the file under the view.
void WhenIndexViewed(void (*call)());
// The title ReadIndexFile gives, read alone.
ReadResult ReadIndexTitle(TextStream *file, char *title, size_t size, char *line = nullptr);
// The title line and a line "offset:name" for each entry, each ending in
// CR LF, the offset right-aligned in at least eight places; the stream
// writes CR LF for a line feed afterwards. `furthest`, when given, gets the
// largest offset written (0 for none). 0 when every write succeeded, -1
// otherwise.
int WriteIndexFile(TextStream *file, Chain *index, const char *title, int64_t *furthest = nullptr);

// The rules of the scan for one piece of the document, `length` bytes
// without its line end, in a zero-terminated copy or where it stands: a
// "Title:" line gives its title, a "Topic:" or "@" line the name of an entry
// whose offset is the position after the piece. The texts end where the piece
// does or at a zero byte. Other readers of whole documents use the same ones.
bool TitleOf(const char *line, size_t length, const char **title, size_t *title_length);
bool IndexNameOf(const char *line, size_t length, const char **name, size_t *name_length);
// False for a piece that can be no marker line and no "Title:" line (most of
// a document), which such a reader can then pass by at once.
bool MayHoldIndexRole(const char *line, size_t length);
// The entries in index order: the first, or the one after `entry`; null
// past the last. Everything that walks the index goes through these.
IndexEntry *FirstIndexEntry(Chain *index);
IndexEntry *NextIndexEntry(Chain *index, IndexEntry *entry);

// Offset of the first entry of that name, 0 when there is none.
int64_t SerchIndex(Chain *index, const char *name);

// A table of the index's names, so that a lookup in a large index costs the
// same as in a small one. It gives what the walk from the head gives: the
// first entry of a name, names equal without regard to the case of a to z.
// It holds while entries are neither removed nor freed; one appended after
// it was built makes it stale (IndexNamesHold answers false).
struct IndexNames {
  IndexEntry **entries;  // every entry in order; null: no table
  NameTable names;       // each name's first entry, by its place in `entries`
  Chain *first;          // the index's first link when the table was built
  Chain *last;           // its last link then
};
// The first entry of the name, walking from the head; `walked` gets how many
// entries were passed, so the caller can tell when a table would pay.
IndexEntry *WalkToEntry(Chain *index, const char *name, size_t *walked);
// False when memory ran out (the table is left empty, and walks serve).
bool BuildIndexNames(IndexNames *table, Chain *index);
bool IndexNamesHold(const IndexNames *table, const Chain *index);
IndexEntry *LookUpIndexName(const IndexNames *table, const char *name);
void FreeIndexNames(IndexNames *table);
// The name of the entry after (or before) the first entry of that name, as
// stored in the index (valid while the index is); null when there is none.
const char *NextEntryName(Chain *index, const char *name);
const char *PreviousEntryName(Chain *index, const char *name);
// The entry after (or before) the topic whose text begins at the offset
// under that name, so that two topics of one name are passed like any
// others; the first entry of the name serves when none is at the offset.
// Null when there is no such neighbour.
IndexEntry *NextEntryAt(Chain *index, int64_t offset, const char *name);
IndexEntry *PreviousEntryAt(Chain *index, int64_t offset, const char *name);

// The offset of an index file line: decimal digits after blanks and a sign,
// read up to `end` (the line's ":"), saturating at the 64-bit limits.
int64_t ParseOffset(const char *text, const char *end);
