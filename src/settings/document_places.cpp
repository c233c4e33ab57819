#include "settings/document_places.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/heap.h"

static const char STATE_NAME[] = "state";
static const char HEADER[] = "kovex state 1";

int MarkSlot(int key) {
  if (key >= 'a' && key <= 'z') return key - 'a';
  if (key >= 'A' && key <= 'Z') return 26 + key - 'A';
  return -1;
}

static char SlotLetter(int slot) { return static_cast<char>(slot < 26 ? 'a' + slot : 'A' + slot - 26); }

void InitDocumentPlaces(DocumentPlaces *places) {
  places->last = NoPlace();
  for (Place &mark : places->marks) mark = NoPlace();
}

void FreeDocumentPlaces(DocumentPlaces *places) {
  ClearPlace(&places->last);
  for (Place &mark : places->marks) ClearPlace(&mark);
}

static bool Escaped(unsigned char byte) { return byte <= 0x20 || byte == 0x7F || byte == '%'; }

// Writes the text escaped at `out` (room for three bytes per byte of text).
static size_t PutEscaped(char *out, const char *text) {
  static const char HEX[] = "0123456789ABCDEF";
  size_t length = 0;
  for (const unsigned char *at = reinterpret_cast<const unsigned char *>(text); *at != '\0'; ++at) {
    if (!Escaped(*at)) {
      out[length++] = static_cast<char>(*at);
      continue;
    }
    out[length++] = '%';
    out[length++] = HEX[*at >> 4];
    out[length++] = HEX[*at & 0x0F];
  }
  return length;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The field's text unescaped, in place; false for a bad escape or a byte
// that should have been escaped, or an empty field.
static bool Unescape(char *field) {
  char *to = field;
  for (const char *at = field; *at != '\0'; ++at) {
    if (*at != '%') {
      if (Escaped(static_cast<unsigned char>(*at))) return false;
      *to++ = *at;
      continue;
    }
    int high = HexValue(at[1]), low = high < 0 ? -1 : HexValue(at[2]);
    if (low < 0 || (high == 0 && low == 0)) return false;  // a zero byte would end the text
    *to++ = static_cast<char>(high * 16 + low);
    at += 2;
  }
  *to = '\0';
  return to != field;
}

// The next field of the line, cut at its blank; null when there is none.
static char *NextField(char **line) {
  if (*line == nullptr || **line == '\0') return nullptr;
  char *field = *line;
  char *blank = std::strchr(field, ' ');
  if (blank != nullptr) *blank++ = '\0';
  *line = blank;
  return field;
}

static bool ParseNumberField(char **line, int64_t low, int64_t high, int64_t *value) {
  char *field = NextField(line);
  if (field == nullptr) return false;
  bool negative = *field == '-';
  const char *at = negative ? field + 1 : field;
  if (*at == '\0') return false;
  int64_t number = 0;
  for (; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9' || number > (INT64_MAX - 9) / 10) return false;
    number = number * 10 + (*at - '0');
  }
  if (negative) number = -number;
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

// The numbers and the name of a place, the rest of a "last" or "mark" line.
static bool ParsePlaceFields(char *line, Place *place) {
  int64_t offset, top, left, hotspot_line, hotspot_column;
  if (!ParseNumberField(&line, 0, INT64_MAX, &offset) || !ParseNumberField(&line, 0, INT32_MAX, &top) ||
      !ParseNumberField(&line, 0, INT16_MAX, &left) || !ParseNumberField(&line, -1, INT32_MAX, &hotspot_line) ||
      !ParseNumberField(&line, 0, INT16_MAX, &hotspot_column))
    return false;
  char *name = NextField(&line);
  if (name == nullptr || line != nullptr || !Unescape(name)) return false;
  ClearPlace(place);
  if (!SetPlaceName(place, name)) return true;  // no room: the place is missed, the file is sound
  place->offset = offset;
  place->top_line = static_cast<int32_t>(top);
  place->left_column = static_cast<int16_t>(left);
  place->hotspot_line = static_cast<int32_t>(hotspot_line);
  place->hotspot_column = static_cast<int16_t>(hotspot_column);
  return true;
}

// Calls `take` for each line after the header with the line's text (a
// writable copy, line end taken off); false when the header is wrong or a
// line is too long to be ours, or `take` says the line is broken.
// The longest line read: a document's path of any length the host takes,
// every byte escaped. A topic's name longer than NAME_KEPT is not kept.
static const size_t LINE_LIMIT = 3 * 4096 + 128;
static const size_t NAME_KEPT = 1024;

// Calls `take` for each line after the header with the line's text (a
// writable copy, line end taken off); false when the header is wrong or a
// line is too long to be ours, or `take` says the line is broken.
template <typename Take>
static bool EachLine(const char *bytes, size_t size, Take take) {
  static char line[LINE_LIMIT];
  size_t at = 0;
  bool header = true;
  while (at < size) {
    const char *end = static_cast<const char *>(std::memchr(bytes + at, '\n', size - at));
    size_t stop = end != nullptr ? static_cast<size_t>(end - bytes) : size;
    size_t length = stop - at;
    if (length >= sizeof line) return false;
    std::memcpy(line, bytes + at, length);
    if (length > 0 && line[length - 1] == '\r') --length;
    line[length] = '\0';
    at = end != nullptr ? stop + 1 : size;
    if (header) {
      if (std::strcmp(line, HEADER) != 0) return false;
      header = false;
      continue;
    }
    if (!take(line)) return false;
  }
  return !header;
}

bool ParseDocumentPlaces(const char *bytes, size_t size, const char *document, DocumentPlaces *places) {
  DocumentPlaces found;
  InitDocumentPlaces(&found);
  bool inside = false;      // the lines of the document's entry
  bool seen_entry = false;  // a "document" line came before
  bool sound = EachLine(bytes, size, [&](char *line) {
    if (line[0] == '\0') return true;
    char *rest = line;
    char *keyword = NextField(&rest);
    if (std::strcmp(keyword, "document") == 0) {
      if (rest == nullptr || std::strchr(rest, ' ') != nullptr || !Unescape(rest)) return false;
      seen_entry = true;
      inside = std::strcmp(rest, document) == 0;
      return true;
    }
    Place ignored = NoPlace();
    bool place_line = std::strcmp(keyword, "last") == 0 || std::strcmp(keyword, "mark") == 0;
    if (place_line && !seen_entry) return false;
    if (std::strcmp(keyword, "last") == 0) {
      bool good = ParsePlaceFields(rest, inside ? &found.last : &ignored);
      ClearPlace(&ignored);
      return good;
    }
    if (std::strcmp(keyword, "mark") == 0) {
      char *letter = NextField(&rest);
      int slot = letter != nullptr && letter[1] == '\0' ? MarkSlot(static_cast<unsigned char>(letter[0])) : -1;
      if (slot < 0) return false;
      bool good = ParsePlaceFields(rest, inside ? &found.marks[slot] : &ignored);
      ClearPlace(&ignored);
      return good;
    }
    return true;  // a later version's line
  });
  if (!sound) {
    FreeDocumentPlaces(&found);
    return false;
  }
  FreeDocumentPlaces(places);
  *places = found;
  return true;
}

static bool Kept(const Place *place) { return PlaceSet(place) && std::strlen(place->name) <= NAME_KEPT; }

static size_t PutPlaceLine(char *out, const char *keyword, int slot, const Place *place) {
  size_t length = static_cast<size_t>(std::sprintf(out, "%s ", keyword));
  if (slot >= 0) length += static_cast<size_t>(std::sprintf(out + length, "%c ", SlotLetter(slot)));
  length += static_cast<size_t>(std::sprintf(out + length, "%" PRId64 " %" PRId32 " %d %" PRId32 " %d ", place->offset,
                                             place->top_line, place->left_column, place->hotspot_line,
                                             place->hotspot_column));
  length += PutEscaped(out + length, place->name);
  out[length++] = '\r';
  out[length++] = '\n';
  return length;
}

char *ComposeStateFile(const char *old_bytes, size_t old_size, const char *document,
                       const DocumentPlaces *places, size_t *size) {
  // Room for the header, the entry (every text escaped to three bytes a
  // byte, each line's numbers) and the old bytes with line ends widened.
  size_t room = sizeof HEADER + 16 + 3 * std::strlen(document) + 16 + 2 * old_size + 2;
  if (Kept(&places->last)) room += 3 * std::strlen(places->last.name) + 96;
  for (const Place &mark : places->marks)
    if (Kept(&mark)) room += 3 * std::strlen(mark.name) + 96;
  char *out = static_cast<char *>(HeapAlloc(room));
  if (out == nullptr) return nullptr;
  size_t length = static_cast<size_t>(std::sprintf(out, "%s\r\n", HEADER));
  length += static_cast<size_t>(std::sprintf(out + length, "document "));
  length += PutEscaped(out + length, document);
  out[length++] = '\r';
  out[length++] = '\n';
  if (Kept(&places->last)) length += PutPlaceLine(out + length, "last", -1, &places->last);
  for (int slot = 0; slot < MARK_COUNT; ++slot)
    if (Kept(&places->marks[slot])) length += PutPlaceLine(out + length, "mark", slot, &places->marks[slot]);
  if (old_bytes != nullptr) {
    int documents = 1;
    bool keeping = false;
    EachLine(old_bytes, old_size, [&](char *line) {
      if (std::strncmp(line, "document ", 9) == 0) {
        static char name[LINE_LIMIT];
        std::snprintf(name, sizeof name, "%s", line + 9);
        keeping = Unescape(name) && std::strcmp(name, document) != 0 && documents < DOCUMENTS_KEPT;
        if (keeping) ++documents;
      }
      if (!keeping || line[0] == '\0') return true;
      size_t line_length = std::strlen(line);
      std::memcpy(out + length, line, line_length);
      length += line_length;
      out[length++] = '\r';
      out[length++] = '\n';
      return true;
    });
  }
  out[length] = '\0';
  *size = length;
  return out;
}

StateRead LoadDocumentPlaces(const char *document, DocumentPlaces *places, bool *broken) {
  *broken = false;
  char *bytes;
  size_t size;
  StateRead read = ReadStateFile(STATE_NAME, &bytes, &size);
  if (read != STATE_READ) {
    *broken = read == STATE_UNREADABLE;
    return read;
  }
  *broken = !ParseDocumentPlaces(bytes, size, document, places);
  HeapFree(bytes);
  return *broken ? STATE_UNREADABLE : STATE_READ;
}

int SaveDocumentPlaces(const char *document, const DocumentPlaces *places) {
  char *old = nullptr;
  size_t old_size = 0;
  // A file that is not ours, or not sound, is replaced, never copied from.
  if (ReadStateFile(STATE_NAME, &old, &old_size) == STATE_READ) {
    DocumentPlaces check;
    InitDocumentPlaces(&check);
    if (!ParseDocumentPlaces(old, old_size, document, &check)) {
      HeapFree(old);
      old = nullptr;
    }
    FreeDocumentPlaces(&check);
  }
  size_t size;
  char *bytes = ComposeStateFile(old, old_size, document, places, &size);
  // A run that leaves every place as it found it (a look and a quit) puts
  // nothing on the disk: the file and its flush are spared.
  bool same = bytes != nullptr && old != nullptr && size == old_size && std::memcmp(bytes, old, size) == 0;
  HeapFree(old);
  if (bytes == nullptr) return -1;
  int result = same ? 0 : WriteStateFile(STATE_NAME, bytes, size);
  HeapFree(bytes);
  return result;
}
