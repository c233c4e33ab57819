// Topic records. Each record and its texts share one heap block: the texts
// follow the record's fields, so one HeapFree releases them all.
#include "document/topic_records.h"

#include <cstring>

#include "platform/heap.h"

// Only its address is used.
static Hotspot waiting_mark;
// As the address of a real object, it differs from null, which means a Line without Hotspots, and
// from every allocated Hotspot.
Hotspot *const LINE_WAITING = &waiting_mark;

Line *CreateLine(const char *text) {
  size_t length = std::strlen(text);
  // One block holds the record, the text and its zero byte: "abc" takes sizeof(Line) + 4 bytes.
  auto *line = static_cast<Line *>(HeapAlloc(sizeof(Line) + length + 1));
  if (line == nullptr) return nullptr;
  line->link.link = END_MARK;
  line->text = reinterpret_cast<char *>(line + 1);
  line->hotspots = nullptr;
  std::memcpy(line->text, text, length + 1);
  return line;
}

Line *AddLine(Chain *lines, const char *text) {
  Line *line = CreateLine(text);
  // When the allocation fails, the chain stays as it was and the caller gets null.
  if (line != nullptr) Append(lines, LinkOf(line));
  return line;
}

Topic *NewTopic(const char *name) {
  size_t length = std::strlen(name);
  auto *topic = static_cast<Topic *>(HeapAlloc(sizeof(Topic) + length + 1));
  if (topic == nullptr) return nullptr;
  topic->link.link = END_MARK;
  InitChain(&topic->lines);
  topic->first_shown = &topic->lines;
  topic->last_shown = &topic->lines;  // set by the window before any use
  topic->top_line = 0;
  topic->left_column = 0;
  topic->top_row = 0;
  static uint32_t topics_made = 0;
  topic->serial = ++topics_made;
  InitChain(&topic->hotspots);
  topic->current_hotspot = nullptr;
  topic->line_links = nullptr;
  topic->line_count = 0;
  topic->hotspot_order = nullptr;
  topic->hotspot_count = -1;
  topic->offset = -1;
  topic->shadowed = false;
  topic->line_array = nullptr;
  topic->paused_read = nullptr;
  topic->unmade = false;
  topic->hotspots_linked = true;
  InitArena(&topic->records);
  topic->name = reinterpret_cast<char *>(topic + 1);
  std::memcpy(topic->name, name, length + 1);
  return topic;
}

Hotspot *NewHotspot(LineIndex line, int16_t column, const char *text, const char *target) {
  return NewHotspotIn(nullptr, line, column, text, target);
}

Hotspot *NewHotspotIn(Arena *arena, LineIndex line, int16_t column, const char *text, const char *target) {
  size_t text_length = std::strlen(text);
  size_t target_length = std::strlen(target);
  // Target first, then text, each with its zero byte: target "main" and text "Top" add 5 + 4
  // bytes, and the text starts 5 bytes after the target.
  size_t size = sizeof(Hotspot) + target_length + 1 + text_length + 1;
  // A Hotspot from the arena has no heap block of its own: it goes with FreeArena and must never
  // reach HeapFree or FreeChain.
  auto *hotspot = static_cast<Hotspot *>(arena != nullptr ? ArenaAlloc(arena, size) : HeapAlloc(size));
  if (hotspot == nullptr) return nullptr;
  hotspot->link.link = END_MARK;
  hotspot->line = line;
  hotspot->column = column;
  hotspot->target = reinterpret_cast<char *>(hotspot + 1);
  std::memcpy(hotspot->target, target, target_length + 1);
  hotspot->text = hotspot->target + target_length + 1;
  std::memcpy(hotspot->text, text, text_length + 1);
  return hotspot;
}

Hotspot *AddHotspot(Chain *hotspots, LineIndex line, int16_t column, const char *text, const char *target) {
  Hotspot *hotspot = NewHotspot(line, column, text, target);
  if (hotspot != nullptr) Append(hotspots, LinkOf(hotspot));
  return hotspot;
}

void FreeChain(Chain *head) {
  // Each record is unlinked before it is freed, so no link is read from a released block. The link
  // is the record's first field, so its address is also the block's.
  for (Chain *record = PopFront(head); record != END_MARK; record = PopFront(head)) HeapFree(record);
}

void FreeTopic(Topic *topic) {
  HeapFree(topic->paused_read);
  HeapFree(topic->line_links);
  HeapFree(topic->hotspot_order);
  // Only a topic built record by record owns a block per record. Otherwise the chains run through
  // the array and the arena, and freeing their links singly would pass HeapFree addresses inside
  // larger blocks.
  if (topic->line_array == nullptr && ArenaIsEmpty(&topic->records)) {
    FreeChain(&topic->lines);
    FreeChain(&topic->hotspots);
  }
  HeapFree(topic->line_array);
  FreeArena(&topic->records);
  // Last, because the steps above still read its fields; the name goes with it.
  HeapFree(topic);
}
