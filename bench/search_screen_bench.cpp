// The search as a person meets it: kovex on the document in a 24 x 80
// pseudo-terminal played into a terminal emulator, the search text typed
// after `/` and Enter, timed from the Enter to the match on the screen;
// beside it grep -c -F with the same text over the same file, its count
// written to a file. The two take turns in every round; the figures are
// medians, the ratio the median of each round's ratio.
//
//   search_screen_bench RUNS KOVEX TEXT SHOWN DOCUMENT GREP_TEXT [DOCUMENT GREP_TEXT ...]
//
// TEXT is typed (UTF-8); each GREP_TEXT is the same text as it stands in its
// DOCUMENT, for grep; SHOWN is what the screen shows once the match is
// drawn. Several documents (the same text in other encodings) take turns in
// every round, each with its own grep, and each ratio is also given against
// the first document's.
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

// One round of a document: Enter to the match on the screen, and grep's
// count over the same file.
bool Round(const std::string &kovex, const std::string &document, const std::string &text, const std::string &shown,
           const std::string &grep, double *ours, double *theirs) {
  PtyScreen pty;
  PtySpawn spawn;
  spawn.args = {kovex, document};
  // Idle, not merely quiet: without an index file the rest of the scan is
  // read after the first screen, silently, and a key typed then waits for it,
  // which is the scan's time and not the search's.
  if (!PtyStart(&pty, spawn) || !PtyWaitText(&pty, ":[", 60000) || !PtyWaitIdle(&pty, 200, 60000)) {
    std::fprintf(stderr, "kovex did not start:\n%s\n", PtyDump(&pty).c_str());
    return false;
  }
  PtySend(&pty, "/" + text);
  PtyWaitIdle(&pty, 100, 5000);
  double start = NowSeconds();
  PtySend(&pty, "\r");
  if (!PtyWaitText(&pty, shown, 60000)) {
    std::fprintf(stderr, "the match never showed:\n%s\n", PtyDump(&pty).c_str());
    return false;
  }
  *ours = NowSeconds() - start;
  PtyStop(&pty);
  start = NowSeconds();
  if (std::system(grep.c_str()) < 0) std::perror("grep");
  *theirs = NowSeconds() - start;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 7 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: search_screen_bench RUNS KOVEX TEXT SHOWN DOCUMENT GREP_TEXT [DOCUMENT GREP_TEXT ...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::string kovex = argv[2], text = argv[3], shown = argv[4];
  struct Copy {
    std::string document, grep;
    std::vector<double> ours, theirs, ratios;
  };
  std::vector<Copy> copies;
  for (int i = 5; i + 1 < argc; i += 2)
    copies.push_back(Copy{argv[i], "grep -c -F -e '" + std::string(argv[i + 1]) + "' '" + argv[i] + "' > '" +
                                       argv[i] + ".count'", {}, {}, {}});
  for (int run = 0; run < runs; ++run)
    for (Copy &copy : copies) {
      double ours, theirs;
      if (!Round(kovex, copy.document, text, shown, copy.grep, &ours, &theirs)) return 1;
      copy.ours.push_back(ours);
      copy.theirs.push_back(theirs);
      copy.ratios.push_back(ours / theirs);
    }
  for (const Copy &copy : copies) {
    size_t slash = copy.document.rfind('/');
    std::printf("search on the screen \"%s\" in %s: Enter to the match shown %.3f s; grep -c -F %.3f s; ratio %.2f; "
                "against the first's ratio %.2f\n",
                text.c_str(), copy.document.substr(slash == std::string::npos ? 0 : slash + 1).c_str(),
                Median(copy.ours), Median(copy.theirs), Median(copy.ratios),
                Median(copy.ratios) / Median(copies.front().ratios));
  }
  return 0;
}
