// What the document generators share: a small deterministic random source
// and the names of the generated topics.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct Random {
  uint64_t state;
  uint64_t Next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
};

// "main" for the first topic, then t000001 and on.
inline std::string TopicName(size_t number) {
  if (number == 0) return "main";
  char name[32];
  std::snprintf(name, sizeof name, "t%06zu", number);
  return name;
}
