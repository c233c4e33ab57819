// The run's status-1 ends: each reason the layers below give back comes out
// as its message, byte for byte, on standard error and ending with a line
// end, and the run ends with status 1.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "driver/run_end.h"
#include "platform/output.h"
#include "support/shift_jis.h"

namespace {

// A pattern that matches the message as the terminal gets it and nothing
// after it; Shift-JIS passed through may hold regex metacharacters.
std::string EndsWithMessage(const std::string &sjis) {
  std::string converted = OutConvert(sjis.data(), sjis.size(), false), pattern;
  for (char c : converted) {
    if (c != '\0' && std::strchr(".[]()*+?{}|^$\\", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

TEST(RunEnd, EachFailureGivesItsMessageAndStatusOne) {
  const std::string cannot_open = Sjis("ファイルをオープン出来ません");
  struct {
    const char *id;
    RunEnd end;
    const char *name;
    int error;
    std::string message;
  } cases[] = {
      {"topic without memory", END_NO_MEMORY_FOR_TOPIC, nullptr, 0, Sjis("メモリーが不足しています2\n")},
      {"no memory", END_NO_MEMORY, nullptr, 0, Sjis("\nメモリーが不足しています\n")},
      {"cannot open", END_CANNOT_OPEN, "no_such_document.txt", ENOENT,
       cannot_open + ": no_such_document.txt: " + std::strerror(ENOENT) + "\n"},
      {"unreadable", END_DOCUMENT_UNREADABLE, nullptr, 0, cannot_open + "\n"},
      {"no record", END_NO_DOCUMENT_RECORD, nullptr, 0, Sjis("ＫＶＦを作成出来ません\n")},
      {"no document name", END_NO_DOCUMENT_NAME, nullptr, 0,
       Sjis("文書のファイル名が指定されていません\nusage: [-Option ..] FileName\n使い方は kovex --help で表示されます\n")},
  };
  for (const auto &c : cases) {
    EXPECT_EXIT(
        {
          close(STDOUT_FILENO);  // nothing of it may need standard output
          EndRun(c.end, c.name, c.error);
        },
        ::testing::ExitedWithCode(1), EndsWithMessage(c.message))
        << c.id;
  }
}

// An open that failed is told by what failed: the host's refusal, a read
// error, the record itself or memory later on.
TEST(RunEnd, OpenFailuresMapToTheirEnds) {
  struct {
    OpenFailure failure;
    RunEnd end;
  } cases[] = {
      {{READ_ERROR, ENOENT, false}, END_CANNOT_OPEN},
      {{READ_ERROR, 0, false}, END_DOCUMENT_UNREADABLE},
      {{READ_NO_MEMORY, 0, true}, END_NO_DOCUMENT_RECORD},
      {{READ_NO_MEMORY, 0, false}, END_NO_MEMORY},
  };
  for (const auto &c : cases) EXPECT_EQ(EndOfOpen(&c.failure), c.end);
}

}  // namespace
