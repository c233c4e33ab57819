// Times the edit's UTF-8 work file on a topic of many lines: making the work
// file from the topic's Shift-JIS bytes, and bringing edited work files back
// (unchanged, 1 % of the lines changed, 1 % changed, inserted and deleted, a
// whole rewrite, the lines sorted). Each figure is the median of several
// runs, file reading and writing included, beside iconv(1) converting the
// same file in the same direction in the same run.
//
//   work_encoding_bench DIRECTORY [LINES] [RUNS] [CASE]
//
// 200,000 lines and 5 runs unless given; CASE, a part of a case's name,
// times only the cases whose names hold it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "timing.h"
#include "editing/work_encoding.h"
#include "support/test_files.h"

namespace {

void WriteFile(const std::string &path, const char *bytes, size_t size) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes, 1, size, file) != size) std::perror(path.c_str());
  if (file != nullptr) std::fclose(file);
}

uint32_t random_state = 12345;
uint32_t Random(uint32_t below) {
  random_state = random_state * 1103515245u + 12345u;
  return (random_state >> 8) % below;
}

// A Shift-JIS line of plain words, kanji and kana, with now and then a code
// that has a twin (the NEC and IBM forms of "because") or no Unicode form.
std::string TopicLine(size_t number) {
  static const char *const PIECES[] = {
      "text ", "\x93\xFA\x96\x7B\x8C\xEA", "\x82\xCC\x95\xB6\x8F\xCD", "\xB6\xC0\xB6\xC5", " 0x5C\\ ",
      "\x83\x4A\x83\x5E\x83\x4A\x83\x69", "\x81\x41", "\x81\x42", "<link>", "\x88\xEA\x93\xF1\x8E\x4F"};
  std::string line = "line " + std::to_string(number) + " ";
  size_t pieces = 3 + Random(10);
  for (size_t i = 0; i < pieces; ++i) line += PIECES[Random(10)];
  if (Random(50) == 0) line += "\x87\x9A";  // NEC "because"
  if (Random(50) == 0) line += "\xFA\x5B";  // IBM "because"
  if (Random(200) == 0) line += "\x85\x40";  // no Unicode form
  return line + "\r\n";
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t feed = text.find('\n', at);
    if (feed == std::string::npos) feed = text.size();
    lines.push_back(text.substr(at, feed - at));
    at = feed + 1;
  }
  return lines;
}

std::string Joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

const char CHANGE[] = " \xE5\xA4\x89\xE6\x9B\xB4";  // " 変更" in UTF-8

struct Case {
  std::string name;
  std::string edited;
};

std::vector<Case> EditedTexts(const std::string &work) {
  std::vector<std::string> lines = Lines(work);
  std::vector<Case> cases;
  cases.push_back({"unchanged", work});

  std::vector<std::string> changed = lines;
  for (size_t i = 50; i < changed.size(); i += 100) changed[i].insert(changed[i].find(' ', 5), CHANGE);
  cases.push_back({"1% of the lines changed", Joined(changed)});

  std::vector<std::string> mixed;
  for (size_t i = 0; i < lines.size(); ++i) {
    switch (i % 300) {
      case 10: mixed.push_back(lines[i] + CHANGE); break;
      case 110: break;  // deleted
      case 210: mixed.push_back(lines[i]); mixed.push_back("new line\xE3\x81\x82"); break;
      default: mixed.push_back(lines[i]);
    }
  }
  cases.push_back({"1% changed, inserted and deleted", Joined(mixed)});

  std::vector<std::string> rewritten = lines;
  for (std::string &line : rewritten) line = "\xE2\x97\x8B" + line;  // a circle before each line
  cases.push_back({"whole rewrite: every line changed", Joined(rewritten)});

  std::vector<std::string> fresh;
  for (size_t i = 0; i < lines.size(); ++i) fresh.push_back("fresh " + std::to_string(i * 7 + 3) + " \xE6\x96\xB0");
  cases.push_back({"whole rewrite: all new lines", Joined(fresh)});

  std::vector<std::string> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  cases.push_back({"whole rewrite: the lines sorted", Joined(sorted)});
  return cases;
}

double Iconv(int runs, const std::string &from, const std::string &to, const std::string &in,
             const std::string &out) {
  std::string command = "iconv -c -f " + from + " -t " + to + " '" + in + "' > '" + out + "'";
  return Median(runs, [&] {
    if (std::system(command.c_str()) < 0) std::perror("iconv");
  });
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: work_encoding_bench DIRECTORY [LINES] [RUNS] [CASE]\n");
    return 2;
  }
  std::string directory = argv[1];
  size_t line_count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string only = argc > 4 ? argv[4] : "";

  std::string topic;
  for (size_t i = 0; i < line_count; ++i) topic += TopicLine(i);
  std::string topic_path = directory + "/topic.sjis", work_path = directory + "/work.utf8";
  std::string back_path = directory + "/back.sjis", peer_path = directory + "/peer.out";
  WriteFile(topic_path, topic.data(), topic.size());
  std::printf("topic: %zu lines, %.1f MB Shift-JIS; medians of %d runs, files read and written\n", line_count,
              topic.size() / 1e6, runs);

  double make = Median(runs, [&] {
    std::string bytes = ReadBytes(topic_path);
    WorkBytes work{nullptr, 0, 0};
    if (MakeWorkText(ENC_SJIS, bytes.data(), bytes.size(), &work) != 0) std::fprintf(stderr, "MakeWorkText failed\n");
    WriteFile(work_path, work.bytes, work.length);
    FreeWorkBytes(&work);
  });
  double make_peer = Iconv(runs, "CP932", "UTF-8", topic_path, peer_path);
  std::printf("%-36s %7.3f s   iconv(1) %7.3f s   ratio %5.2f\n", "work file written", make, make_peer,
              make / make_peer);

  std::string work = ReadBytes(work_path);
  for (const Case &c : EditedTexts(work)) {
    if (c.name.find(only) == std::string::npos) continue;
    std::string edited_path = directory + "/edited.utf8";
    WriteFile(edited_path, c.edited.data(), c.edited.size());
    WorkOutcome outcome = WORK_FAILED;
    double back = Median(runs, [&] {
      std::string original = ReadBytes(topic_path);
      std::string edited = ReadBytes(edited_path);
      WorkBytes sjis{nullptr, 0, 0};
      WorkRefusal refusal{};
      outcome = TakeWorkText(ENC_SJIS, original.data(), original.size(), edited.data(), edited.size(), "\r\n", &sjis,
                             &refusal);
      if (outcome == WORK_CHANGED) WriteFile(back_path, sjis.bytes, sjis.length);
      FreeWorkBytes(&sjis);
    });
    double peer = Iconv(runs, "UTF-8", "CP932", edited_path, peer_path);
    static const char *const OUTCOMES[] = {"unchanged", "changed", "refused", "failed"};
    std::printf("back, %-30s %7.3f s   iconv(1) %7.3f s   ratio %5.2f   (%s)\n", c.name.c_str(), back, peer,
                back / peer, OUTCOMES[outcome]);
  }
  return 0;
}
