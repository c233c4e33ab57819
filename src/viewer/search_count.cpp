// The count keeps, for every index entry, how many matches come before its
// topic, so that a match's number is that and the matches before it in its
// own topic. It belongs to one text, one document and one index: a scan
// that replaces the index, or a new document, makes it stale.
#include "viewer/search_count.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "document/match_walk.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "text/sjis.h"
#include "viewer/look.h"
#include "viewer/status_lines.h"

namespace {

struct CountTable {
  Document *document;      // null: nothing counted
  Chain *index_first;      // the index's first link when counted
  char text[SEARCH_TEXT_SIZE];
  IndexEntry **entries;    // the index in order (heap)
  long count;              // entries
  long *before;            // matches before entry i; before[count] is the total (heap)
};
CountTable table = {};

struct Asked {
  bool pending;
  Document *document;
  const SearchText *text;
  Topic *topic;
  LineIndex line;
  long column;
  const char *note;
};
Asked asked = {};

void DropTable() {
  HeapFree(table.entries);
  HeapFree(table.before);
  table = CountTable{};
}

bool TableHolds(Document *document, const SearchText *text) {
  return table.document == document && table.index_first == DocumentIndex(document)->link &&
         std::strcmp(table.text, text->text) == 0;
}

// One walk over the document; false when memory ran out, or when the index
// turned out not to match the document (`stale`).
bool CountOnce(Document *document, const SearchText *text, bool *stale) {
  MatchWalk walk;
  if (!StartMatchWalk(&walk, document, text)) return false;
  auto *before = static_cast<long *>(HeapAlloc(sizeof(long) * static_cast<size_t>(walk.count + 1)));
  if (before == nullptr) {
    EndMatchWalk(&walk);
    return false;
  }
  for (long i = 0; i <= walk.count; ++i) before[i] = 0;
  bool failed = false;
  for (long entry; NextWalkEntry(&walk, &entry);) {
    long found = CountEntryMatches(&walk, entry);
    if (found < 0) {
      failed = true;
      break;
    }
    before[entry + 1] += found;
  }
  *stale = walk.stale;
  // A topic passed over would give a count that is not the document's.
  if (failed || walk.stale || walk.missed) {
    HeapFree(before);
    EndMatchWalk(&walk);
    return false;
  }
  for (long i = 1; i <= walk.count; ++i) before[i] += before[i - 1];
  DropTable();
  table.document = document;
  table.index_first = DocumentIndex(document)->link;
  CopyBounded(table.text, sizeof table.text, text->text);
  table.entries = walk.entries;
  table.count = walk.count;
  table.before = before;
  walk.entries = nullptr;  // the table keeps them
  EndMatchWalk(&walk);
  return true;
}

bool MakeTable(Document *document, const SearchText *text) {
  if (TableHolds(document, text)) return true;
  bool stale = false;
  if (CountOnce(document, text, &stale)) return true;
  // An index that no longer matches is replaced by a scan, as the search
  // replaces it, and the count is made on the new one.
  return stale && RescanIndex(document) == READ_OK && CountOnce(document, text, &stale);
}

}  // namespace

long CountDocumentMatches(Document *document, const SearchText *text) {
  return MakeTable(document, text) ? table.before[table.count] : -1;
}

long MatchNumber(Document *document, const SearchText *text, Topic *topic, LineIndex line, long column) {
  if (!MakeTable(document, text)) return 0;
  for (long i = 0; i < table.count; ++i) {
    IndexEntry *entry = table.entries[i];
    if (entry->offset != topic->offset || !NamesEqual(entry->name, topic->name)) continue;
    long earlier = VisitTopicMatches(nullptr, text, topic, 0, line, column, nullptr, nullptr);
    return earlier < 0 ? 0 : table.before[i] + earlier + 1;
  }
  return 0;
}

void AskSearchCount(Document *document, const SearchText *text, Topic *topic, LineIndex line, long column,
                    const char *note) {
  asked = Asked{true, document, text, topic, line, column, note};
}

void ShowSearchCount(Topic *topic) {
  if (!asked.pending) return;
  asked.pending = false;
  if (asked.topic != topic) return;  // the match's topic never came on view
  if (!TableHolds(asked.document, asked.text)) {
    // The match is on the screen while the rest of the document is counted.
    HoldSystemMessageWith(InDocumentEncoding(MSG_SEARCH_COUNTING), asked.text->text);
    DrawSystemLine(nullptr);
    OutFlush();
  }
  long total = CountDocumentMatches(asked.document, asked.text);
  char message[STATUS_TEXT_SIZE];
  if (total < 0) {
    std::snprintf(message, sizeof message, "%s", InDocumentEncoding(MSG_SEARCH_COUNT_NO_MEMORY));
  } else {
    long number = MatchNumber(asked.document, asked.text, topic, asked.line, asked.column);
    char figures[48];
    if (number > 0) std::snprintf(figures, sizeof figures, "%ld/%ld", number, total);
    else std::snprintf(figures, sizeof figures, "?/%ld", total);
    std::snprintf(message, sizeof message, MSG_SEARCH_COUNT, figures, asked.text->text);
    if (asked.note != nullptr) {
      size_t length = std::strlen(message);
      std::snprintf(message + length, sizeof message - length, "  %s", asked.note);
    }
  }
  ReleaseSystemMessage();
  HoldSystemMessage(message);
  DrawSystemLine(nullptr);
}

void ForgetSearchCount() {
  DropTable();
  asked.pending = false;
}
