#include "platform/program_path.h"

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
