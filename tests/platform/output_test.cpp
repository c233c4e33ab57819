#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/output.h"
#include "support/terminal_columns.h"

namespace {
struct OutputTest : ::testing::Test {
  void SetUp() override { OutUseCodeset("UTF-8"); }
  void TearDown() override {
    OutSetCapture(nullptr);
    OutUseCodeset("UTF-8");
  }
};

std::string Convert(const std::string &sjis, bool placeholders = true) {
  return OutConvert(sjis.data(), sjis.size(), placeholders);
}


struct ConvertCase {
  const char *id;
  std::string sjis;
  bool placeholders;  // outside text
  std::string shown;
};

const ConvertCase CONVERT_CASES[] = {
    {"ascii", "Topic: main", true, "Topic: main"},
    {"wide-kana", "\x82\xA0\x82\xA2", true, "\xE3\x81\x82\xE3\x81\x84"},                 // two columns each
    {"box-drawing-gets-blank", "|\x84\xA1|", true, "|\xE2\x94\x8C |"},                    // one-column form
    {"greek-gets-blank", "\x83\x9F", true, "\xCE\x91 "},                                   // Alpha
    {"trail-5c-is-no-backslash", "\x95\x5C", true, "\xE8\xA1\xA8"},                        // 表
    {"half-width-katakana", "\xB1\xDF", true, "\xEF\xBD\xB1\xEF\xBE\x9F"},
    {"unmappable-pair", "a\x85\x40z", true, "a\xE3\x80\x93z"},
    {"lone-lead-at-end-is-a-blank", "ab\x82", true, "ab "},
    {"lead-before-non-trail", "\x82\x31", true, "?1"},
    {"lead-before-control", "\x82\x0A", false, "?\n"},
    {"bad-single-bytes", std::string("\x80\xA0\xFD\xFE\xFF", 5), true, "?????"},
    {"escape-in-outside-text", "a\x1B]52;c;x\x07" "b", true, "a?]52;c;x?b"},
    {"nul-and-del", std::string("\x00\x7F", 2), true, "??"},
    {"message-keeps-cr-lf", "\r\nx\n", false, "\r\nx\n"},
    {"outside-text-hides-cr-lf", "\r\nx", true, "??x"},
};

TEST_F(OutputTest, ConvertCases) {
  for (const ConvertCase &c : CONVERT_CASES) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Convert(c.sjis, c.placeholders), c.shown);
  }
}

TEST_F(OutputTest, EveryPairTakesTwoColumns) {
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      std::string shown = Convert(pair);
      ASSERT_EQ(Columns(shown), 2) << std::hex << lead << " " << trail;
    }
  }
}

// The forms are made when the program is built: each must still be the one
// the running C library's converter gives, or U+3013 where it gives none.
TEST_F(OutputTest, EveryPairShowsTheConvertersForm) {
  iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
  ASSERT_NE(to_utf8, reinterpret_cast<iconv_t>(-1));
  int formed = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      std::string form = ConverterForm(to_utf8, in, 2);
      int columns = form.empty() || static_cast<unsigned char>(form[0]) < 0xC2 ||
                            (form.size() == 2 && static_cast<unsigned char>(form[0]) == 0xC2 &&
                             static_cast<unsigned char>(form[1]) < 0xA0)
                        ? -1
                        : Columns(form);
      std::string expected = columns == 2 ? form : columns == 1 ? form + " " : std::string("\xE3\x80\x93");
      if (columns == 1 || columns == 2) ++formed;
      ASSERT_EQ(Convert(std::string(in, 2)), expected) << std::hex << lead << " " << trail;
    }
  }
  iconv_close(to_utf8);
  EXPECT_GT(formed, 7000);  // JIS X 0208 and the extensions all have forms
}

TEST_F(OutputTest, EverySingleByteTakesOneColumn) {
  for (int b = 0; b <= 0xFF; ++b) {
    std::string text{static_cast<char>(b), 'x'};  // a lead byte is followed by a non-trail byte
    std::string shown = Convert(text);
    ASSERT_EQ(Columns(shown), 2) << std::hex << b;
    ASSERT_EQ(shown.find_first_of(std::string("\x00\x1B\x7F\r\n", 5)), std::string::npos) << std::hex << b;
  }
}

TEST_F(OutputTest, PassThroughUnderShiftJisLocale) {
  for (const char *name : {"Shift_JIS", "SHIFT_JIS", "cp932", "SJIS"}) {
    OutUseCodeset(name);
    EXPECT_TRUE(OutPassThrough()) << name;
  }
  OutUseCodeset("SJIS");
  EXPECT_EQ(Convert("\x84\xA1\xB1" "a"), "\x84\xA1\xB1" "a");
  EXPECT_EQ(Convert("a\x1B[2J"), "a?[2J");  // outside text still never drives the terminal
  EXPECT_EQ(Convert("a\x82"), "a ");
  OutUseCodeset("UTF-8");
  EXPECT_FALSE(OutPassThrough());
}

// Names from the host (paths, options as typed, the system's error texts)
// are in the locale's encoding already: written as they are, never through
// the Shift-JIS conversion, with anything that could drive the terminal as
// the placeholder.
TEST_F(OutputTest, HostNamesAreWrittenInTheLocalesEncoding) {
  struct HostCase {
    const char *id;
    const char *codeset;
    std::string text, shown;
  };
  const HostCase cases[] = {
      {"UTF-8 passes", "UTF-8", "-\xe3\x81\xbb\xe3\x81\x92", "-\xe3\x81\xbb\xe3\x81\x92"},
      {"ASCII and a path", "UTF-8", "/tmp/doc.txt: No such file", "/tmp/doc.txt: No such file"},
      {"control bytes", "UTF-8", "a\x1b[2J\x07" "b\x7f", "a?[2J?b?"},
      {"a C1 control in UTF-8, a byte each", "UTF-8", "x\xc2\x9b" "2J", "x??2J"},
      {"bytes that are no UTF-8", "UTF-8", "\xff\xe3\x81 \xc0\xaf", "??? ??"},
      {"a single-byte locale", "ISO-8859-1", "caf\xe9 \x9b", "caf\xe9 ?"},
      {"a Shift-JIS locale", "SJIS", "\x83\x65\x83\x58\x83\x67\x1b", "\x83\x65\x83\x58\x83\x67?"},
  };
  for (const HostCase &c : cases) {
    SCOPED_TRACE(c.id);
    OutUseCodeset(c.codeset);
    EXPECT_EQ(OutHostForm(c.text.c_str()), c.shown);
  }
}

TEST_F(OutputTest, CaptureTakesTheRawBytes) {
  std::string captured;
  OutSetCapture(&captured);
  OutSequence("\x1B[1;1H");
  OutMessage("\n\x83\x81");
  OutFormat("[%s]!", "\x1B" "x");
  OutText("\x84\xA1\x00", 3);
  OutSetCapture(nullptr);
  EXPECT_EQ(captured, std::string("\x1B[1;1H\n\x83\x81[\x1Bx]!\x84\xA1\x00", 17));
}

// The viewer's alternate screen: switched once each way, and left before any
// message of the program's own, so that messages land on the normal screen
// (a status-1 end's message stays readable after the program).
TEST_F(OutputTest, MessagesLeaveTheAlternateScreenFirst) {
  const std::string enter = "\x1B[?1049h", leave = "\x1B[0m\x1B[?1049l";
  std::string captured;
  OutSetCapture(&captured);
  struct Case {
    const char *id;
    void (*write)();
    std::string expected;
  } cases[] = {
      {"sequence-stays", [] { OutSequence("\x1B[K"); }, "\x1B[K"},
      {"text-stays", [] { OutText("ab", 2); }, "ab"},
      {"message-leaves", [] { OutMessage("\nfailed"); }, leave + "\nfailed"},
      {"format-leaves", [] { OutFormat("[%s]", "x"); }, leave + "[x]"},
      {"host-text-leaves", [] { OutHost("name"); }, leave + "name"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    OutAlternateScreen(true);
    OutAlternateScreen(true);  // already on: nothing more
    EXPECT_TRUE(OutAlternateOn());
    c.write();
    OutAlternateScreen(false);
    EXPECT_FALSE(OutAlternateOn());
    bool left_by_write = c.expected.compare(0, leave.size(), leave) == 0;
    EXPECT_EQ(captured, enter + c.expected + (left_by_write ? "" : leave));
    captured.clear();
  }
  OutSetCapture(nullptr);
}

// Points standard output at a file for the writes of one test.
struct StdoutToFile {
  std::string path = ::testing::TempDir() + "kovex_output_" + std::to_string(getpid()) + ".out";
  int saved = -1;
  StdoutToFile() {
    OutFlush();
    std::fflush(stdout);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  std::string Finish() {
    OutFlush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string written;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
      char chunk[4096];
      size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) written.append(chunk, got);
      std::fclose(file);
    }
    std::remove(path.c_str());
    return written;
  }
};

TEST_F(OutputTest, WritesKeepEveryByteAcrossTheBuffer) {
  // Far more than one buffer, with pairs and wide forms at every offset.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += (i % 3 == 0) ? "\x84\xA1" : (i % 3 == 1) ? "\x82\xA0" : "x";
  std::string expected = "\x1B[2J\x1B[H" + Convert(text) + "\nEnd";  // the erase brings the cursor home
  StdoutToFile redirect;
  OutSequence("\x1B[2J");
  OutText(text.data(), text.size());
  OutMessage("\nEnd");
  std::string written = redirect.Finish();
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

// On the normal screen a message comes in the normal look, whatever look the
// sequences before it set; the reset goes out only when a look is set.
TEST_F(OutputTest, MessagesOnTheNormalScreenComeInTheNormalLook) {
  const std::string reset = "\x1B[0m";
  struct Case {
    const char *id;
    std::vector<const char *> sequences;
    bool reset_before;
  } cases[] = {
      {"colours", {"\x1B[97;44m"}, true},
      {"reverse, then a cursor move", {"\x1B[7m", "\x1B[3;1H", "\x1B[K"}, true},
      {"reset", {"\x1B[7m", "\x1B[0m"}, false},
      {"short reset", {"\x1B[31;40m", "\x1B[m"}, false},
      {"no look at all", {"\x1B[2;1H"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    StdoutToFile redirect;
    OutSequence("\x1B[0m");  // from the normal look
    std::string expected = reset;
    for (const char *sequence : c.sequences) {
      OutSequence(sequence);
      expected += sequence;
    }
    OutMessage("\nmessage");
    OutNormalLook();  // the message left the normal look: nothing more
    EXPECT_EQ(redirect.Finish(), expected + (c.reset_before ? reset : "") + "\nmessage");
  }
  // A signal handler's reset goes out at once, ahead of what is buffered.
  StdoutToFile redirect;
  OutSequence("\x1B[93;41m");
  OutNormalLookAtOnce();
  OutSequence("\x1B[0m");
  EXPECT_EQ(redirect.Finish(), reset + "\x1B[93;41m" + reset);
}

TEST_F(OutputTest, LongSequencePassesWhole) {
  std::string sequence(70000, 'q');
  StdoutToFile redirect;
  OutSequence("<");
  OutSequenceBytes(sequence.data(), sequence.size());
  OutSequence(">");
  EXPECT_EQ(redirect.Finish(), "<" + sequence + ">");
}
}  // namespace
