// Narrowing a filter (a character typed) looks only at the names shown;
// widening it (Backspace) looks at the whole index again. At 200,000 topics
// each is one pass over short names, well within a key's time.
#include "viewer/topic_list.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "document/text_format.h"
#include "text/sjis.h"
#include "platform/heap.h"
#include "platform/terminal.h"
#include "viewer/kept_histories.h"
#include "viewer/keyboard.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/status_lines.h"
#include "viewer/window.h"

static const int16_t KEY_ENTER = 0x0D, KEY_ESC = 0x1B;

// Filters the entries again, from the whole index or (when narrowing) from
// those shown, keeping the selection on its entry when it still shows.
static void Refilter(TopicList *list, bool narrowing) {
  // Read before the loops below overwrite `shown`. With entries 2, 5, 9 shown and 5 selected, a
  // filter that leaves 5 and 9 moves the selection from 1 to 0; one that leaves 2 and 9 drops
  // entry 5, and the first row is selected instead.
  long kept_entry = list->selected >= 0 ? list->shown[list->selected] : -1;
  long count = 0;
  long selected = -1;
  if (narrowing) {
    for (long i = 0; i < list->shown_count; ++i) {
      long entry = list->shown[i];
      if (!NameContains(list->entries[entry]->name, list->filter.text)) continue;
      if (entry == kept_entry) selected = count;
      // Compacting in place works because `count` never passes `i`, so no unread element is
      // overwritten. The prefix needs no second test: whatever is shown has already passed it.
      list->shown[count++] = entry;
    }
  } else {
    for (long entry = 0; entry < list->count; ++entry) {
      const char *name = list->entries[entry]->name;
      if (!NameBeginsWith(name, list->prefix) || !NameContains(name, list->filter.text)) continue;
      if (entry == kept_entry) selected = count;
      list->shown[count++] = entry;
    }
  }
  list->shown_count = count;
  list->selected = selected >= 0 ? selected : (count > 0 ? 0 : -1);
  list->top = 0;
}

// The filter empty, every entry shown, the entry `current` selected (the
// first when it is -1).
static void StartList(TopicList *list, long current, long marked, const char *title) {
  StartInput(&list->filter);
  list->selected = -1;
  list->shown_count = 0;
  list->marked = marked;
  list->title = title;
  Refilter(list, false);
  list->base_count = list->shown_count;
  for (long i = 0; i < list->shown_count && current >= 0; ++i)
    if (list->shown[i] == current) list->selected = i;
}

bool OpenTopicList(TopicList *list, Chain *index, const char *prefix, int64_t offset, const char *name) {
  long count = 0;
  for (IndexEntry *e = FirstIndexEntry(index); e != nullptr; e = NextIndexEntry(index, e)) ++count;
  size_t room = static_cast<size_t>(count > 0 ? count : 1);
  list->entries = static_cast<IndexEntry **>(HeapAlloc(sizeof(IndexEntry *) * room));
  list->shown = static_cast<long *>(HeapAlloc(sizeof(long) * room));
  if (list->entries == nullptr || list->shown == nullptr) {
    HeapFree(list->entries);
    HeapFree(list->shown);
    return false;
  }
  list->count = 0;
  long current = -1;
  for (IndexEntry *e = FirstIndexEntry(index); e != nullptr; e = NextIndexEntry(index, e)) {
    if (current < 0 && e->offset == offset && name != nullptr && NamesEqual(e->name, name)) current = list->count;
    list->entries[list->count++] = e;
  }
  std::snprintf(list->prefix, sizeof list->prefix, "%s", prefix != nullptr ? prefix : "");
  StartList(list, current, -1, MSG_TOPIC_LIST_TITLE);
  return true;
}

bool OpenListOf(TopicList *list, IndexEntry **entries, long count, long selected, long marked, const char *title) {
  list->entries = entries;
  list->shown = static_cast<long *>(HeapAlloc(sizeof(long) * static_cast<size_t>(count > 0 ? count : 1)));
  if (list->shown == nullptr) {
    HeapFree(entries);
    return false;
  }
  list->count = count;
  list->prefix[0] = '\0';
  StartList(list, selected, marked, title);
  return true;
}

void CloseTopicList(TopicList *list) {
  HeapFree(list->entries);
  HeapFree(list->shown);
  list->entries = nullptr;
  list->shown = nullptr;
}

IndexEntry *SelectedEntry(const TopicList *list) {
  return list->selected < 0 ? nullptr : list->entries[list->shown[list->selected]];
}

// Clamps the selection to the list, then scrolls just far enough to show it: with 10 rows, top 0
// and selection 12, top becomes 3. A `by` of 0 only brings the selection back into view, as needed
// after filtering or a resize.
static void MoveSelection(TopicList *list, long by, int rows) {
  if (list->shown_count == 0) return;
  long selected = list->selected + by;
  if (selected < 0) selected = 0;
  if (selected >= list->shown_count) selected = list->shown_count - 1;
  list->selected = selected;
  if (selected < list->top) list->top = selected;
  if (selected >= list->top + rows) list->top = selected - rows + 1;
}

ListResult TopicListKey(TopicList *list, int16_t key, int rows) {
  if (key == KEY_INPUT_END || key == KEY_ESC) return LIST_CANCELLED;
  if (key == KEY_ENTER) return list->selected >= 0 ? LIST_CHOSEN : LIST_GOING;
  FilterEdit edit = EditListFilter(&list->filter, key);
  if (edit == FILTER_KEPT) return LIST_GOING;
  if (edit != FILTER_NOT_ITS) {
    Refilter(list, edit == FILTER_NARROWER);
    MoveSelection(list, 0, rows);
    return LIST_GOING;
  }
  // The cursor and page keys, and the keys bound to their commands.
  long step;
  if (ListStep(key, rows, list->shown_count, &step)) MoveSelection(list, step, rows);
  return LIST_GOING;  // every other key does nothing here
}

void DrawTopicList(const TopicList *list) {
  char row_text[INPUT_SIZE + 96];
  std::snprintf(row_text, sizeof row_text, InDocumentEncoding(list->title), list->base_count);
  DrawTextRow(TITLE_LINE_ROW, row_text, TitleLineColor());
  int16_t rows = WindowHeight();
  for (int16_t row = 0; row < rows; ++row) {
    long at = list->top + row;
    if (at >= list->shown_count) {
      EraseToEnd(static_cast<int16_t>(WINDOW_TOP_ROW + row), 0, TextColor());
      continue;
    }
    const char *name = list->entries[list->shown[at]]->name;
    uint8_t look = at == list->selected ? HighLightColor() : TextColor();
    if (list->marked < 0) {
      DrawTextRow(static_cast<int16_t>(WINDOW_TOP_ROW + row), name, look);
      continue;
    }
    char marked_row[2 * INPUT_SIZE];
    std::snprintf(marked_row, sizeof marked_row, "%s%s", list->shown[at] == list->marked ? "* " : "  ", name);
    DrawTextRow(static_cast<int16_t>(WINDOW_TOP_ROW + row), marked_row, look);
  }
  std::snprintf(row_text, sizeof row_text, InDocumentEncoding(MSG_TOPIC_LIST_FILTER), list->filter.text, list->shown_count);
  DrawTextRow(SystemLineRow(), row_text, SystemLineColor());
}

IndexEntry *RunList(TopicList *list) {
  int rows = WindowHeight();
  MoveSelection(list, 0, rows);
  // The selected row a little down the window, so that the names before it show.
  if (list->selected > rows / 2) list->top = list->selected - rows / 2;
  for (;;) {
    DrawTopicList(list);
    int16_t key = ReadLineKey();
    if (key == KEY_REDRAW) continue;
    if (key == KEY_RESIZE) {
      TermTakeWindowSize();
      ClearScreen();
      rows = WindowHeight();
      MoveSelection(list, 0, rows);
      continue;
    }
    ListResult result = TopicListKey(list, key, rows);
    if (result == LIST_CANCELLED) return nullptr;
    if (result == LIST_CHOSEN) {
      KeepInHistory(FILTER_HISTORY, list->filter.text);
      return SelectedEntry(list);
    }
  }
}

Topic *RunTopicList(Document *document, Topic *current, const char *prefix) {
  TopicList list;
  if (!OpenTopicList(&list, DocumentIndex(document), prefix, current->offset, current->name)) return current;
  IndexEntry *entry = RunList(&list);
  Topic *next = entry != nullptr ? FindTopicAt(document, entry->offset, entry->name) : current;
  CloseTopicList(&list);
  return next;
}
