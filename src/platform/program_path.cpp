// The program's own path and the user's configuration directory, from
// argv[0], /proc/self/exe and the environment (XDG_CONFIG_HOME, else HOME).
#include "platform/program_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char *ProgramPath(const char *argument0) {
  static char recorded[HOST_PATH_SIZE];
  if (argument0 != nullptr && std::strchr(argument0, '/') != nullptr) return argument0;
  ssize_t length = readlink("/proc/self/exe", recorded, sizeof recorded - 1);
  // A failure, or a path the buffer could not hold whole, tells nothing.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof recorded - 1) return argument0 != nullptr ? argument0 : "";
  recorded[length] = '\0';
  return recorded;
}

bool UserConfigPath(char *destination, size_t size, const char *name) {
  // A relative XDG_CONFIG_HOME is to be ignored: it would name a different
  // place from every directory the program is started in.
  const char *base = std::getenv("XDG_CONFIG_HOME");
  const char *below = "/";
  if (base == nullptr || base[0] != '/') {
    base = std::getenv("HOME");
    below = "/.config/";
    if (base == nullptr || base[0] == '\0') return false;
  }
  int length = std::snprintf(destination, size, "%s%s%s", base, below, name);
  return length > 0 && static_cast<size_t>(length) < size;
}

bool UserStatePath(char *destination, size_t size, const char *name) {
  // As for the configuration: a relative or empty value is no place at all.
  const char *base = std::getenv("XDG_STATE_HOME");
  const char *below = "/";
  if (base == nullptr || base[0] != '/') {
    base = std::getenv("HOME");
    below = "/.local/state/";
    if (base == nullptr || base[0] == '\0') return false;
  }
  int length = std::snprintf(destination, size, "%s%s%s", base, below, name);
  return length > 0 && static_cast<size_t>(length) < size;
}
