#include "base/place.h"

#include <cstring>

#include "platform/heap.h"

Place NoPlace() { return Place{nullptr, 0, 0, 0, -1, 0}; }

bool PlaceSet(const Place *place) { return place->name != nullptr; }

bool SetPlaceName(Place *place, const char *name) {
  size_t size = std::strlen(name) + 1;
  char *copy = static_cast<char *>(HeapAlloc(size));
  HeapFree(place->name);
  place->name = copy;
  if (copy == nullptr) return false;
  std::memcpy(copy, name, size);
  return true;
}

void CopyPlace(Place *to, const Place *from) {
  if (to == from) return;
  ClearPlace(to);
  if (!PlaceSet(from)) return;
  *to = *from;
  to->name = nullptr;
  if (!SetPlaceName(to, from->name)) *to = NoPlace();
}

void ClearPlace(Place *place) {
  HeapFree(place->name);
  *place = NoPlace();
}
