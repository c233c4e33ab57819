// Small helpers shared by the tests: files written and read back byte for
// byte, relative to the test's working directory.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <initializer_list>
#include <string>

inline void WriteBytes(const std::string &path, const std::string &bytes) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

inline std::string ReadBytes(const std::string &path) {
  std::string bytes;
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

// The lines joined with CR LF after each, as the document's files store them.
inline std::string CrLf(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string &line : lines) bytes += line + "\r\n";
  return bytes;
}

inline bool FileExists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}
