// The history file's text: what is written is read back the same, bytes
// that could end a line or part a field included, and what is not ours is
// not taken.
#include "settings/history_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

void Take(void *context, const char *name, const char *text) {
  static_cast<Texts *>(context)->push_back(std::string(name) + "|" + text);
}

Texts Parse(const std::string &bytes, bool *ours = nullptr) {
  Texts texts;
  bool parsed = ParseHistoryFile(bytes.data(), bytes.size(), Take, &texts);
  if (ours != nullptr) *ours = parsed;
  return texts;
}

TEST(HistoryFile, WrittenTextsComeBackAsTheyWere) {
  HistoryFileBytes file;
  StartHistoryFile(&file);
  const Texts written = {"search|needle", "search|two words", "goto|main", "filter|100%\r\nx\x1b[2J",
                         "search|\x93\xfa\x96\x7b"};
  for (const std::string &entry : written) {
    size_t bar = entry.find('|');
    AddHistoryText(&file, entry.substr(0, bar).c_str(), entry.substr(bar + 1).c_str());
  }
  ASSERT_FALSE(file.failed);
  std::string bytes(file.bytes, file.size);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
  EXPECT_NE(bytes.find("filter 100%25%0D%0Ax%1B[2J\n"), std::string::npos) << bytes;
  EXPECT_EQ(Parse(bytes), written);
  FreeHistoryFile(&file);
}

TEST(HistoryFile, WhatNoVersionWroteIsPassedOver) {
  const struct {
    const char *id;
    std::string bytes;
    bool ours;
    Texts texts;
  } cases[] = {
      {"empty", "", false, {}},
      {"another-file", "kovex state 1\nsearch x\n", false, {}},
      {"header-with-more", "kovex history 10\nsearch x\n", false, {}},
      {"header-alone", "kovex history 1", true, {}},
      {"dos-line-ends", "kovex history 1\r\nsearch a\r\ngoto b\r\n", true, {"search|a", "goto|b"}},
      {"later-names-and-bad-lines", "kovex history 1\nlater x\nnoblank\nsearch %zz\nsearch \nsearch %00x\nsearch ok\n",
       true, {"later|x", "search|ok"}},
      {"no-last-line-end", "kovex history 1\nsearch last", true, {"search|last"}},
  };
  for (const auto &c : cases) {
    bool ours;
    Texts texts = Parse(c.bytes, &ours);
    EXPECT_EQ(ours, c.ours) << c.id;
    EXPECT_EQ(texts, c.texts) << c.id;
  }
}

}  // namespace
