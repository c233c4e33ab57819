#include "editing/kept_edits.h"

#include <cstring>

#include "platform/heap.h"

static KeptEdit *kept_edits = nullptr;

static char *CopyText(const char *text) {
  size_t size = std::strlen(text) + 1;
  char *copy = static_cast<char *>(HeapAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

static void FreeRecord(KeptEdit *record) {
  HeapFree(record->topic_name);
  HeapFree(record->work_name);
  FreeEditedText(&record->topic);
  HeapFree(record);
}

// Two topics of one name are told apart by their text: an edit that begins
// from the same text may take up the same work, whatever place the topic
// has now (an edit of a topic before it moves it).
static bool SameTopic(const KeptEdit *record, const char *topic_name, const EditedText *topic) {
  return std::strcmp(record->topic_name, topic_name) == 0 && record->topic.length == topic->length &&
         (topic->length == 0 || std::memcmp(record->topic.bytes, topic->bytes, topic->length) == 0);
}

// The link that points at the record of the topic and text, or at the end.
static KeptEdit **Find(const char *topic_name, const EditedText *topic) {
  KeptEdit **at = &kept_edits;
  while (*at != nullptr && !SameTopic(*at, topic_name, topic)) at = &(*at)->next;
  return at;
}

static void Unlink(KeptEdit **at) {
  KeptEdit *record = *at;
  *at = record->next;
  FreeRecord(record);
}

void ForgetKeptEdit(const char *topic_name, const EditedText *topic) {
  KeptEdit **at = Find(topic_name, topic);
  if (*at != nullptr) Unlink(at);
}

void KeepEdit(const char *topic_name, const EditFiles *files, EditedText *topic) {
  ForgetKeptEdit(topic_name, topic);
  KeptEdit *record = static_cast<KeptEdit *>(HeapAlloc(sizeof(KeptEdit)));
  if (record != nullptr) {
    record->topic_name = CopyText(topic_name);
    record->work_name = CopyText(files->work_name);
    record->utf8 = files->utf8;
    record->topic = *topic;
    topic->bytes = nullptr;
    topic->length = 0;
  }
  if (record == nullptr || record->topic_name == nullptr || record->work_name == nullptr ||
      FileStatus(files->work_name, &record->work_stamp) != 0) {
    if (record != nullptr) FreeRecord(record);
    FreeEditedText(topic);
    return;
  }
  record->next = kept_edits;
  kept_edits = record;
}

bool TopicHasKeptEdit(const char *topic_name) {
  for (const KeptEdit *record = kept_edits; record != nullptr; record = record->next)
    if (std::strcmp(record->topic_name, topic_name) == 0) return true;
  return false;
}

const KeptEdit *FindKeptEdit(const char *topic_name, const EditedText *topic) {
  KeptEdit **at = Find(topic_name, topic);
  if (*at == nullptr) return nullptr;
  // A file the user changed since, or took away, is no longer the work that
  // was refused: what it holds now was never shown to be mendable.
  FileStamp now;
  if (FileStatus((*at)->work_name, &now) != 0 || !SameStamp(&now, &(*at)->work_stamp)) {
    Unlink(at);
    return nullptr;
  }
  return *at;
}

void ForgetKeptEdits() {
  while (kept_edits != nullptr) Unlink(&kept_edits);
}
