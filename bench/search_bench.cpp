// Times the search across a large document against grep -c -F over the same
// bytes with the same text, and the topic list's keys at the document's
// 200,000 topics. The search starts on main and finds its first match in the
// document's last topic: the raw search reads the whole file, and that
// topic is loaded, brought into the window and drawn (into a capture, not a
// terminal). Every figure is the median of several runs, with grep measured
// in the same run.
//
//   search_bench DOCUMENT [RUNS]
//   search_bench --count DOCUMENT RUNS TEXT
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "timing.h"
#include "document/document.h"
#include "document/search_text.h"
#include "document/topic_index.h"
#include "platform/output.h"
#include "viewer/hit_list.h"
#include "viewer/search.h"
#include "viewer/search_count.h"
#include "viewer/search_marks.h"
#include "viewer/topic_list.h"
#include "viewer/window.h"

namespace {

// The count goes to a file: with its output on /dev/null, GNU grep stops at
// the first match, which would time nothing.
double Grep(int runs, const std::string &path, const std::string &text) {
  std::string command = "grep -c -F -e '" + text + "' '" + path + "' > '" + path + ".count'";
  return Median(runs, [&] {
    if (std::system(command.c_str()) < 0) std::perror("grep");
  });
}

void SearchFigures(Document *document, const std::string &path, const char *label, const std::string &typed,
                   const std::string &grep_text, int runs) {
  SearchText search;
  PrepareSearchText(&search, typed.c_str());
  std::string screen;
  SearchHit hit{};
  bool found = false;
  double ours = Median(
      runs,
      [&] {
        Topic *main_topic = FindTopic(document, "main");
        found = SearchDocument(document, main_topic, &search, false, 0, 0, true, &hit) == SEARCH_FOUND;
        if (found) {
          PositionWindow(hit.topic, hit.line);
          OutSetCapture(&screen);
          DrawWindow(hit.topic);
          DrawSearchMarks(hit.topic);
          OutSetCapture(nullptr);
        }
      },
      [&] {
        // Each run starts from a cache with main alone, so the found topic
        // is loaded every time.
        FreeCachedTopics(document);
        screen.clear();
      });
  double grep = Grep(runs, path, grep_text);
  std::printf("search %s: %s in %s, %.3f s; grep -c -F %.3f s; ratio %.2f\n", label,
              found ? "found" : "NOT FOUND", found ? hit.topic->name : "-", ours, grep, ours / grep);
}

// The list of every hit opened and walked until it holds a screen of 22
// rows (or the document ends), drawn into `screen`: the hits shown.
long FirstHitScreen(Document *document, const SearchText *search, std::string *screen) {
  HitList list;
  if (!OpenHitList(&list, document, search)) return 0;
  while (list.count < 22 && StepHitList(&list)) {
  }
  OutSetCapture(screen);
  DrawHitList(&list);
  OutSetCapture(nullptr);
  long shown = list.count < 22 ? list.count : 22;
  CloseHitList(&list);
  return shown;
}

// The count of every match (as the system line's "3/17" needs it) against
// grep -c -F counting the lines that hold the text, and the list of every
// hit up to its first screen of 22 rows, drawn into a capture, against grep
// -m 22 -F finding as many lines. Each run counts from a cache with main
// alone and no count kept.
void CountFigures(Document *document, const std::string &path, const char *label, const std::string &typed,
                  const std::string &grep_text, int runs) {
  SearchText search;
  PrepareSearchText(&search, typed.c_str());
  long total = 0;
  auto fresh = [&] {
    ForgetSearchCount();
    FreeCachedTopics(document);
    FindTopic(document, "main");
  };
  fresh();
  double count = Median(runs, [&] { total = CountDocumentMatches(document, &search); }, fresh);
  double grep = Grep(runs, path, grep_text);
  std::printf("count %s: %ld matches in %.3f s; grep -c -F %.3f s; ratio %.2f\n", label, total, count, grep,
              count / grep);
  std::string screen;
  long shown = 0;
  double first_screen = Median(
      runs,
      [&] { shown = FirstHitScreen(document, &search, &screen); },
      [&] {
        screen.clear();
        fresh();
      });
  std::string command = "grep -m 22 -F -e '" + grep_text + "' '" + path + "' > '" + path + ".hits'";
  double grep_first = Median(runs, [&] {
    if (std::system(command.c_str()) < 0) std::perror("grep");
  });
  std::printf("hit list %s: first screen of %ld hits %.4f s; grep -m 22 -F %.4f s; ratio %.2f\n", label, shown,
              first_screen, grep_first, first_screen / grep_first);
}

// The count and the hit list's first screen as CountFigures times them, but
// with grep run in turn in every round (ours, grep, ours, grep ...), so a
// busy moment of the machine falls on both; the ratio is the median of the
// rounds' ratios. TEXT is given as the document's bytes, to both.
void InterleavedFigures(Document *document, const std::string &path, const std::string &text, int runs) {
  SearchText search;
  PrepareSearchText(&search, text.c_str());
  auto fresh = [&] {
    ForgetSearchCount();
    FreeCachedTopics(document);
    FindTopic(document, "main");
  };
  std::string count_command = "grep -c -F -e '" + text + "' '" + path + "' > '" + path + ".count'";
  std::string hits_command = "grep -m 22 -F -e '" + text + "' '" + path + "' > '" + path + ".hits'";
  auto grep = [](const std::string &command) {
    return Seconds([&] {
      if (std::system(command.c_str()) < 0) std::perror("grep");
    });
  };
  std::vector<double> counts, greps, count_ratios, screens, grep_firsts, screen_ratios;
  long total = 0, shown = 0;
  std::string screen;
  for (int round = 0; round < runs; ++round) {
    fresh();
    counts.push_back(Seconds([&] { total = CountDocumentMatches(document, &search); }));
    greps.push_back(grep(count_command));
    count_ratios.push_back(counts.back() / greps.back());
    fresh();
    screens.push_back(Seconds([&] { shown = FirstHitScreen(document, &search, &screen); }));
    screen.clear();
    grep_firsts.push_back(grep(hits_command));
    screen_ratios.push_back(screens.back() / grep_firsts.back());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::printf("count: %ld matches in %.3f s; grep -c -F %.3f s; ratio %.2f\n", total, median(counts), median(greps),
              median(count_ratios));
  std::printf("hit list: first screen of %ld hits %.4f s; grep -m 22 -F %.4f s; ratio %.2f\n", shown,
              median(screens), median(grep_firsts), median(screen_ratios));
}

void ListFigures(Document *document, int runs) {
  Topic *main_topic = FindTopic(document, "main");
  std::string screen;
  OutSetCapture(&screen);
  TopicList list;
  int rows = 22;
  double open = Median(
      runs,
      [&] {
        OpenTopicList(&list, DocumentIndex(document), nullptr, main_topic->offset, main_topic->name);
        DrawTopicList(&list);
      },
      [&] { CloseTopicList(&list); });
  OpenTopicList(&list, DocumentIndex(document), nullptr, main_topic->offset, main_topic->name);
  auto key = [&](const std::vector<int16_t> &keys, const std::vector<int16_t> &undo) {
    return Median(runs, [&] {
      for (int16_t k : keys) TopicListKey(&list, k, rows);
      DrawTopicList(&list);
    }, [&] {
      for (int16_t k : undo) TopicListKey(&list, k, rows);
      screen.clear();
    });
  };
  // The names are "main" and t000001 on: "9" narrows the whole list to a
  // third of a tenth, and Backspace widens it to the whole list again.
  double narrow = key({'9'}, {8});
  TopicListKey(&list, '9', rows);
  double widen = key({8}, {'9'});
  TopicListKey(&list, 8, rows);
  double down = key({0x150}, {});
  double page = key({0x151}, {});
  TopicListKey(&list, '1', rows);
  TopicListKey(&list, '2', rows);
  TopicListKey(&list, '3', rows);
  TopicListKey(&list, '4', rows);
  TopicListKey(&list, '5', rows);
  long left = list.shown_count;
  CloseTopicList(&list);
  OutSetCapture(nullptr);
  std::printf("topic list of %ld topics: open and draw %.4f s; typed key (whole list narrowed) %.4f s; "
              "Backspace (widened to the whole list) %.4f s; Down %.6f s; Page Down %.6f s; filter \"12345\" leaves %ld\n",
              list.count, open, narrow, widen, down, page, left);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 4 && std::string(argv[1]) == "--count") {
    // search_bench --count DOCUMENT RUNS TEXT: the count and the hit list
    // of one text, beside grep in every round.
    Document *document = OpenDocument(argv[2], nullptr);
    if (document == nullptr) return 1;
    SetDocumentEncoding(document->found_encoding);  // as the start fixes it
    InterleavedFigures(document, argv[2], argv[4], std::atoi(argv[3]));
    CloseDocument(document);
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: search_bench DOCUMENT [RUNS]\n       search_bench --count DOCUMENT RUNS TEXT\n");
    return 2;
  }
  const std::string path = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  Document *document = OpenDocument(path.c_str(), nullptr);
  if (document == nullptr) return 1;
  long topics = 0;
  for (IndexEntry *e = FirstIndexEntry(DocumentIndex(document)); e != nullptr; e = NextIndexEntry(DocumentIndex(document), e)) ++topics;
  std::printf("document %s: %ld topics\n", path.c_str(), topics);
  // 目標語: a Shift-JIS word only the last topic holds; grep looks for the
  // same bytes. The ASCII word is typed in another case than the document's,
  // which our search folds and grep, given the document's case, need not.
  SearchFigures(document, path, "\"目標語\" (Shift-JIS)", "\x96\xda\x95\x57\x8c\xea",
                "\x96\xda\x95\x57\x8c\xea", runs);
  SearchFigures(document, path, "\"needleword\" (ASCII, folded)", "needleword", "NeedleWord", runs);
  // The count and the list for a text only the last topic holds, one some
  // topics hold (目次設定: two words side by side), and one in nearly every
  // line (kovex).
  CountFigures(document, path, "\"needleword\" (one match, last topic)", "needleword", "NeedleWord", runs);
  CountFigures(document, path, "\"目次設定\" (Shift-JIS, some topics)", "\x96\xda\x8e\x9f\x90\xdd\x92\xe8",
               "\x96\xda\x8e\x9f\x90\xdd\x92\xe8", runs);
  CountFigures(document, path, "\"kovex\" (nearly every line)", "kovex", "kovex", runs);
  ListFigures(document, runs);
  CloseDocument(document);
  return 0;
}
