// Derived file names and the program's directory, from the bytes of a path
// alone: a slash, a backslash and a colon all separate, so that DOS names
// are cut where they always were. Nothing here asks the host.
#include "base/file_names.h"

#include <cstring>

static bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

void DeriveFileName(char *target, size_t target_size, const char *extension, const char *source) {
  if (target_size == 0 || target[0] != '\0') return;
  // The cut is made in the file's own name, so a dot in a directory name
  // ("../doc/manual.txt") does not lose the name.
  const char *own = source;
  for (const char *at = source; *at != '\0'; ++at)
    if (IsSeparator(*at)) own = at + 1;
  // The last dot: "notes.v1.txt" and "notes.v2.txt" must not share an index
  // or a backup. A dot that begins the name (".notes") starts no extension.
  const char *dot = own[0] != '\0' ? std::strrchr(own + 1, '.') : nullptr;
  size_t base = dot != nullptr ? static_cast<size_t>(dot - source) : std::strlen(source);
  size_t suffix = std::strlen(extension);
  // When the whole does not fit, the name is cut and the extension kept, so
  // that a derived name never equals the name it was derived from.
  if (suffix > target_size - 1) suffix = target_size - 1;
  if (base > target_size - 1 - suffix) base = target_size - 1 - suffix;
  std::memcpy(target, source, base);
  std::memcpy(target + base, extension, suffix);
  target[base + suffix] = '\0';
}

int ProgramDirectory(char *destination, size_t limit, const char *program_path) {
  size_t kept = 0;  // length up to and including the last separator
  size_t copied = 0;
  for (const char *at = program_path; *at != '\0'; ++at) {
    if (copied == limit) {
      destination[copied] = '\0';
      return 1;
    }
    destination[copied++] = *at;
    if (IsSeparator(*at)) kept = copied;
  }
  destination[kept] = '\0';
  return 0;
}
