// Times the document store on a large document against grep over the same
// bytes, and reports the peak memory of opening it and loading its largest
// topics. Every figure is the median of several runs, with the reference
// measured in the same run.
//
//   store_bench DOCUMENT [RUNS]          the timings
//   store_bench --memory DOCUMENT INDEX  peak memory (run in its own process)
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "timing.h"
#include "document/document.h"
#include "document/topic_index.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "platform/text_stream.h"

namespace {

// The count goes to a file: with its output on /dev/null, GNU grep stops at
// the first match, which would time nothing.
double Grep(int runs, const std::string &path) {
  std::string command = "grep -c '^Topic:' '" + path + "' > '" + path + ".count'";
  return Median(runs, [&] {
    if (std::system(command.c_str()) < 0) std::perror("grep");
  });
}

long FileSize(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fclose(file);
  return size;
}

struct Span {
  std::string name;
  long offset, size;
};

// The indexed topics with the bytes up to the next entry, in index order.
std::vector<Span> Spans(Chain *index, long file_size) {
  std::vector<Span> spans;
  for (Chain *at = index->link; at != END_MARK; at = at->link) {
    IndexEntry *entry = RecordOf<IndexEntry>(at);
    if (!spans.empty()) spans.back().size = entry->offset - spans.back().offset;
    spans.push_back({entry->name, entry->offset, 0});
  }
  if (!spans.empty()) spans.back().size = file_size - spans.back().offset;
  return spans;
}

void CopyBytes(const std::string &from, long offset, long size, const std::string &to) {
  FILE *in = std::fopen(from.c_str(), "rb");
  FILE *out = std::fopen(to.c_str(), "wb");
  std::fseek(in, offset, SEEK_SET);
  std::vector<char> bytes(static_cast<size_t>(size));
  size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  std::fwrite(bytes.data(), 1, got, out);
  std::fclose(in);
  std::fclose(out);
}

int LineCount(Topic *topic) { return Count(&topic->lines); }

long PeakKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Memory(const char *document_name, const char *index_name) {
  long before = PeakKilobytes();
  Document *document = OpenDocument(document_name, index_name);
  if (document == nullptr) return 1;
  std::vector<Span> spans = Spans(DocumentIndex(document), FileSize(document_name));
  std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.size > b.size; });
  long topic_bytes = 0;
  for (size_t i = 0; i < 10 && i < spans.size(); ++i) {
    FindTopic(document, spans[i].name.c_str());
    topic_bytes += spans[i].size;
  }
  long after = PeakKilobytes();
  std::printf("peak memory: %.1f MB before opening, %.1f MB after opening and loading the ten largest topics "
              "(%.1f MB of their source); document %.1f MB\n",
              before / 1024.0, after / 1024.0, topic_bytes / 1048576.0, FileSize(document_name) / 1048576.0);
  CloseDocument(document);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "--memory") return Memory(argv[2], argv[3]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: store_bench DOCUMENT [RUNS] | store_bench --memory DOCUMENT INDEX\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string index_path = path + ".IDX";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const long file_size = FileSize(path);
  std::printf("document %s: %.1f MB, medians of %d runs\n", path.c_str(), file_size / 1048576.0, runs);

  // The scan against grep over the whole file.
  TextStream *file = StreamOpen(path.c_str(), "r");
  if (file == nullptr) return 1;
  // The entries in an arena, as the viewer's document keeps them.
  Chain index;
  InitChain(&index);
  Arena index_entries;
  InitArena(&index_entries);
  char title[PATH_SIZE];
  int entries = 0;
  double scan = Median(
      runs, [&] { ScanTopics(file, &index, title, sizeof title, &index_entries); },
      [&] {
        entries = Count(&index);
        InitChain(&index);
        FreeArena(&index_entries);
      });
  ScanTopics(file, &index, title, sizeof title, &index_entries);
  double grep_all = Grep(runs, path);
  std::printf("ScanTopics: %d topics in %.3f s; grep -c '^Topic:' %.3f s; ratio %.2f\n", entries, scan, grep_all,
              scan / grep_all);

  // The index file of that scan, read back, and the document opened with it.
  std::remove(index_path.c_str());
  Document *scanned = OpenDocument(path.c_str(), index_path.c_str());
  SaveIndexFile(scanned, index_path.c_str());
  CloseDocument(scanned);
  Chain read_index;
  InitChain(&read_index);
  double read = Median(
      runs,
      [&] {
        TextStream *index_file = StreamOpen(index_path.c_str(), "r");
        ReadIndexFile(index_file, &read_index, title, sizeof title);
        StreamClose(index_file);
      },
      [&] { FreeChain(&read_index); });
  Document *opened = nullptr;
  double open = Median(
      runs, [&] { opened = OpenDocument(path.c_str(), index_path.c_str()); }, [&] { CloseDocument(opened); });
  std::printf("ReadIndexFile: %d entries, %.1f MB, in %.3f s; OpenDocument with it (its title; the entries when "
              "first needed) %.3f s\n",
              entries, FileSize(index_path) / 1048576.0, read, open);

  // Big topics, per line and per byte, against grep over the topic's bytes.
  std::vector<Span> spans = Spans(&index, file_size);
  double per_line[2] = {0, 0};
  int slot = 0;
  for (const char *name : {"big20000", "big200000"}) {
    auto span = std::find_if(spans.begin(), spans.end(), [&](const Span &s) { return s.name == name; });
    if (span == spans.end()) continue;
    int lines = 0;
    Topic *topic = nullptr;
    double load = Median(
        runs, [&] { topic = LoadTopicFile(file, static_cast<int64_t>(span->offset), name); },
        [&] {
          lines = LineCount(topic);
          FreeTopic(topic);
        });
    // The same topic made whole: every Line parsed and the Hotspots linked,
    // as a search or the page export makes it.
    double whole = Median(
        runs,
        [&] {
          topic = LoadTopicFile(file, static_cast<int64_t>(span->offset), name);
          LinkAllHotspots(topic);
        },
        [&] { FreeTopic(topic); });
    std::string topic_path = path + "." + name;
    CopyBytes(path, span->offset, span->size, topic_path);
    double grep_topic = Grep(runs, topic_path);
    std::remove(topic_path.c_str());
    std::remove((topic_path + ".count").c_str());
    per_line[slot++] = load / lines;
    std::printf("LoadTopicFile %s: %d lines, %.1f MB, %.3f s: %.0f ns per line, %.2f ns per byte; "
                "grep -c over its bytes %.3f s (%.2f ns per byte); ratio %.2f\n",
                name, lines, span->size / 1048576.0, load, load / lines * 1e9, load / span->size * 1e9, grep_topic,
                grep_topic / span->size * 1e9, load / grep_topic);
    std::printf("  made whole (every Line parsed, its Hotspots linked) %.3f s: %.0f ns per line; ratio to grep %.2f\n",
                whole, whole / lines * 1e9, whole / grep_topic);
  }
  if (slot == 2)
    std::printf("time per line, 200000 against 20000 lines: %.2f\n", per_line[1] / per_line[0]);
  StreamClose(file);

  // FindTopic of names that miss the cache, from the far end of the index.
  Document *document = OpenDocument(path.c_str(), index_path.c_str());
  size_t next = spans.size();
  double find = Median(runs, [&] {
    next = next > 1 ? next - 1 : spans.size() - 1;
    FindTopic(document, spans[next].name.c_str());
  });
  std::printf("FindTopic, a miss near the end of a %zu-entry index: %.6f s\n", spans.size(), find);
  CloseDocument(document);

  // The first lookups of an opened document read the index file from its
  // head with no entry made: the last entry's name, against grep counting
  // the lines that hold it over the same file.
  if (!spans.empty()) {
    TextStream *index_file = StreamOpen(index_path.c_str(), "r");
    const std::string &last = spans.back().name;
    int64_t offset = 0;
    size_t lines = 0;
    // A millisecond each: more runs than the others, for a steadier median.
    const int lookups = std::max(5 * runs, 21);
    double lookup = Median(lookups, [&] { FindInIndexFile(index_file, last.c_str(), &offset, &lines); });
    StreamClose(index_file);
    std::string command = "grep -c -F ':" + last + "' '" + index_path + "' > '" + index_path + ".count'";
    double grep_index = Median(lookups, [&] {
      if (std::system(command.c_str()) < 0) std::perror("grep");
    });
    std::remove((index_path + ".count").c_str());
    std::printf("FindInIndexFile, the last of %zu lines of a %.1f MB index file: %.6f s; grep -c of its name over "
                "the file %.6f s; ratio %.2f\n",
                lines, FileSize(index_path) / 1048576.0, lookup, grep_index, lookup / grep_index);
  }

  // A first screen's topic from an index file that matches: the load with
  // the check that its offset follows its marker line, against the same load
  // with the check left out, in turns on freshly opened documents. A small
  // topic near the index's start (so that the name's lookup is short), where
  // the check weighs most.
  auto smallest = std::min_element(spans.begin(), spans.begin() + std::min<size_t>(spans.size(), 100),
                                   [](const Span &a, const Span &b) {
    return (a.size > 0 ? a.size : LONG_MAX) < (b.size > 0 ? b.size : LONG_MAX);
  });
  std::vector<double> checked, unchecked;
  for (int i = 0; i < 4 * runs; ++i) {
    bool check = i % 2 == 0;
    Document *fresh = OpenDocument(path.c_str(), index_path.c_str());
    fresh->index_scanned = !check;  // a scanned index is never checked
    double load = Seconds([&] { FindTopic(fresh, smallest->name.c_str()); });
    (check ? checked : unchecked).push_back(load);
    CloseDocument(fresh);
  }
  std::sort(checked.begin(), checked.end());
  std::sort(unchecked.begin(), unchecked.end());
  double with_check = checked[checked.size() / 2], without_check = unchecked[unchecked.size() / 2];
  std::printf("a %ld-byte topic from a matching index file: %.6f s with the marker check, %.6f s without; "
              "ratio %.2f\n",
              static_cast<long>(smallest->size), with_check, without_check, with_check / without_check);
  InitChain(&index);
  FreeArena(&index_entries);
  std::remove((path + ".count").c_str());
  return 0;
}
