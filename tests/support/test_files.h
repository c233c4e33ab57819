// Small helpers shared by the tests: files written and read back byte for
// byte, relative to the test's working directory.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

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

// Sets the file's modification time `seconds` into the past, so that which of
// two files is older never hangs on the clock's resolution.
inline void AgeFile(const std::string &path, long seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  utimes(path.c_str(), times);
}

// How many names in the current directory begin with the prefix.
inline int LeftoversOf(const std::string &prefix) {
  int count = 0;
  DIR *directory = opendir(".");
  if (directory == nullptr) return -1;
  while (struct dirent *entry = readdir(directory))
    if (std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0) ++count;
  closedir(directory);
  return count;
}
