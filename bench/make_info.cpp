// Writes the Info file that matches a benchmark manual, for the reader that a
// person would otherwise use: the manual's topics as nodes, each after a 0x1F
// separator with a "File: ..., Node: ..." header, links as cross references,
// and a tag table with every node's offset at the end. It reads the manual as
// UTF-8 text with LF line ends (the manual converted), so the Info file holds
// the same text in the encoding a UTF-8 terminal shows.
//
//   make_info MANUAL_UTF8 OUTPUT
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// <text:target> becomes "*note text: target." and <target> "*note target::";
// the escapes \< and \\ lose their backslash.
std::string CrossReferences(const std::string &line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      out += line[++i];
      continue;
    }
    size_t close = line[i] == '<' ? line.find('>', i) : std::string::npos;
    if (close == std::string::npos) {
      out += line[i];
      continue;
    }
    std::string inner = line.substr(i + 1, close - i - 1);
    size_t colon = inner.find(':');
    if (colon == std::string::npos) out += "*note " + inner + "::";
    else out += "*note " + inner.substr(0, colon) + ": " + inner.substr(colon + 1) + ".";
    i = close;
  }
  return out;
}

bool Begins(const std::string &line, const char *word) {
  return line.compare(0, std::strlen(word), word) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_info MANUAL_UTF8 OUTPUT\n");
    return 2;
  }
  FILE *in = std::fopen(argv[1], "rb");
  FILE *out = std::fopen(argv[2], "wb");
  if (in == nullptr || out == nullptr) {
    std::perror("make_info");
    return 1;
  }
  std::string file_name = argv[2];
  if (file_name.rfind('/') != std::string::npos) file_name = file_name.substr(file_name.rfind('/') + 1);
  long offset = 0;
  auto put = [&](const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), out);
    offset += static_cast<long>(text.size());
  };
  put("This is " + file_name + ", made from a benchmark manual.\n\n");
  std::vector<std::pair<std::string, long>> tags;
  bool in_node = false;
  std::string line;
  char chunk[65536];
  auto take = [&](const std::string &text) {
    std::string name;
    if (Begins(text, "Topic:")) name = text.substr(6);
    else if (Begins(text, "@")) name = text.substr(1);
    if (!name.empty()) {
      tags.emplace_back(name, offset);
      put("\x1f\nFile: " + file_name + ",  Node: " + name + ",  Up: (dir)\n\n");
      in_node = true;
    } else if (Begins(text, "Hidden:")) {
      in_node = false;  // a hidden section shows in no node
    } else if (Begins(text, "Title:")) {
    } else if (in_node) {
      put(CrossReferences(text) + "\n");
    }
  };
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        take(line);
        line.clear();
      } else if (chunk[i] != '\r') {
        line += chunk[i];
      }
    }
  }
  if (!line.empty()) take(line);
  put("\x1f\nTag Table:\n");
  for (const auto &tag : tags) put("Node: " + tag.first + "\x7f" + std::to_string(tag.second) + "\n");
  put("\x1f\nEnd Tag Table\n");
  std::fclose(in);
  std::fclose(out);
  return 0;
}
