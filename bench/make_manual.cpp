// Writes a manual for the whole-program benchmark: a Shift-JIS document with
// CR LF line ends of about BYTES bytes in TOPICS topics, each with 2 to 5
// hotspots (the first of them always a link to another topic, so a reader can
// follow links from any topic), now and then a line longer than a read piece
// (4094 bytes), and optionally one topic of BIG_LINES lines at the end, named
// "bigBIG_LINES", whose bytes are also written alone to OUTPUT.big.
//
//   make_manual OUTPUT BYTES TOPICS SEED [BIG_LINES [short]]
//
// With "short", the text lines are about 40 bytes (the columns of a printed
// manual) instead of about 55 to 80.
//
// The first topic is "main"; its first line starts with "FIRSTSCREEN" and the
// big topic's with "BIGSCREEN", so a benchmark can see when either is shown.
// The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "generator_common.h"

namespace {

// Words in Shift-JIS; several hold a trail byte 0x5C (表, 能, ソ, 予, 構).
const char *const WORDS[] = {
    "\x83\x72\x83\x85\x81\x5b\x83\x41", "\x95\xb6\x8f\x91", "\x96\xda\x8e\x9f", "\x95\x5c\x8e\xa6",
    "\x89\xe6\x96\xca", "\x91\x80\x8d\xec", "\x90\xe0\x96\xbe", "\x90\xdd\x92\xe8",
    "\x83\x74\x83\x40\x83\x43\x83\x8b", "\x83\x67\x83\x73\x83\x62\x83\x4e", "\x88\xda\x93\xae",
    "\x8c\x9f\x8d\xf5", "\x93\xfa\x96\x7b\x8c\xea", "\x8a\xbf\x8e\x9a", "\x94\x5c\x97\xcd",
    "\x83\x5c\x83\x74\x83\x67", "\x97\x5c\x92\xe8", "\x8d\x5c\x91\xa2", "\x8d\x73", "\x97\xf1",
    "\x91\x49\x91\xf0", "\x8f\x49\x97\xb9", "\x95\xd2\x8f\x57", "\x8d\xf5\x88\xf8", "\x95\xdb\x91\xb6",
    "\x82\xcd", "\x82\xf0", "\x82\xc9", "\x82\xcc", "\x81\x41", "\x81\x42", "ASCII", " ",
};
const size_t WORD_COUNT = sizeof WORDS / sizeof WORDS[0];


std::string Words(Random *random, size_t width) {
  std::string line;
  while (line.size() < width) line += WORDS[random->Below(WORD_COUNT)];
  return line;
}

// A link to a topic other than `self`; now and then with a display part.
std::string Link(Random *random, size_t topics, size_t self) {
  size_t target = random->Below(topics - 1);
  if (target >= self) ++target;
  if (random->Below(2) == 0) return "<" + TopicName(target) + ">";
  return "<" + Words(random, 4 + random->Below(8)) + ":" + TopicName(target) + ">";
}

struct Output {
  FILE *file;
  FILE *copy;  // also gets the lines while not null
  uint64_t written;
  void Put(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fwrite("\r\n", 1, 2, file);
    if (copy != nullptr) {
      std::fwrite(line.data(), 1, line.size(), copy);
      std::fwrite("\r\n", 1, 2, copy);
    }
    written += line.size() + 2;
  }
};

// A topic's text lines: at least `lines` of them and at least `bytes`
// bytes, with 2 to 5 hotspots, the first a link.
bool short_lines = false;

void PutText(Output *out, Random *random, size_t topics, size_t self, size_t lines, uint64_t bytes,
             const std::string &first_words) {
  std::vector<std::string> text;
  uint64_t size = 0;
  while (text.size() < lines || size < bytes) {
    size_t width = short_lines ? 24 + random->Below(24) : 30 + random->Below(48);
    if (random->Below(2000) == 0) width = 4200 + random->Below(5000);  // longer than a piece
    std::string line = text.empty() ? first_words : "";
    if (random->Below(10) == 0) line += '\t';
    line += Words(random, width);
    size += line.size() + 2;
    text.push_back(line);
  }
  size_t hotspots = 2 + random->Below(4);
  for (size_t h = 0; h < hotspots; ++h) {
    // The first goes at the start of the first line, after its first
    // words: in the window and in its first columns however long the line,
    // so a reader can follow it at once.
    std::string &line = text[h == 0 ? 0 : random->Below(text.size())];
    if (h == 0) line.insert(first_words.size(), Link(random, topics, self) + " ");
    else if (random->Below(8) != 0) line += " " + Link(random, topics, self);
    else line += " <\x83\x74\x83\x40\x83\x43\x83\x8b\x88\xea\x97\x97:@ls -l>";  // ファイル一覧
    if (random->Below(6) == 0) line += " \\<\\\\>";
  }
  for (const std::string &line : text) out->Put(line);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_manual OUTPUT BYTES TOPICS SEED [BIG_LINES]\n");
    return 2;
  }
  Output out{std::fopen(argv[1], "wb"), nullptr, 0};
  if (out.file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const uint64_t bytes = std::strtoull(argv[2], nullptr, 10);
  const size_t topics = std::strtoul(argv[3], nullptr, 10);
  Random random{std::strtoull(argv[4], nullptr, 10)};
  const size_t big_lines = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 0;
  short_lines = argc > 6 && std::string(argv[6]) == "short";
  if (topics < 3) {
    std::fprintf(stderr, "make_manual: too few topics\n");
    return 2;
  }
  // The big topic's share comes off the others' bytes: about 68 bytes a line.
  const uint64_t big_bytes = big_lines * 68;
  const size_t regular = big_lines > 0 ? topics - 1 : topics;
  const uint64_t regular_bytes = bytes > big_bytes ? bytes - big_bytes : 0;

  out.Put("Title:\x83\x78\x83\x93\x83\x60\x83\x7d\x81\x5b\x83\x4e\x95\xb6\x8f\x91");  // ベンチマーク文書
  const uint64_t start = out.written;
  for (size_t number = 0; number < regular; ++number) {
    uint64_t goal = start + regular_bytes * (number + 1) / regular;
    std::string name = TopicName(number);
    out.Put(number != 0 && random.Below(10) == 0 ? "@" + name : "Topic:" + name);
    if (random.Below(50) == 0) out.Put("Title:\x95\x5c\x8e\xa6");  // a title line inside a topic
    uint64_t left = goal > out.written ? goal - out.written : 0;
    PutText(&out, &random, regular, number, 1, left, number == 0 ? "FIRSTSCREEN " : "");
    if (random.Below(100) == 0) {
      out.Put("Hidden:notes");
      out.Put(Words(&random, 60));
    }
  }
  if (big_lines > 0) {
    std::string name = "big" + std::to_string(big_lines);
    out.Put("Topic:" + name);
    std::string copy_name = std::string(argv[1]) + ".big";
    out.copy = std::fopen(copy_name.c_str(), "wb");
    if (out.copy == nullptr) {
      std::perror(copy_name.c_str());
      return 1;
    }
    PutText(&out, &random, regular, regular, big_lines, 0, "BIGSCREEN ");
    std::fclose(out.copy);
  }
  std::fclose(out.file);
  return 0;
}
