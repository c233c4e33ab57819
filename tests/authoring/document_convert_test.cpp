// `kovex --convert=ENCODING DOCUMENT OUTPUT` and `kovex --check` on one
// document in each encoding, run as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/encodings.h"
#include "support/run_command.h"
#include "support/test_files.h"
#include "text/encoding.h"

namespace {

CommandRun Kovex(const std::string &arguments) {
  return RunCommand("LC_ALL=C.UTF-8 " + ShellQuote(KOVEX_BINARY) + " " + arguments);
}

// Topics, a link by a Japanese name and one by an ASCII name in another
// case, hidden text, a command, both line ends and a last line without one.
const std::string DOCUMENT =
    "Title:料理の本\r\n"
    "Topic:main\r\n"
    "天ぷらは <Tempura> と <揚げ物> の話\r\n"
    "Hidden:\n"
    "見えない\r\n"
    "Topic:tempura\r\n"
    "衣は薄く <run:@ls>\n"
    "@揚げ物\r\n"
    "油の温度は百八十度";

struct Way {
  Encoding from, to;
};
const Way WAYS[] = {{ENC_SJIS, ENC_UTF8}, {ENC_UTF8, ENC_SJIS}, {ENC_SJIS, ENC_EUC_JP},
                    {ENC_EUC_JP, ENC_SJIS}, {ENC_EUC_JP, ENC_UTF8}, {ENC_UTF8, ENC_EUC_JP}};

void Remove(std::initializer_list<const char *> names) {
  for (const char *name : names) std::remove(name);
}

// The index -M would write for the bytes: the offset after each marker line.
std::string Repeated(const std::string &text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::string IndexFor(const std::string &bytes, const std::string &title) {
  std::string index = title + "\r\n";
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    size_t next = end == std::string::npos ? bytes.size() : end + 1;
    std::string line = bytes.substr(at, next - at);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::string name;
    if (line.compare(0, 6, "Topic:") == 0) name = line.substr(6);
    else if (!line.empty() && line[0] == '@') name = line.substr(1);
    if (!name.empty() || line.compare(0, 6, "Topic:") == 0) {
      char number[16];
      std::snprintf(number, sizeof number, "%8zu:", next);
      index += number + name + "\r\n";
    }
    at = next;
  }
  return index;
}

TEST(DocumentConvert, EachWayKeepsTheTextAndItsLineEndsAndWritesTheIndex) {
  for (const Way &way : WAYS) {
    std::string trace = std::string(EncodingName(way.from)) + " to " + EncodingName(way.to);
    SCOPED_TRACE(trace);
    Remove({"in.txt", "in.IDX", "out.txt", "out.IDX"});
    WriteBytes("in.txt", Encoded(way.from, DOCUMENT));
    CommandRun run = Kovex("--convert=" + std::string(EncodingName(way.to)) + " in.txt out.txt");
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    std::string expected = Encoded(way.to, DOCUMENT);
    EXPECT_EQ(ReadBytes("out.txt"), expected);
    EXPECT_EQ(ReadBytes("out.IDX"), IndexFor(expected, Encoded(way.to, "料理の本")));
    EXPECT_EQ(run.output, "out.txt: " + std::string(EncodingName(way.to)) + " from " + EncodingName(way.from) + ", " +
                              std::to_string(expected.size()) + " bytes; index file out.IDX\n");
    // The converted document checks clean in its new encoding.
    CommandRun check = Kovex("--check out.txt");
    EXPECT_EQ(check.output, "out.txt: note: read as " + std::string(EncodingName(way.to)) + " (detected)\n");
    EXPECT_EQ(check.status, 0);
  }
  Remove({"in.txt", "in.IDX", "out.txt", "out.IDX"});
}

TEST(DocumentConvert, RefusesWhatItCannotWriteAndWritesNothing) {
  struct Refusal {
    const char *id;
    std::string document;
    std::string arguments;
    bool output_exists;
    std::string report;
    int status;
  };
  const Refusal cases[] = {
      {"character-sjis-lacks", "Topic:main\r\nab \xf0\x9f\x8d\xa4 c\r\n", "--convert=sjis in.txt out.txt", false,
       "in.txt:2: error: U+1F364 (0xF0 0x9F 0x8D 0xA4) at column 4 has no form in sjis; nothing written\n", 1},
      {"character-euc-lacks", "Topic:main\r\n\xe2\x91\xa0\xf0\x9f\x8d\xa4\r\n", "--convert=euc-jp in.txt out.txt",
       false, "in.txt:2: error: U+1F364 (0xF0 0x9F 0x8D 0xA4) at column 4 has no form in euc-jp; nothing written\n",
       1},
      {"no-character", Encoded(ENC_SJIS, "Topic:main\r\n日本\r\n") + "x\x80y\r\n",
       "--convert=utf-8 --encoding=sjis in.txt out.txt", false,
       "in.txt:3: error: byte 0x80 at column 2 is no character of sjis; nothing written (--check tells every such "
       "byte)\n",
       1},
      {"exists", "Topic:main\r\n", "--convert=euc-jp in.txt out.txt", true,
       "out.txt: error: exists; --force replaces it\n", 1},
      {"itself", "Topic:main\r\n", "--convert=euc-jp in.txt ./in.txt --force", false,
       "./in.txt: error: is the document or its index file; never replaced\n", 1},
      {"already", "Topic:main\r\n\xe3\x81\x82\r\n", "--convert=utf-8 in.txt out.txt", false,
       "in.txt: error: the document is in utf-8 already; nothing written (--encoding=NAME says what it is in)\n", 1},
  };
  for (const Refusal &c : cases) {
    SCOPED_TRACE(c.id);
    Remove({"in.txt", "in.IDX", "out.txt", "out.IDX"});
    WriteBytes("in.txt", c.document);
    if (c.output_exists) WriteBytes("out.txt", "mine");
    CommandRun run = Kovex(c.arguments);
    EXPECT_EQ(run.output, c.report);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(ReadBytes("in.txt"), c.document);
    EXPECT_EQ(ReadBytes("out.txt"), c.output_exists ? "mine" : "");
    EXPECT_FALSE(FileExists("out.IDX"));
  }
  // With --force the file in the way is replaced.
  WriteBytes("in.txt", "Topic:main\r\n\xe3\x81\x82\r\n");
  WriteBytes("out.txt", "mine");
  EXPECT_EQ(Kovex("--convert=sjis --force in.txt out.txt --encoding=utf-8").status, 0);
  EXPECT_EQ(ReadBytes("out.txt"), "Topic:main\r\n\x82\xa0\r\n");
  // The document's index file is never the output either.
  WriteBytes("in.IDX", "old index");
  CommandRun index = Kovex("--convert=euc-jp in.txt in.IDX --force");
  EXPECT_EQ(index.output, "in.IDX: error: is the document or its index file; never replaced\n");
  EXPECT_EQ(ReadBytes("in.IDX"), "old index");
  CommandRun usage = Kovex("--convert=latin-1 in.txt out.txt");
  EXPECT_NE(usage.errors.find("[--convert=latin-1]"), std::string::npos) << usage.errors;
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(Kovex("--convert=sjis in.txt").status, 2);
  Remove({"in.txt", "in.IDX", "out.txt", "out.IDX"});
}

// The check in each encoding: which it read, the bytes that are no
// character of it with line and column, and the encoding that reads them.
TEST(DocumentCheckEncodings, SaysWhatItReadAndWhatWouldReadItCleanly) {
  const std::string document = "Topic:main\r\n天ぷら <tempura>\r\nTopic:Tempura\r\n揚げ物\r\n";
  struct Case {
    const char *id;
    std::string bytes;
    std::string arguments;
    std::string report;
    int status;
  };
  const Case cases[] = {
      {"sjis", Encoded(ENC_SJIS, document), "doc.txt", "doc.txt: note: read as sjis (detected)\n", 0},
      {"euc-jp", Encoded(ENC_EUC_JP, document), "doc.txt", "doc.txt: note: read as euc-jp (detected)\n", 0},
      {"utf-8", document, "doc.txt", "doc.txt: note: read as utf-8 (detected)\n", 0},
      {"utf-8-lf", "Topic:main\n天ぷら\n", "doc.txt", "doc.txt: note: read as utf-8 (detected)\n", 0},
      {"utf-8-given", document, "--encoding=utf-8 doc.txt", "doc.txt: note: read as utf-8 (--encoding=utf-8)\n", 0},
      {"utf-8-forced-sjis", "Topic:main\r\nab\xe3\x81\x82\r\n", "--encoding=sjis doc.txt",
       "doc.txt: note: read as sjis (--encoding=sjis)\n"
       "doc.txt:2: error: invalid Shift-JIS: lead byte 0x82 at column 5 ends the line without its trail byte\n"
       "doc.txt: note: every byte reads as UTF-8: --encoding=utf-8 reads it so, and --convert=sjis "
       "--encoding=utf-8 writes it in Shift-JIS\n",
       1},
      {"sjis-forced-utf-8", Encoded(ENC_SJIS, "Topic:main\r\nあい\r\n"), "--encoding=utf-8 doc.txt",
       "doc.txt: note: read as utf-8 (--encoding=utf-8)\n"
       "doc.txt:2: error: invalid UTF-8: byte 0x82 at column 1 is no character\n"
       "doc.txt: note: every byte reads as Shift-JIS: --encoding=sjis reads it so, and --convert=utf-8 "
       "--encoding=sjis writes it in UTF-8\n",
       1},
      {"euc-cut", "Topic:main\r\nab\xa4\r\n", "--encoding=euc-jp doc.txt",
       "doc.txt: note: read as euc-jp (--encoding=euc-jp)\n"
       "doc.txt:2: error: invalid EUC-JP: lead byte 0xA4 at column 3 ends the line without the rest of its "
       "character\n"
       "doc.txt: note: every byte reads as Shift-JIS: --encoding=sjis reads it so, and --convert=euc-jp "
       "--encoding=sjis writes it in EUC-JP\n",
       1},
      {"utf-8-broken-everywhere", "Topic:main\r\n\xe3\x81x \xff\r\n", "--encoding=utf-8 doc.txt",
       "doc.txt: note: read as utf-8 (--encoding=utf-8)\n"
       "doc.txt:2: error: invalid UTF-8: lead byte 0xE3 at column 1 is followed by 0x81, which does not continue "
       "it\n",
       1},
      // The bytes as stored: a carriage return inside a line counts as a
      // column and continues no character, one before the line feed ends the
      // line's text, and the end mark ends the document.
      {"utf-8-returns-and-end", "Topic:main\r\nab\rc\xe3\x81x\r\nd\xe3\r\r\ne\xa4\x1a\xff\r\n",
       "--encoding=utf-8 doc.txt",
       "doc.txt: note: read as utf-8 (--encoding=utf-8)\n"
       "doc.txt:2: error: a carriage return at column 3 ends no line: the viewer drops it\n"
       "doc.txt:2: error: invalid UTF-8: lead byte 0xE3 at column 5 is followed by 0x81, which does not continue "
       "it\n"
       "doc.txt:3: error: a carriage return at column 3 ends no line: the viewer drops it\n"
       "doc.txt:3: error: invalid UTF-8: lead byte 0xE3 at column 2 is followed by 0x0D, which does not continue "
       "it\n"
       "doc.txt:4: error: invalid UTF-8: byte 0xA4 at column 2 is no character\n",
       1},
      // A byte-order mark is no part of line 1, which is a marker line, nor
      // of its columns; a last line without its end is tested too.
      {"utf-8-mark", "\xef\xbb\xbfTopic:main\nx\xe3\x81\x82\xff\n\xe3\x81", "doc.txt",
       "doc.txt: note: read as utf-8 (detected)\n"
       "doc.txt:2: error: invalid UTF-8: byte 0xFF at column 5 is no character\n"
       "doc.txt:3: error: invalid UTF-8: lead byte 0xE3 at column 1 is followed by 0x81, which does not continue "
       "it\n",
       1},
      // A line far longer than a piece (before the first topic, where no
      // mark-up counts), a character cut where the check's reading of the
      // stored bytes takes its next buffer.
      {"utf-8-long-line", Repeated("\xe3\x81\x82", 87380) + "\xe3\x81x\nTopic:main\n", "doc.txt",
       "doc.txt: note: read as utf-8 (detected)\n"
       "doc.txt:1: error: line longer than 4094 bytes: the viewer reads it as several lines\n"
       "doc.txt:1: error: invalid UTF-8: lead byte 0xE3 at column 262141 is followed by 0x81, which does not "
       "continue it\n"
       "doc.txt: note: every byte reads as Shift-JIS: --encoding=sjis reads it so, and --convert=utf-8 "
       "--encoding=sjis writes it in UTF-8\n",
       1},
      {"euc-jp-long-line", Repeated("\xa4\xa2", 131070) + "\xa4\nTopic:main\n", "--encoding=euc-jp doc.txt",
       "doc.txt: note: read as euc-jp (--encoding=euc-jp)\n"
       "doc.txt:1: error: line longer than 4094 bytes: the viewer reads it as several lines\n"
       "doc.txt:1: error: invalid EUC-JP: lead byte 0xA4 at column 262141 ends the line without the rest of its "
       "character\n"
       "doc.txt: note: every byte reads as Shift-JIS: --encoding=sjis reads it so, and --convert=euc-jp "
       "--encoding=sjis writes it in EUC-JP\n",
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    std::remove("doc.IDX");
    WriteBytes("doc.txt", c.bytes);
    CommandRun run = Kovex("--check " + c.arguments);
    EXPECT_EQ(run.output, c.report);
    EXPECT_EQ(run.status, c.status);
  }
  std::remove("doc.txt");
}

// Names that a byte-wise fold took for one are two topics, each reached by
// its own link; names that differ in the case of ASCII letters are still one.
TEST(DocumentCheckEncodings, NamesDifferingInASecondByteAreNoDuplicates) {
  const char *const twins[] = {"アイコ", "アイビ", "仕", "札", "使", "雑", "史", "捌", "司", "鯖", "嗣", "錆"};
  std::string links;
  for (const char *name : twins) links += " <" + std::string(name) + ">";
  std::string document = "Topic:main\r\n<guide>" + links + "\r\nTopic:Guide\r\n<main>\r\n";
  for (const char *name : twins) document += "Topic:" + std::string(name) + "\r\n";
  document += "Topic:GUIDE\r\n";
  for (Encoding encoding : {ENC_SJIS, ENC_EUC_JP, ENC_UTF8}) {
    SCOPED_TRACE(EncodingName(encoding));
    WriteBytes("doc.txt", Encoded(encoding, document));
    CommandRun run = Kovex("--check doc.txt");
    EXPECT_EQ(run.output, "doc.txt: note: read as " + std::string(EncodingName(encoding)) +
                              " (detected)\n"
                              "doc.txt:17: error: topic \"GUIDE\" has the name of the topic at line 3: no link or name "
                              "reaches it\n");
    EXPECT_EQ(run.status, 1);
  }
  std::remove("doc.txt");
}

}  // namespace
