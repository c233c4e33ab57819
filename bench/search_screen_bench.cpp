// The search as a person meets it: kovex on the document in a 24 x 80
// pseudo-terminal played into a terminal emulator, the search text typed
// after `/` and Enter, timed from the Enter to the match on the screen;
// beside it grep -c -F with the same text over the same file, its count
// written to a file. The two take turns in every round; the figures are
// medians, the ratio the median of each round's ratio.
//
//   search_screen_bench RUNS KOVEX DOCUMENT TEXT SHOWN
//
// TEXT is typed (UTF-8) and given to grep as it stands in the document;
// SHOWN is what the screen shows once the match is drawn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace {

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: search_screen_bench RUNS KOVEX DOCUMENT TEXT SHOWN\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::string kovex = argv[2], document = argv[3], text = argv[4], shown = argv[5];
  const std::string grep = "grep -c -F -e '" + text + "' '" + document + "' > '" + document + ".count'";
  std::vector<double> ours, theirs, ratios;
  for (int run = 0; run < runs; ++run) {
    PtyScreen pty;
    PtySpawn spawn;
    spawn.args = {kovex, document};
    if (!PtyStart(&pty, spawn) || !PtyWaitText(&pty, ":[", 60000) || !PtyWaitQuiet(&pty, 200, 60000)) {
      std::fprintf(stderr, "kovex did not start:\n%s\n", PtyDump(&pty).c_str());
      return 1;
    }
    PtySend(&pty, "/" + text);
    PtyWaitQuiet(&pty, 100, 5000);
    double start = NowSeconds();
    PtySend(&pty, "\r");
    if (!PtyWaitText(&pty, shown, 60000)) {
      std::fprintf(stderr, "the match never showed:\n%s\n", PtyDump(&pty).c_str());
      return 1;
    }
    ours.push_back(NowSeconds() - start);
    PtyStop(&pty);
    start = NowSeconds();
    if (std::system(grep.c_str()) < 0) std::perror("grep");
    theirs.push_back(NowSeconds() - start);
    ratios.push_back(ours.back() / theirs.back());
  }
  std::printf("search on the screen \"%s\": Enter to the match shown %.3f s; grep -c -F %.3f s; ratio %.2f\n",
              text.c_str(), Median(ours), Median(theirs), Median(ratios));
  return 0;
}
