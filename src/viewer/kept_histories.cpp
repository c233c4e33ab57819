// The file is read once, at the first ask, and only the texts of this run
// go back, on top of what was read: a run that never typed anything writes
// nothing.
#include "viewer/kept_histories.h"

#include <cstring>

#include "settings/history_file.h"
#include "settings/settings_store.h"
#include "text/sjis.h"

namespace {

const char *const NAMES[HISTORY_KINDS] = {"search", "goto", "filter"};

InputHistory histories[HISTORY_KINDS];
bool loaded = false;
bool changed = false;
bool may_write = false;  // the file and its directory were the user's (or not there)

bool SavingAsked() {
  char value[16];
  return GetSetting("SaveHistory", value, sizeof value) == nullptr || ParseNumber(value, 0) != 0;
}

void TakeText(void *, const char *name, const char *text) {
  for (int kind = 0; kind < HISTORY_KINDS; ++kind) {
    if (std::strcmp(name, NAMES[kind]) != 0) continue;
    // Cut on a character's edge to what the input line holds.
    char cut[INPUT_SIZE];
    size_t length = 0;
    for (size_t i = 0; text[i] != '\0';) {
      size_t step = CharacterBytes(text + i);
      if (i + step > INPUT_SIZE - 1) break;
      i += step;
      length = i;
    }
    std::memcpy(cut, text, length);
    cut[length] = '\0';
    AddToHistory(&histories[kind], cut);
  }
}

void LoadHistories() {
  if (loaded) return;
  loaded = true;
  if (!SavingAsked()) return;
  bool broken = false;
  StateRead read = LoadHistoryFile(TakeText, nullptr, &broken);
  may_write = read == STATE_READ || read == STATE_ABSENT;
}

}  // namespace

InputHistory *KeptHistory(HistoryKind kind) {
  LoadHistories();
  return &histories[kind];
}

void KeepInHistory(HistoryKind kind, const char *text) {
  InputHistory *history = KeptHistory(kind);
  if (text[0] == '\0') return;
  if (history->count > 0 && std::strcmp(history->texts[history->count - 1], text) == 0) return;
  AddToHistory(history, text);
  changed = true;
}

int SaveKeptHistories() {
  if (!loaded || !changed || !may_write) return 0;
  HistoryFileBytes file;
  StartHistoryFile(&file);
  for (int kind = 0; kind < HISTORY_KINDS; ++kind)
    for (int i = 0; i < histories[kind].count; ++i) AddHistoryText(&file, NAMES[kind], histories[kind].texts[i]);
  int result = SaveHistoryFile(&file);
  FreeHistoryFile(&file);
  if (result == 0) changed = false;
  return result;
}

void ResetKeptHistories() {
  for (InputHistory &history : histories) history.count = 0;
  loaded = changed = may_write = false;
}

static const int16_t KEY_BACKSPACE = 0x08, KEY_CTRL_P = 0x10, KEY_CTRL_N = 0x0E;

FilterEdit EditListFilter(InputLine *filter, int16_t key) {
  if (key == KEY_BACKSPACE || key == KEY_CTRL_P || key == KEY_CTRL_N) {
    if (key == KEY_BACKSPACE && filter->length == 0) return FILTER_KEPT;
    InputKey(filter, key == KEY_BACKSPACE ? nullptr : KeptHistory(FILTER_HISTORY), key);
    return FILTER_WIDER;
  }
  if ((key >= 0x20 && key < 0x7F) || (key >= 0x80 && key <= 0xFF)) {
    size_t before = filter->length;
    InputKey(filter, nullptr, key);
    return filter->length != before ? FILTER_NARROWER : FILTER_KEPT;
  }
  return FILTER_NOT_ITS;
}
