// The settings store as a chain of key and value records in the order their
// lines were read; a lookup takes the first record of the key, so the first
// line of a key is the one that counts.
#include "settings/settings_store.h"

#include <cstring>

#include "base/pool.h"
#include "text/encoding.h"
#include "text/sjis.h"
#include "platform/heap.h"
#include "platform/text_stream.h"

// The store's chain, made empty the first time it is asked for: by then
// END_MARK has its value, whatever order the modules were initialised in.
static Chain *Settings() {
  static Chain settings = {END_MARK};
  return &settings;
}

// A settings line is read in pieces of at most this many bytes.
static const size_t SETTINGS_PIECE = 510;
static const uint16_t LINE_BUFFER = 512;

const Chain *SettingRecords() { return Settings(); }

static bool settings_utf8 = false;  // the file read was UTF-8
bool SettingsAreUtf8() { return settings_utf8; }

// Whether the text is well-formed UTF-8, and holds a character of more than
// one byte.
static void NoteUtf8(const char *text, bool *valid, bool *multi) {
  size_t length = std::strlen(text);
  for (size_t at = 0; at < length;) {
    TextCharacter character = CharacterAt(ENC_UTF8, text, length, at);
    if (!character.valid) *valid = false;
    if (character.bytes > 1) *multi = true;
    at += character.bytes;
  }
}

void ResetSettings() {
  InitChain(Settings());
  settings_utf8 = false;
}

static int LoadFrom(const char *path, bool own_only) {
  ResetSettings();
  if (!FileAccessible(path)) return 0;
  ReadRefusal refusal;
  TextStream *file = StreamOpenRead(path, &refusal);
  if (file == nullptr) {
    if (refusal == READ_NOT_A_FILE) return SETTINGS_NOT_A_FILE;
    if (refusal == READ_FOREIGN_LINK) return SETTINGS_FOREIGN_LINK;
    return -1;
  }
  StreamWriters writers = own_only ? StreamWritersOf(file) : WRITERS_OWN;
  if (writers != WRITERS_OWN) {
    StreamClose(file);
    return writers == WRITERS_OTHER_OWNER ? SETTINGS_OTHER_OWNER : SETTINGS_SHARED;
  }
  ScratchPool *pool = NewPool();
  char *line = PoolAlloc(pool, LINE_BUFFER);
  int result = 1;
  if (line == nullptr) {
    // Without a line buffer the file cannot be read: it is there, unread,
    // and the defaults stay in force as for a file that cannot be opened.
    result = -1;
  } else {
    LineRead got;
    bool first = true, valid = true, multi = false, marked = false;
    while ((got = StreamNextLine(file, line, SETTINGS_PIECE, false)).status == READ_OK) {
      char *text = line;
      if (first && Utf8BomBytes(text, std::strlen(text)) != 0) {
        text += UTF8_BOM_BYTES;
        marked = true;
      }
      first = false;
      NoteUtf8(text, &valid, &multi);
      ParseSettingsLine(text);
    }
    settings_utf8 = marked || (valid && multi);
    if (got.status == READ_ERROR) {
      // Half a settings file could bind keys and colours its author never
      // meant together: the defaults hold, as for a file that cannot be read.
      FreeSettings();
      result = -1;
    }
  }
  StreamClose(file);
  FreePool(pool);
  return result;
}

int LoadSettingsFile(const char *path) { return LoadFrom(path, false); }

int LoadOwnSettingsFile(const char *path) { return LoadFrom(path, true); }

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void ParseSettingsLine(char *line) {
  char *end = std::strchr(line, '\n');
  if (end != nullptr) *end = '\0';
  char *comment = std::strchr(line, '#');
  if (comment != nullptr) *comment = '\0';
  char *equals = std::strchr(line, '=');
  if (equals == nullptr) return;
  *equals = '\0';
  char *value = equals + 1;
  char *key = line;
  while (IsBlank(*key)) ++key;
  if (*key == '\0') return;
  char *key_end = key;
  while (*key_end != '\0' && !IsBlank(*key_end)) ++key_end;
  *key_end = '\0';
  AddSetting(key, value);
}

static char *HeapCopy(const char *text) {
  size_t size = std::strlen(text) + 1;
  char *copy = static_cast<char *>(HeapAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

Setting *AddSetting(const char *key, const char *value) {
  auto *record = static_cast<Setting *>(HeapAlloc(sizeof(Setting)));
  if (record == nullptr) return nullptr;
  record->key = HeapCopy(key);
  record->value = record->key != nullptr ? HeapCopy(value) : nullptr;
  if (record->value == nullptr) {
    HeapFree(record->key);
    HeapFree(record);
    return nullptr;
  }
  record->link.link = END_MARK;
  Append(Settings(), LinkOf(record));
  return record;
}

Setting *FindSetting(const char *key) {
  for (Chain *at = Settings()->link; at != END_MARK; at = at->link) {
    Setting *record = RecordOf<Setting>(at);
    if (NamesEqual(record->key, key)) return record;  // only a to z fold
  }
  return nullptr;
}

char *GetSetting(const char *key, char *buffer, uint16_t size) {
  Setting *record = FindSetting(key);
  if (record == nullptr) return nullptr;
  if (size == 0) return buffer;  // no room even for the terminator
  size_t length = std::strlen(record->value);
  if (length > static_cast<size_t>(size - 1)) length = size - 1u;
  std::memcpy(buffer, record->value, length);
  std::memset(buffer + length, 0, size - length);
  return buffer;
}

void ReplaceSettingValue(Setting *record, const char *value) {
  char *copy = HeapCopy(value);
  if (copy == nullptr) return;
  HeapFree(record->value);
  record->value = copy;
}

void FreeSettings() {
  for (Chain *at = PopFront(Settings()); at != END_MARK; at = PopFront(Settings())) {
    Setting *record = RecordOf<Setting>(at);
    HeapFree(record->key);
    HeapFree(record->value);
    HeapFree(record);
  }
}
