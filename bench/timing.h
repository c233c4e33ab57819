// What the in-process benchmarks share: one timed call, and the median of
// several, so that a run disturbed by the rest of the machine does not move
// the figure.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

inline double Seconds(const std::function<void()> &work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each run times `work` alone; `tidy`, run after it, is not timed.
inline double Median(int runs, const std::function<void()> &work, const std::function<void()> &tidy = [] {}) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    times.push_back(Seconds(work));
    tidy();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}
