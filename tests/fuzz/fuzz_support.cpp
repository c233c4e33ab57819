/*
 * Puts each input in a scratch file named by process id and suffix, overwriting the last.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <unistd.h>

const char *WriteScratchFile(const uint8_t *data, size_t size, const char *suffix) {
  static std::string paths[4];
  static int next = 0;
  // Four slots rotate, so a returned pointer survives three further calls.
  std::string &path = paths[next++ % 4];
  path = "/tmp/kovex-fuzz-" + std::to_string(getpid()) + suffix;
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path.c_str();
}
