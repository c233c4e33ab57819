// Every text of the program is defined in messages.cpp with its reading in
// UTF-8 above it. These tests read that file as a person would, take each
// definition's bytes as the compiler does, and hold them to the reading, so
// the readings can be trusted wherever the bytes cannot be read.
#include "base/messages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

struct Definition {
  std::string name;
  std::string reading;  // the UTF-8 comment, escapes taken
  std::string bytes;    // the literal's bytes
  int line;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// Appends the contents of every quoted literal in the text, escapes taken as
// C++ takes them (a hex escape runs to the first non-hex digit of its own
// literal, which is why the definitions split literals after one). Returns
// false on an escape these files do not use.
bool TakeLiterals(const std::string &text, std::string *out) {
  size_t at = 0;
  while ((at = text.find('"', at)) != std::string::npos) {
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] != '\\') {
        *out += text[at];
        continue;
      }
      char kind = text[++at];
      if (kind == 'x') {
        int value = 0;
        while (at + 1 < text.size() && HexDigit(text[at + 1]) >= 0) value = value * 16 + HexDigit(text[++at]);
        *out += static_cast<char>(value);
      } else if (kind == 'n') {
        *out += '\n';
      } else if (kind == 'r') {
        *out += '\r';
      } else if (kind == 't') {
        *out += '\t';
      } else if (kind == '"' || kind == '\\') {
        *out += kind;
      } else {
        return false;
      }
    }
    ++at;
  }
  return true;
}

std::vector<std::string> Lines(const std::string &path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadBytes(path));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<Definition> ReadDefinitions() {
  std::vector<Definition> found;
  std::vector<std::string> lines = Lines(KOVEX_SOURCE_DIR "/src/base/messages.cpp");
  std::string reading;
  bool has_reading = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (line.compare(0, 4, "// \"") == 0) {
      EXPECT_TRUE(TakeLiterals(line.substr(3), &reading)) << "line " << i + 1;
      has_reading = true;
      continue;
    }
    const std::string head = "const char ";
    if (line.compare(0, head.size(), head) == 0) {
      Definition definition;
      definition.name = line.substr(head.size(), line.find('[') - head.size());
      definition.reading = reading;
      definition.line = static_cast<int>(i + 1);
      EXPECT_TRUE(has_reading) << definition.name << " has no reading above it";
      std::string body = line.substr(line.find('=') + 1);
      while (body.find(';') == std::string::npos && i + 1 < lines.size()) body += lines[++i];
      EXPECT_TRUE(TakeLiterals(body, &definition.bytes)) << definition.name;
      found.push_back(definition);
    }
    reading.clear();
    has_reading = false;
  }
  return found;
}

TEST(Messages, EveryReadingIsItsTextsShiftJis) {
  std::vector<Definition> definitions = ReadDefinitions();
  ASSERT_FALSE(definitions.empty());
  for (const Definition &definition : definitions) {
    SCOPED_TRACE(definition.name + " at messages.cpp:" + std::to_string(definition.line));
    EXPECT_EQ(Utf8(definition.bytes), definition.reading);
    EXPECT_EQ(definition.bytes, Sjis(definition.reading));
  }
}

TEST(Messages, HeaderDeclaresExactlyTheDefinedTexts) {
  std::set<std::string> declared, defined;
  const std::string head = "extern const char ";
  for (const std::string &line : Lines(KOVEX_SOURCE_DIR "/src/base/messages.h"))
    if (line.compare(0, head.size(), head) == 0) declared.insert(line.substr(head.size(), line.find('[') - head.size()));
  for (const Definition &definition : ReadDefinitions()) {
    EXPECT_TRUE(defined.insert(definition.name).second) << definition.name << " defined twice";
  }
  EXPECT_EQ(declared, defined);
}

// The reading of the file agrees with the compiler on the forms that are easy
// to get wrong: a literal split after a hex escape, a backslash as the second
// byte of a double-byte character, quotes and line ends inside a text.
TEST(Messages, ReadingTheFileTakesTheBytesAsTheCompilerDoes) {
  struct Compiled {
    const char *name;
    const char *bytes;
  };
  const Compiled cases[] = {
      {"MSG_USAGE", MSG_USAGE},
      {"MSG_CANNOT_CREATE", MSG_CANNOT_CREATE},
      {"MSG_NO_MEMORY_FOR_TOPIC", MSG_NO_MEMORY_FOR_TOPIC},
      {"MSG_COPY_EDITED", MSG_COPY_EDITED},
  };
  std::vector<Definition> definitions = ReadDefinitions();
  for (const Compiled &compiled : cases) {
    SCOPED_TRACE(compiled.name);
    bool seen = false;
    for (const Definition &definition : definitions) {
      if (definition.name != compiled.name) continue;
      seen = true;
      EXPECT_EQ(definition.bytes, compiled.bytes);
    }
    EXPECT_TRUE(seen);
  }
  EXPECT_EQ(MSG_NO_MEMORY, Sjis("\nメモリーが不足しています"));
}

}  // namespace
