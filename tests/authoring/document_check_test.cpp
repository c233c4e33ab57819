// The author's check, run as a user runs it: `kovex --check DOCUMENT` on small
// documents that each hold one fault, with the report and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

// Runs the program through the shell, so both paths are quoted. The fixed locale makes the
// expected text hold on every machine: the reports carry Japanese names in UTF-8, and the system's
// own error words are compared letter for letter.
CommandRun Check(const std::string &document) {
  return RunCommand("LC_ALL=C.UTF-8 " + ShellQuote(KOVEX_BINARY) + " --check " + ShellQuote(document));
}

struct CheckCase {
  const char *id;
  std::string document;  // Shift-JIS, CR LF
  // Each entry pairs a topic with the byte offset just after its topic line, both line-end bytes
  // counted. In index-fits, Title:T takes 9 bytes and Topic:main 12, so main starts at 21; the
  // link line adds 5 and Topic:a 9, which gives 35.
  std::string index;     // the index file beside it; none when empty
  std::string report;    // UTF-8, as the terminal shows it
  // 0 when there is nothing to report or only notes, 1 as soon as one error is reported. A
  // document that cannot be read gives 2, tested further down.
  int status;
};

std::string Lines(std::initializer_list<std::string> lines) { return CrLf(lines); }

TEST(DocumentCheck, EachFaultIsReportedWhereItStands) {
  const std::string long_line(1100, 'a');
  const std::string tabs(600, '\t');
  const CheckCase cases[] = {
      {"clean", Lines({"Title:t", "Topic:main", "see <A> and <run:@ls>", "Topic:a", "back to <Main>"}), "", "", 0},
      {"missing-link", Lines({"Topic:main", "see <gone>", "and <" + Sjis("移動:行き先") + ">"}), "",
       "doc.txt:2: error: link to a topic that does not exist: \"gone\"\n"
       "doc.txt:3: error: link to a topic that does not exist: \"行き先\"\n",
       1},
      {"two-topics-one-name", Lines({"Topic:main", "<x>", "Topic:x", "<main>", "@X"}), "",
       "doc.txt:5: error: topic \"X\" has the name of the topic at line 3: no link or name reaches it\n", 1},
      {"unreached-is-a-note", Lines({"Topic:main", "text", "Topic:" + Sjis("孤立")}), "",
       "doc.txt:3: note: topic \"孤立\" is not reached by links from \"main\" (next and previous topic still reach "
       "it)\n",
       0},
      {"no-main", Lines({"Topic: main", "text"}), "",
       "doc.txt:1: error: no topic is named \"main\": the viewer has nothing to show first\n", 1},
      {"lead-without-trail", Lines({"Topic:main", "ab\x82 c"}), "",
       "doc.txt:2: error: invalid Shift-JIS: lead byte 0x82 at column 3 is followed by 0x20, which is no trail byte\n",
       1},
      {"lead-at-line-end", Lines({"Topic:main", Sjis("日本") + "\x88"}), "",
       "doc.txt:2: error: invalid Shift-JIS: lead byte 0x88 at column 5 ends the line without its trail byte\n", 1},
      {"no-character", Lines({"Hidden:", "x\xFDy", "Topic:main"}), "",
       "doc.txt:2: error: invalid Shift-JIS: byte 0xFD at column 2 is no character\n", 1},
      {"source-cut", Lines({"Topic:main", long_line, long_line + "<main>"}), "",
       "doc.txt:2: error: line of 1100 bytes: the viewer shows only its first 1023\n"
       "doc.txt:3: error: line of 1106 bytes: the viewer shows only its first 1023, and the mark-up after them is "
       "lost\n",
       1},
      {"display-cut", Lines({"Topic:main", tabs + "<main>"}), "",
       "doc.txt:2: error: the viewer cuts the display text of this line at 4095 bytes (tabs widen it), and 1 hotspot "
       "past it is lost\n",
       1},
      {"piece-split", Lines({"Topic:main", std::string(5000, 'b')}), "",
       "doc.txt:2: error: line longer than 4094 bytes: the viewer reads it as several lines\n"
       "doc.txt:2: error: line of 4094 bytes: the viewer shows only its first 1023\n",
       1},
      {"zero-byte", Lines({"Topic:main", std::string("ab\0cd", 5)}), "",
       "doc.txt:2: error: a zero byte at column 3: the viewer shows nothing after it\n", 1},
      {"long-piece-read-not-in-place", Lines({"Topic:main", "x\ry" + std::string(1100, 'a') + "<main>"}), "",
       "doc.txt:2: error: a carriage return at column 2 ends no line: the viewer drops it\n"
       "doc.txt:2: error: line of 1108 bytes: the viewer shows only its first 1023, and the mark-up after them is "
       "lost\n",
       1},
      // A CR LF line pasted among others came back from an edit as CR CR LF.
      {"lone-carriage-returns", Lines({"Topic:main", "doubled\r", "inside\rit", "\r", "fine"}), "",
       "doc.txt:2: error: a carriage return at column 8 ends no line: the viewer drops it\n"
       "doc.txt:3: error: a carriage return at column 7 ends no line: the viewer drops it\n"
       "doc.txt:4: error: a carriage return at column 1 ends no line: the viewer drops it\n",
       1},
      {"unclosed-hotspot", Lines({"Topic:main", "see <main and more"}), "",
       "doc.txt:2: error: hotspot at column 5 has no closing \">\": it shows as text\n", 1},
      {"escaped-is-no-hotspot", Lines({"Topic:main", "a \\<b and \x95\\<main>"}), "", "", 0},
      {"index-fits", Lines({"Title:T", "Topic:main", "<a>", "Topic:a", "<main>"}),
       Lines({"T", "      21:main", "      35:a"}), "", 0},
      {"index-stale", Lines({"Title:T", "Topic:main", "<a>", "Topic:a", "<main>", "Topic:b"}),
       Lines({"Old", "      21:main", "      30:a", "      50:gone"}),
       "doc.txt:6: note: topic \"b\" is not reached by links from \"main\" (next and previous topic still reach "
       "it)\n"
       "doc.IDX:1: error: the title \"Old\" differs from the document's; -M would write \"T\"\n"
       "doc.IDX:3: error: entry \"a\" at offset 30 is not the start of its topic; -M would write \"      35:a\"\n"
       "doc.IDX:4: error: entry \"gone\" names no topic of the document; -M would write no line for it\n"
       "doc.IDX:4: error: topic \"b\" (document line 6) is missing; -M would write \"      52:b\"\n",
       1},
  };
  for (const CheckCase &c : cases) {
    SCOPED_TRACE(c.id);
    std::remove("doc.IDX");
    WriteBytes("doc.txt", c.document);
    if (!c.index.empty()) WriteBytes("doc.IDX", c.index);
    CommandRun run = Check("doc.txt");
    EXPECT_EQ(run.output, "doc.txt: note: read as sjis (detected)\n" + c.report);
    EXPECT_EQ(run.status, c.status);
  }
  std::remove("doc.IDX");
}

TEST(DocumentCheck, UnreadableDocumentAndWrongArguments) {
  CommandRun missing = Check("no-such-document.txt");
  EXPECT_EQ(missing.output, "no-such-document.txt: error: the document cannot be read: No such file or directory\n");
  EXPECT_EQ(missing.status, 2);
  CommandRun bare = RunCommand(ShellQuote(KOVEX_BINARY) + " --check");
  EXPECT_EQ(bare.output, "");
  EXPECT_EQ(bare.errors, "usage: kovex --check [--encoding=NAME] DOCUMENT\n");
  EXPECT_EQ(bare.status, 2);
}

// The bundled guide, and the README's example document for authors.
TEST(DocumentCheck, SamplesHaveNoFaults) {
  for (const char *sample : {"guide.txt", "recipes.txt"}) {
    std::string path = std::string(KOVEX_SOURCE_DIR) + "/samples/" + sample;
    CommandRun run = Check(path);
    EXPECT_EQ(run.output, path + ": note: read as sjis (detected)\n") << sample;
    EXPECT_EQ(run.status, 0) << sample;
  }
}

}  // namespace
