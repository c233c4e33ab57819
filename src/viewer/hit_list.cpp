// Each hit keeps the text around it, so that the list draws and filters
// without loading a topic again; the walk that finds the hits is the one
// the count makes (document/match_walk.h), taken a topic at a time between
// keys.
#include "viewer/hit_list.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "platform/heap.h"
#include "platform/terminal.h"
#include "text/sjis.h"
#include "viewer/keyboard.h"
#include "viewer/kept_histories.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/status_lines.h"
#include "viewer/window.h"

static const int16_t KEY_ENTER = 0x0D, KEY_ESC = 0x1B;

// The text kept around a match: this many bytes before it at most (to a
// character's start), and after it as many as a wide row shows.
static const long TEXT_BEFORE = 40;
static const long TEXT_AFTER = 160;

static bool Grow(void **block, size_t unit, long *room, long need) {
  if (need <= *room) return true;
  long larger = *room == 0 ? 256 : *room * 2;
  while (larger < need) larger *= 2;
  void *grown = HeapAlloc(unit * static_cast<size_t>(larger));
  if (grown == nullptr) return false;
  if (*block != nullptr) std::memcpy(grown, *block, unit * static_cast<size_t>(*room));
  HeapFree(*block);
  *block = grown;
  *room = larger;
  return true;
}

static const char *HitText(const HitList *list, const Hit *hit) { return list->texts + hit->text; }

static bool Passes(const HitList *list, const Hit *hit) {
  if (list->filter.length == 0) return true;
  return NameContains(list->entries[hit->entry]->name, list->filter.text) ||
         NameContains(HitText(list, hit), list->filter.text);
}

static void Show(HitList *list, long index) {
  void *block = list->shown;
  if (!Grow(&block, sizeof(long), &list->shown_room, list->shown_count + 1)) {
    list->no_memory = true;
    return;
  }
  list->shown = static_cast<long *>(block);
  list->shown[list->shown_count++] = index;
  if (list->selected < 0) list->selected = 0;
}

struct Collect {
  HitList *list;
  long entry;
};

static void TakeHit(void *context, LineIndex line, const char *text, long column, long length) {
  auto *collect = static_cast<Collect *>(context);
  HitList *list = collect->list;
  ++list->total;
  if (list->count >= HITS_KEPT || list->no_memory) return;
  // From a character's start a little before the match, as the window
  // would cut the line there.
  long from = 0;
  for (long at = 0; at < column; at += static_cast<long>(CharacterBytes(text + at)))
    if (column - at <= TEXT_BEFORE) {
      from = at;
      break;
    }
  long size = static_cast<long>(std::strlen(text));
  long to = column + length + TEXT_AFTER < size ? column + length + TEXT_AFTER : size;
  while (to < size && to > column && ByteClassAt(text, to) == BYTE_TRAIL) --to;
  void *hits = list->hits;
  long texts_room = static_cast<long>(list->texts_room);
  void *texts = list->texts;
  if (!Grow(&hits, sizeof(Hit), &list->room, list->count + 1) ||
      !Grow(&texts, 1, &texts_room, static_cast<long>(list->used) + (to - from) + 1)) {
    list->hits = static_cast<Hit *>(hits);
    list->texts = static_cast<char *>(texts);
    list->texts_room = static_cast<size_t>(texts_room);
    list->no_memory = true;
    return;
  }
  list->hits = static_cast<Hit *>(hits);
  list->texts = static_cast<char *>(texts);
  list->texts_room = static_cast<size_t>(texts_room);
  Hit *hit = &list->hits[list->count];
  *hit = Hit{collect->entry, line, column, length, list->used, static_cast<uint16_t>(column - from)};
  std::memcpy(list->texts + list->used, text + from, static_cast<size_t>(to - from));
  list->used += static_cast<size_t>(to - from);
  list->texts[list->used++] = '\0';
  ++list->count;
  if (Passes(list, hit)) Show(list, list->count - 1);
}

static bool StartWalk(HitList *list, Document *document) {
  if (!StartMatchWalk(&list->walk, document, list->search)) return false;
  list->entries = list->walk.entries;
  list->walk_open = list->walking = true;
  return true;
}

// The walk ended; its entries stay the list's, for the rows.
static void EndWalk(HitList *list) {
  if (!list->walk_open) return;
  if (list->topic != nullptr) PutBackTopic(&list->walk, list->topic);
  list->topic = nullptr;
  list->walk.entries = nullptr;
  EndMatchWalk(&list->walk);
  list->walk_open = list->walking = false;
}

bool OpenHitList(HitList *list, Document *document, const SearchText *search) {
  *list = HitList{};
  list->search = search;
  list->selected = -1;
  StartInput(&list->filter);
  return StartWalk(list, document);
}

void CloseHitList(HitList *list) {
  EndWalk(list);
  HeapFree(list->entries);
  list->entries = nullptr;
  HeapFree(list->hits);
  HeapFree(list->texts);
  HeapFree(list->shown);
  list->hits = nullptr;
  list->texts = nullptr;
  list->shown = nullptr;
}

// Lines walked at one step: a long topic's first hits show before the rest
// of it is looked through, and a key waits no longer than a step.
static const LineIndex STEP_LINES = 256;

bool StepHitList(HitList *list) {
  if (!list->walking) return false;
  if (list->topic != nullptr) {
    Collect collect{list, list->topic_entry};
    LineIndex from = list->next_line;
    // A topic built Line by Line has no array to begin a stretch in: it goes whole.
    bool whole = list->topic->line_array == nullptr;
    LineIndex to = whole ? INT32_MAX : from + STEP_LINES - 1;
    long found = VisitTopicMatches(&list->walk.raw, list->search, list->topic, from, to, 0, TakeHit, &collect);
    if (found < 0) list->no_memory = true;
    list->next_line = from + STEP_LINES;
    if (found < 0 || whole || list->next_line >= list->topic->line_count) {
      PutBackTopic(&list->walk, list->topic);
      list->topic = nullptr;
    }
    return true;
  }
  long entry;
  Topic *topic = NextWalkTopic(&list->walk, &entry);
  if (topic == nullptr) {
    // An index that no longer matches the document: the walk begins again
    // on a scan of it, once, with nothing found kept.
    Document *document = list->walk.document;
    bool again = list->walk.stale && !list->rescanned && RescanIndex(document) == READ_OK;
    EndWalk(list);
    if (!again) return false;
    list->rescanned = true;
    HeapFree(list->entries);
    list->entries = nullptr;
    list->count = list->shown_count = list->total = 0;
    list->used = 0;
    list->selected = -1;
    list->top = 0;
    return StartWalk(list, document);
  }
  if (list->walk.missed) list->no_memory = true;
  list->topic = topic;
  list->topic_entry = entry;
  list->next_line = 0;
  return StepHitList(list);
}

static void Refilter(HitList *list, bool narrowing) {
  long kept = list->selected >= 0 ? list->shown[list->selected] : -1;
  long count = 0, selected = -1;
  if (narrowing) {
    for (long i = 0; i < list->shown_count; ++i) {
      long index = list->shown[i];
      if (!Passes(list, &list->hits[index])) continue;
      if (index == kept) selected = count;
      list->shown[count++] = index;
    }
    list->shown_count = count;
  } else {
    list->shown_count = 0;
    for (long index = 0; index < list->count; ++index) {
      if (!Passes(list, &list->hits[index])) continue;
      if (index == kept) selected = list->shown_count;
      Show(list, index);
    }
    count = list->shown_count;
  }
  list->selected = selected >= 0 ? selected : (count > 0 ? 0 : -1);
  list->top = 0;
}

static void MoveSelection(HitList *list, long by, int rows) {
  if (list->shown_count == 0) return;
  long selected = list->selected + by;
  if (selected < 0) selected = 0;
  if (selected >= list->shown_count) selected = list->shown_count - 1;
  list->selected = selected;
  if (selected < list->top) list->top = selected;
  if (selected >= list->top + rows) list->top = selected - rows + 1;
}

HitListResult HitListKey(HitList *list, int16_t key, int rows) {
  if (key == KEY_INPUT_END || key == KEY_ESC) return HITS_CANCELLED;
  if (key == KEY_ENTER) return list->selected >= 0 ? HITS_CHOSEN : HITS_GOING;
  FilterEdit edit = EditListFilter(&list->filter, key);
  if (edit == FILTER_KEPT) return HITS_GOING;
  if (edit != FILTER_NOT_ITS) {
    Refilter(list, edit == FILTER_NARROWER);
    MoveSelection(list, 0, rows);
    return HITS_GOING;
  }
  long step;
  if (ListStep(key, rows, list->shown_count, &step)) MoveSelection(list, step, rows);
  return HITS_GOING;
}

const Hit *SelectedHit(const HitList *list) {
  return list->selected < 0 ? nullptr : &list->hits[list->shown[list->selected]];
}

void HitRowText(const HitList *list, long index, char *row, size_t size, long *hit_at) {
  const Hit *hit = &list->hits[index];
  int prefix = std::snprintf(row, size, "%s:%ld: ", list->entries[hit->entry]->name,
                             static_cast<long>(hit->line) + 1);
  if (prefix < 0) prefix = 0;
  size_t used = static_cast<size_t>(prefix) < size ? static_cast<size_t>(prefix) : size - 1;
  *hit_at = static_cast<long>(used) + hit->hit_at;
  CopyBounded(row + used, size - used, HitText(list, hit));
}

static void DrawStatus(const HitList *list) {
  char status[INPUT_SIZE + 192];
  if (list->no_memory)
    std::snprintf(status, sizeof status, "%s", InDocumentEncoding(MSG_HITS_NO_MEMORY));
  else if (list->walking)
    std::snprintf(status, sizeof status, InDocumentEncoding(MSG_HITS_STATUS_COUNTING), list->filter.text, list->shown_count, list->total);
  else if (list->count < list->total)
    std::snprintf(status, sizeof status, InDocumentEncoding(MSG_HITS_STATUS_CUT), list->filter.text, list->shown_count, list->total,
                  list->count);
  else
    std::snprintf(status, sizeof status, InDocumentEncoding(MSG_HITS_STATUS), list->filter.text, list->shown_count, list->total);
  DrawTextRow(SystemLineRow(), status, SystemLineColor());
}

void DrawHitList(const HitList *list) {
  char row_text[INPUT_SIZE + 512];
  std::snprintf(row_text, sizeof row_text, InDocumentEncoding(MSG_HITS_TITLE), list->search->text);
  DrawTextRow(TITLE_LINE_ROW, row_text, TitleLineColor());
  int16_t rows = WindowHeight();
  long columns = ScreenColumns();
  for (int16_t row = 0; row < rows; ++row) {
    long at = list->top + row;
    auto screen_row = static_cast<int16_t>(WINDOW_TOP_ROW + row);
    if (at >= list->shown_count) {
      EraseToEnd(screen_row, 0, TextColor());
      continue;
    }
    long hit_at;
    long index = list->shown[at];
    HitRowText(list, index, row_text, sizeof row_text, &hit_at);
    uint8_t look = at == list->selected ? HighLightColor() : TextColor();
    DrawTextRow(screen_row, row_text, look);
    // The match underlined where it shows, cut to the whole characters the
    // row holds.
    long length = static_cast<long>(std::strlen(row_text));
    long end = hit_at + list->hits[index].length;
    if (end > length) end = length;
    long fits = static_cast<long>(TextBytesInColumns(row_text, static_cast<size_t>(columns)));
    if (end > fits) end = fits;
    if (DocumentEncoding() == ENC_SJIS && end < length && end > hit_at && ByteClassAt(row_text, end - 1) == BYTE_LEAD)
      --end;
    if (hit_at < end)
      WriteStyledRun(screen_row, static_cast<int16_t>(TextColumns(row_text, static_cast<size_t>(hit_at))),
                     row_text + hit_at, static_cast<size_t>(end - hit_at), look, STYLE_UNDERLINE);
  }
  DrawStatus(list);
}

static double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// How often the list is drawn anew while the walk goes on.
static const double DRAW_EVERY = 0.1;

bool RunHitList(Document *document, const SearchText *search, Topic **topic, LineIndex *line, long *column,
                long *length) {
  HitList list;
  if (!OpenHitList(&list, document, search)) {
    HoldSystemMessage(InDocumentEncoding(MSG_SEARCH_NO_MEMORY));
    return false;
  }
  int rows = WindowHeight();
  // The first screen as soon as it can be filled.
  while (list.count < rows && StepHitList(&list)) {
  }
  if (list.total == 0 && !list.walking) {
    HoldSystemMessageWith(InDocumentEncoding(MSG_SEARCH_NOT_FOUND), search->text);
    CloseHitList(&list);
    return false;
  }
  bool chosen = false;
  DrawHitList(&list);
  double drawn = Seconds();
  for (;;) {
    if (list.walking && !KeyWaiting()) {
      bool more = StepHitList(&list);
      if (!more || Seconds() - drawn >= DRAW_EVERY) {
        DrawHitList(&list);
        drawn = Seconds();
      }
      continue;
    }
    int16_t key = ReadLineKey();
    if (key == KEY_REDRAW) {
      DrawHitList(&list);
      continue;
    }
    if (key == KEY_RESIZE) {
      TermTakeWindowSize();
      ClearScreen();
      rows = WindowHeight();
      MoveSelection(&list, 0, rows);
      DrawHitList(&list);
      continue;
    }
    HitListResult result = HitListKey(&list, key, rows);
    if (result == HITS_CANCELLED) break;
    if (result == HITS_CHOSEN) {
      KeepInHistory(FILTER_HISTORY, list.filter.text);
      const Hit *hit = SelectedHit(&list);
      IndexEntry *entry = list.entries[hit->entry];
      *topic = FindTopicAt(document, entry->offset, entry->name);
      *line = hit->line;
      *column = hit->column;
      *length = hit->length;
      chosen = *topic != nullptr && document->lookup == READ_OK;
      break;
    }
    DrawHitList(&list);
  }
  CloseHitList(&list);
  return chosen;
}
