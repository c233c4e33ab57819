// The line parser written out step by step, one byte at a time, as the
// format describes it, with no shortcut: the parser proper takes runs of
// plain bytes whole, and the tests and the fuzz target hold it to this.
#pragma once

#include <string>
#include <vector>

struct ReferenceHotspot {
  int column;
  std::string text;
  std::string target;
  bool operator==(const ReferenceHotspot &other) const {
    return column == other.column && text == other.text && target == other.target;
  }
};

// The display text (cut at `display_limit` bytes) and the hotspots of one
// source line; a hotspot that would begin at or past the cut is left out.
inline std::string ReferenceParse(const std::string &line, std::vector<ReferenceHotspot> *hotspots,
                                  size_t parse_limit = 1023, size_t display_limit = 4095) {
  auto is_lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
  std::string source = line.substr(0, std::min(line.find('\0'), parse_limit));
  std::string display, text, target;
  int column = 0, start_column = 0;
  bool text_state = false, target_state = false, lead_state = false;
  auto put = [&](char c) {
    if (display.size() < display_limit) display += c;
    ++column;
  };
  for (size_t i = 0; i < source.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(source[i]);
    bool escape = b == '\\' && i + 1 < source.size();
    if (text_state) text += (escape && !lead_state) ? source[i + 1] : static_cast<char>(b);
    bool output = true;
    if (!lead_state) {
      if (b == '<') {
        text.clear();
        start_column = column + 1;
        text_state = true;
      } else if (b == '\t') {
        while (column % 8 != 7) put(' ');
        b = ' ';
      } else if (b == ':' && text_state) {
        text_state = false;
        target_state = true;
        target.clear();
        output = false;
      } else if (b == '>' && (text_state || target_state)) {
        std::string shown_text = text.substr(0, text.size() - 1);
        std::string to = target_state ? target : shown_text;
        text_state = target_state = false;
        if (static_cast<size_t>(start_column) < display_limit) hotspots->push_back({start_column, shown_text, to});
      } else if (escape) {
        b = static_cast<unsigned char>(source[++i]);
      }
    }
    if (output) {
      if (target_state) target += static_cast<char>(b);
      else put(static_cast<char>(b));
    }
    lead_state = lead_state ? false : is_lead(b);
  }
  return display;
}
