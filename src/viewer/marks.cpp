#include "viewer/marks.h"

#include <cstring>

#include "base/messages.h"
#include "platform/files.h"
#include "settings/document_places.h"
#include "viewer/look.h"
#include "viewer/places.h"

// The document's name as given, and its full name for the state file, which
// is made when the places are first needed: the first screen never needs it.
static char given[HOST_PATH_SIZE];
static bool resolved = false;
static char document[HOST_PATH_SIZE];  // empty: no document, nothing kept
static DocumentPlaces places;
static bool loaded = false;

void OpenMarks(const char *document_path) {
  CloseMarks();
  size_t length = std::strlen(document_path);
  given[0] = '\0';
  if (length < sizeof given) std::memcpy(given, document_path, length + 1);
  resolved = false;
  document[0] = '\0';
}

static void Resolve() {
  if (resolved) return;
  resolved = true;
  if (given[0] == '\0' || FileResolve(given, document, sizeof document) != 0 || document[0] != '/')
    document[0] = '\0';
}

void CloseMarks() {
  if (loaded) FreeDocumentPlaces(&places);
  loaded = false;
}

// The places from the state file, read the first time they are needed. A
// file that is not to be trusted or not sound is passed over with a word on
// the system line, and the places start empty.
static bool LoadMarks() {
  Resolve();
  if (document[0] == '\0') return false;
  if (loaded) return true;
  InitDocumentPlaces(&places);
  loaded = true;
  bool broken;
  StateRead read = LoadDocumentPlaces(document, &places, &broken);
  if (read == STATE_FOREIGN) PostSystemNotice(MSG_STATE_NOT_OWNED);
  if (read == STATE_SHARED) PostSystemNotice(MSG_STATE_WRITABLE);
  if (broken) PostSystemNotice(MSG_STATE_BROKEN);
  return true;
}

MarkSetting SetMark(int key, const Topic *topic) {
  int slot = MarkSlot(key);
  if (slot < 0) return MARK_NO_LETTER;
  if (!LoadMarks()) return MARK_NOT_SAVED;
  TakePlace(topic, &places.marks[slot]);
  return SaveDocumentPlaces(document, &places) == 0 ? MARK_KEPT : MARK_NOT_SAVED;
}

const Place *MarkOf(int key) {
  int slot = MarkSlot(key);
  if (slot < 0 || !LoadMarks()) return nullptr;
  return PlaceSet(&places.marks[slot]) ? &places.marks[slot] : nullptr;
}

const Place *LastPlace() {
  if (!LoadMarks()) return nullptr;
  return PlaceSet(&places.last) ? &places.last : nullptr;
}

void LeaveAt(const Topic *topic) {
  if (!LoadMarks()) return;
  TakePlace(topic, &places.last);
  SaveDocumentPlaces(document, &places);
}
