// Writes a large Shift-JIS document with CR LF line ends for the store's
// benchmark: Japanese text, links and commands, tabs, escapes and long lines,
// divided into the given number of indexed topics. The same arguments always
// give the same bytes.
//
//   make_document OUTPUT BYTES TOPICS SEED [LINES ...]
//
// Each LINES adds one topic of exactly that many lines, named "bigLINES";
// the other topics share what is left of BYTES. The first topic is "main".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "generator_common.h"

namespace {

// Words in Shift-JIS; several hold a trail byte 0x5C (表, 能, ソ, 予, 構, 十, 申).
const char *const WORDS[] = {
    "\x83\x72\x83\x85\x81\x5b\x83\x41", "\x95\xb6\x8f\x91", "\x96\xda\x8e\x9f", "\x95\x5c\x8e\xa6",
    "\x89\xe6\x96\xca", "\x91\x80\x8d\xec", "\x90\xe0\x96\xbe", "\x90\xdd\x92\xe8",
    "\x83\x74\x83\x40\x83\x43\x83\x8b", "\x83\x67\x83\x73\x83\x62\x83\x4e", "\x88\xda\x93\xae",
    "\x8c\x9f\x8d\xf5", "\x93\xfa\x96\x7b\x8c\xea", "\x8a\xbf\x8e\x9a", "\x95\x5c", "\x94\x5c\x97\xcd",
    "\x83\x5c\x83\x74\x83\x67", "\x97\x5c\x92\xe8", "\x8d\x5c\x91\xa2", "\x8b\x40\x94\x5c", "\x8d\x73",
    "\x97\xf1", "\x96\xdf\x82\xe9", "\x91\x49\x91\xf0", "\x8f\x49\x97\xb9", "\x95\xd2\x8f\x57",
    "\x8d\xf5\x88\xf8", "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd", "\x95\xdb\x91\xb6", "\x92\x5b\x96\x96",
    "\x95\xb6\x8e\x9a", "\x97\x98\x97\x70\x8e\xd2", "\x8e\xe8\x88\xf8\x82\xab", "\x97\xe1",
    "\x92\x8d\x88\xd3", "\x8d\x80\x96\xda", "\x88\xea\x97\x97", "\x8f\xda\x8d\xd7", "\x95\x5c\x8c\xbb",
    "\x8f\x5c", "\x90\x5c\x90\xbf", "\x82\xcd", "\x82\xf0", "\x82\xc9", "\x82\xcc", "\x81\x41", "\x81\x42",
    "ASCII", "kovex", " ", " ",
};
const size_t WORD_COUNT = sizeof WORDS / sizeof WORDS[0];


// One text line: words up to a width, now and then a link, a command, a tab,
// an escape, or a line far wider than the screen.
std::string TextLine(Random *random, size_t topics) {
  size_t width = random->Below(30) == 0 ? 200 + random->Below(400) : 30 + random->Below(48);
  std::string line;
  if (random->Below(8) == 0) line += '\t';
  while (line.size() < width) {
    size_t pick = random->Below(40);
    if (pick == 0) {
      line += "<";
      line += WORDS[random->Below(WORD_COUNT)];
      line += ":" + TopicName(random->Below(topics)) + ">";
    } else if (pick == 1) {
      line += "<" + TopicName(random->Below(topics)) + ">";
    } else if (pick == 2) {
      line += "<\x83\x74\x83\x40\x83\x43\x83\x8b\x88\xea\x97\x97:@ls -l>";  // ファイル一覧
    } else if (pick == 3) {
      line += "\\<\\\\>";
    } else if (pick == 4) {
      line += '\t';
    } else {
      line += WORDS[random->Below(WORD_COUNT)];
    }
  }
  return line;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_document OUTPUT BYTES TOPICS SEED [LINES ...]\n");
    return 2;
  }
  FILE *out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  const size_t topics = std::strtoul(argv[3], nullptr, 10);
  Random random{std::strtoull(argv[4], nullptr, 10)};
  std::vector<size_t> big_lines;
  for (int i = 5; i < argc; ++i) big_lines.push_back(std::strtoul(argv[i], nullptr, 10));
  if (topics < big_lines.size() + 1) {
    std::fprintf(stderr, "make_document: too few topics\n");
    return 2;
  }

  uint64_t written = 0;
  std::vector<char> chunk;
  auto put = [&](const std::string &line) {
    chunk.insert(chunk.end(), line.begin(), line.end());
    chunk.push_back('\r');
    chunk.push_back('\n');
    written += line.size() + 2;
    if (chunk.size() > (1u << 20)) {
      std::fwrite(chunk.data(), 1, chunk.size(), out);
      chunk.clear();
    }
  };

  put("Title:\x83\x78\x83\x93\x83\x60\x83\x7d\x81\x5b\x83\x4e\x95\xb6\x8f\x91");  // ベンチマーク文書
  // The big topics come first, right after main, so the rest can share the
  // bytes that are left.
  size_t regular = topics - big_lines.size();
  for (size_t b = 0; b < big_lines.size(); ++b) {
    put("Topic:big" + std::to_string(big_lines[b]));
    for (size_t n = 0; n < big_lines[b]; ++n) put(TextLine(&random, regular));
  }
  uint64_t left = bytes > written ? bytes - written : 0;
  uint64_t start = written;
  for (size_t number = 0; number < regular; ++number) {
    uint64_t goal = start + left * (number + 1) / regular;
    std::string name = TopicName(number);
    put(random.Below(10) == 0 ? "@" + name : "Topic:" + name);
    if (random.Below(50) == 0) put("Title:\x95\x5c\x8e\xa6");  // a title line inside a topic
    while (written < goal) put(TextLine(&random, regular));
    if (random.Below(100) == 0) {
      put("Hidden:notes");
      put(TextLine(&random, regular));
    }
  }
  std::fwrite(chunk.data(), 1, chunk.size(), out);
  std::fclose(out);
  return 0;
}
