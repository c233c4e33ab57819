#include "text/block_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Where the walk over lines that all fit a piece ends, a byte at a time: at
// the first line after `start` that begins with a stop, else where the last
// whole line ends.
size_t WalkByBytes(const std::string &buffer, size_t start, const char *stops) {
  size_t line = start;
  for (size_t at = start; at < buffer.size(); ++at) {
    if (buffer[at] != '\n') continue;
    line = at + 1;
    if (line < buffer.size() && std::string(stops).find(buffer[line]) != std::string::npos) return line;
  }
  return line;
}

// Every form stops at exactly the first line that begins with a stop, never
// at one that begins with a byte a lookup may mistake for one (one that
// differs from a stop in bit 5 alone, or above 0x7F), with the line feeds
// and those lines at every place of a step. The stops are the scan's, the
// check's, and a set the one folded table cannot hold.
TEST(PassLines, StopsAtTheFirstLineThatBeginsWithAStop) {
  const std::vector<const char *> stop_sets = {"Tt@\r", "Tt@Hh", "Aa!\x81"};
  const char *parts[] = {"\n", "T", "t", "@", "`", "\r", "-", "H", "h", "(", "A", "a", "!", "\x01", "\x81", "\xA1",
                         "x"};
  unsigned seed = 5;
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (ScanForm form : {SCAN_WIDE, SCAN_SSE2, SCAN_PLAIN}) {
    UseScanForm(form);
    for (const char *set : stop_sets) {
      const LineStops stops = LineStopsOf(set);
      for (int round = 0; round < 300; ++round) {
        std::string buffer = "x";
        size_t size = 1 + next(600);
        while (buffer.size() < size) {
          unsigned pick = next(22);
          if (pick < 17) buffer += parts[pick];
          else buffer.append(next(70), 'p');
        }
        for (size_t start : {size_t{0}, size_t{1}}) {
          if (std::string(set).find(buffer[start]) != std::string::npos) continue;
          EXPECT_EQ(PassLines(buffer.data(), start, buffer.size(), 4096, &stops), WalkByBytes(buffer, start, set))
              << "form " << form << " stops " << set << " round " << round << " from " << start;
        }
      }
    }
  }
  UseScanForm(ChosenScanForm());
}

}  // namespace
