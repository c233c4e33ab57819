// The UTF-8 work file on any topic bytes and any edit. The input is a topic,
// a zero byte, and a replacement line. The topic's own work text always comes
// back as no change; the work text with one line replaced by the replacement
// comes back (when it converts) as the topic's bytes with only that line's
// bytes different: every other line keeps its bytes, its line end included;
// and that line joined with the next is never refused for a U+FFFD.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editing/work_encoding.h"

namespace {

std::vector<std::string> SplitKeepingEnds(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t feed = text.find('\n', at);
    size_t stop = feed == std::string::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(at, stop - at));
    at = stop;
  }
  return lines;
}

std::string Take(const std::string &topic, const std::string &edited, WorkOutcome *outcome) {
  WorkBytes sjis{nullptr, 0, 0};
  WorkRefusal refusal{0, 0, false};
  *outcome = TakeWorkText(ENC_SJIS, topic.data(), topic.size(), edited.data(), edited.size(), "\r\n", &sjis, &refusal);
  std::string bytes(sjis.bytes == nullptr ? "" : sjis.bytes, sjis.length);
  FreeWorkBytes(&sjis);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *bytes = reinterpret_cast<const char *>(data);
  const char *zero = static_cast<const char *>(std::memchr(bytes, 0, size));
  std::string topic(bytes, zero == nullptr ? size : static_cast<size_t>(zero - bytes));
  std::string replacement = zero == nullptr ? "" : std::string(zero + 1, bytes + size);
  // A line of the topic's, and of the edit, never holds a line feed; a CR
  // at its end would be taken for a line end.
  for (char &c : replacement)
    if (c == '\n' || c == '\r') c = ' ';
  while (!topic.empty() && topic.back() == '\r') topic.pop_back();

  WorkBytes work{nullptr, 0, 0};
  if (MakeWorkText(ENC_SJIS, topic.data(), topic.size(), &work) != 0) std::abort();
  std::string work_text(work.bytes == nullptr ? "" : work.bytes, work.length);
  FreeWorkBytes(&work);

  WorkOutcome outcome;
  Take(topic, work_text, &outcome);
  if (outcome != WORK_UNCHANGED) std::abort();

  std::vector<std::string> old_lines = SplitKeepingEnds(topic), work_lines = SplitKeepingEnds(work_text);
  if (old_lines.size() != work_lines.size()) std::abort();
  if (old_lines.empty()) return 0;
  // A replacement that repeats a line of the topic may take that line's
  // bytes or stand for a moved one; only a text of its own is checked.
  for (const std::string &line : work_lines)
    if (line == replacement + "\n") return 0;
  size_t k = static_cast<unsigned char>(replacement.empty() ? 0 : replacement[0]) % old_lines.size();
  std::vector<std::string> edited_lines = work_lines;
  edited_lines[k] = replacement + "\n";
  std::string edited;
  for (const std::string &line : edited_lines) edited += line;
  std::string back = Take(topic, edited, &outcome);
  if (outcome == WORK_FAILED) std::abort();

  // Line k joined with the next: every U+FFFD of the two still has its
  // unmapped bytes to take back, so the join is never refused for one.
  if (work_lines.size() >= 2) {
    size_t first = k + 1 < work_lines.size() ? k : k - 1;
    std::vector<std::string> joined = work_lines;
    joined[first].pop_back();
    joined[first] += joined[first + 1];
    joined.erase(joined.begin() + static_cast<long>(first) + 1);
    std::string text;
    for (const std::string &line : joined) text += line;
    WorkBytes sjis{nullptr, 0, 0};
    WorkRefusal refusal{0, 0, false};
    WorkOutcome join = TakeWorkText(ENC_SJIS, topic.data(), topic.size(), text.data(), text.size(), "\r\n", &sjis, &refusal);
    FreeWorkBytes(&sjis);
    if (join == WORK_FAILED || (join == WORK_REFUSED && refusal.character == 0xFFFD && !refusal.not_utf8)) std::abort();
  }
  if (outcome != WORK_CHANGED) return 0;
  std::string before, after;
  for (size_t i = 0; i < k; ++i) before += old_lines[i];
  for (size_t i = k + 1; i < old_lines.size(); ++i) after += old_lines[i];
  if (back.size() < before.size() + after.size() || back.compare(0, before.size(), before) != 0 ||
      back.compare(back.size() - after.size(), after.size(), after) != 0)
    std::abort();
  return 0;
}
