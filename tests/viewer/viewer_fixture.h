// Shared by the viewer tests: a capture of what the viewer writes, a small
// model of the screen (as large as the screen module says it is) that plays
// the captured sequences back, and
// topics built from lists of lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "document/topic_records.h"
#include "platform/output.h"
#include "viewer/screen.h"

// Captures everything the viewer writes while it lives. The viewer takes the
// terminal's size when it starts drawing; captured, it has no terminal, and
// without LINES and COLUMNS the size is 24 x 80.
struct Capture {
  std::string bytes;  // the unconverted Shift-JIS and sequences
  Capture() {
    unsetenv("LINES");
    unsetenv("COLUMNS");
    OutSetCapture(&bytes);
  }
  ~Capture() { OutSetCapture(nullptr); }
  std::string Take() {
    std::string taken = bytes;
    bytes.clear();
    return taken;
  }
};

// The screen as the captured bytes leave it. It knows exactly the sequences
// of the screen module: cursor position (or home), attribute 0 or 7, erase to
// end of row, delete line, insert line, erase screen, and the alternate
// screen's switches (taken as no change). Anything else fails the test.
struct ScreenModel {
  const int rows = ScreenRows(), columns = ScreenColumns();
  std::vector<std::string> cell;          // the byte in each column, by row
  std::vector<std::vector<bool>> reverse;  // shown in reverse video
  int row = 0, column = 0;
  bool reverse_on = false;

  ScreenModel()
      : cell(rows, std::string(columns, ' ')), reverse(rows, std::vector<bool>(columns, false)) {
    Clear();
  }
  void Clear() {
    for (int r = 0; r < rows; ++r) ClearRow(r, 0);
  }
  void ClearRow(int r, int from) {
    for (int c = from; c < columns; ++c) {
      cell[r][c] = ' ';
      reverse[r][c] = reverse_on;
    }
  }
  void Play(const std::string &bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] != '\x1b') {
        if (row >= 0 && row < rows && column >= 0 && column < columns) {
          cell[row][column] = bytes[i];
          reverse[row][column] = reverse_on;
        }
        ++column;
        ++i;
        continue;
      }
      ASSERT_LT(i + 1, bytes.size());
      ASSERT_EQ(bytes[i + 1], '[');
      size_t j = i + 2;
      if (bytes.compare(j, 6, "?1049h") == 0 || bytes.compare(j, 6, "?1049l") == 0) {
        i = j + 6;  // the switch to the alternate screen and back: one screen here
        continue;
      }
      std::vector<int> numbers{0};
      while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
        if (bytes[j] == ';') numbers.push_back(0);
        else numbers.back() = numbers.back() * 10 + (bytes[j] - '0');
        ++j;
      }
      ASSERT_LT(j, bytes.size());
      char final_byte = bytes[j];
      i = j + 1;
      switch (final_byte) {
        case 'H':  // no numbers: home
          ASSERT_TRUE(numbers.size() == 2u || (numbers.size() == 1u && numbers[0] == 0));
          row = numbers.size() == 2u ? numbers[0] - 1 : 0;
          column = numbers.size() == 2u ? numbers[1] - 1 : 0;
          break;
        case 'm':
          ASSERT_TRUE(numbers[0] == 0 || numbers[0] == 7);
          reverse_on = numbers[0] == 7;
          break;
        case 'K':
          if (row >= 0 && row < rows) ClearRow(row, column < columns ? column : columns - 1);
          break;
        case 'M':  // delete line: rows below move up, a blank row at the bottom
          for (int r = row; r < rows - 1; ++r) CopyRow(r, r + 1);
          BlankRow(rows - 1);
          break;
        case 'L':  // insert line: rows from here move down, the bottom row goes
          for (int r = rows - 1; r > row; --r) CopyRow(r, r - 1);
          BlankRow(row);
          break;
        case 'J':
          ASSERT_EQ(numbers[0], 2);
          Clear();
          break;
        default:
          FAIL() << "unexpected sequence final " << final_byte;
      }
    }
  }
  void CopyRow(int to, int from) {
    for (int c = 0; c < columns; ++c) {
      cell[to][c] = cell[from][c];
      reverse[to][c] = reverse[from][c];
    }
  }
  void BlankRow(int r) {
    for (int c = 0; c < columns; ++c) {
      cell[r][c] = ' ';
      reverse[r][c] = false;
    }
  }
  // The row's bytes with trailing blanks dropped.
  std::string Row(int r) const {
    const std::string &text = cell[r];
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
  }
};

// A topic whose Lines are the texts given; the caller frees it with FreeTopic.
inline Topic *MakeTopic(const char *name, const std::vector<std::string> &lines) {
  Topic *topic = NewTopic(name);
  for (const std::string &line : lines) AddLine(&topic->lines, line.c_str());
  return topic;
}

// n Lines named "line 0", "line 1", ...
inline std::vector<std::string> NumberedLines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

#include <unistd.h>

// Standard input replaced by a pipe that holds the bytes and then ends, so
// that the key reads of the viewer take them as typed keys and then see the
// end of input.
struct KeyInput {
  int saved_stdin;  // standard input before the test
  explicit KeyInput(const std::string &keys) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(fds[1]);
    saved_stdin = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
  }
  ~KeyInput() {
    dup2(saved_stdin, 0);
    close(saved_stdin);
  }
};
