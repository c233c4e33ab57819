// Every test program works in a directory of its own. CTest runs each test
// as a process of its own, several at once, and the tests write their
// fixtures under fixed names in the working directory: without this, two
// tests that name the same file cut each other's documents short.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string own_directory;
pid_t maker = 0;  // the process that made it: a death test's child leaves it alone

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return std::remove(path); }

void RemoveOwnDirectory() {
  if (getpid() != maker || own_directory.empty()) return;
  if (chdir("..") == 0) nftw(own_directory.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

const bool moved = [] {
  char name[] = "work-XXXXXX";
  if (mkdtemp(name) == nullptr || chdir(name) != 0) return false;
  own_directory = name;
  maker = getpid();
  std::atexit(RemoveOwnDirectory);
  return true;
}();

}  // namespace
