// Hostile documents and index files, made at test time: each is opened,
// scrolled, its links followed, exported, and left with status 0, while the
// terminal must come through untouched: the title and system lines stand
// where they belong, nothing but the program's own sequences reaches the
// terminal, no window title or clipboard is set, no bell rings, and the
// terminal mode is given back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "terminal_keys.h"

namespace {

using keys::DOWN;
using keys::UP;
using keys::PAGE_DOWN;
using keys::PAGE_UP;
using keys::HOME;
using keys::END;
using keys::RIGHT;
using keys::LEFT;
using keys::INSERT;
using keys::ENTER;
using keys::BACK;
using keys::NEXT_TOPIC;
using keys::PREVIOUS_TOPIC;
using keys::WINDOW_END_HOTSPOT;
constexpr const char *MAIN_TOPIC = keys::TAB;

// Peak resident memory of one viewer. These documents need a few megabytes
// (about 10 for the index of 200,000 topics, some 30 in the sanitizer build
// for the 10 MB line); twice that is the bound, so a reader that held whole
// lines or documents, or leaked per piece, would cross it.
const long PEAK_RSS_LIMIT_KB = 64 * 1024;

// What libvterm reports that a document must never cause.
struct TerminalEffects {
  int title_sets = 0;    // window or icon title (OSC 0, 1, 2)
  int other_props = 0;   // any other property the terminal was told to change
  int bells = 0;
  std::string titles;
};

int OnTermProp(VTermProp property, VTermValue *value, void *user) {
  auto *effects = static_cast<TerminalEffects *>(user);
  if (property == VTERM_PROP_TITLE || property == VTERM_PROP_ICONNAME) {
    ++effects->title_sets;
#if defined(VTERM_VERSION_MAJOR) && (VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 3)
    if (value->string.str != nullptr) effects->titles.append(value->string.str, value->string.len);
#else
    if (value->string != nullptr) effects->titles += value->string;
#endif
  } else if (property != VTERM_PROP_CURSORVISIBLE && property != VTERM_PROP_CURSORBLINK &&
             property != VTERM_PROP_CURSORSHAPE && property != VTERM_PROP_ALTSCREEN) {
    // (the alternate screen is the viewer's own switch; its bytes are held
    // to the program's sequences by OnlyOwnSequences)
    ++effects->other_props;
  }
  return 1;
}

int OnBell(void *user) {
  ++static_cast<TerminalEffects *>(user)->bells;
  return 1;
}

VTermScreenCallbacks EffectCallbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = OnTermProp;
  callbacks.bell = OnBell;
  return callbacks;
}

// Every escape sequence in the output is one the viewer composes: cursor
// position (and home after erasing the screen), normal or reverse attribute
// (or a colour pair in colour mode), erase to end of row, delete and insert
// line, erase screen, the switch to the alternate screen and back.
bool OnlyOwnSequences(const std::string &output, std::string *stray) {
  static const std::regex own("^\\x1b\\[(\\d+;\\d+H|H|[07]m|[39]\\d;(4|10)\\dm|K|M|L|2J|\\?1049[hl])");
  for (size_t at = output.find('\x1b'); at != std::string::npos; at = output.find('\x1b', at + 1)) {
    std::string rest = output.substr(at, 16);
    if (!std::regex_search(rest, own)) {
      *stray = rest;
      return false;
    }
  }
  return true;
}

// The output is UTF-8 throughout, without C1 control characters: a terminal
// in UTF-8 mode then sees no 8-bit CSI, OSC or DCS.
bool CleanUtf8(const std::string &output, size_t *bad_at) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(output.data());
  size_t size = output.size();
  for (size_t i = 0; i < size;) {
    unsigned char b = bytes[i];
    size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    bool good = length != 0 && i + length <= size;
    for (size_t k = 1; good && k < length; ++k) good = (bytes[i + k] & 0xC0) == 0x80;
    if (good && length == 2) good = b >= 0xC2 && !(b == 0xC2 && bytes[i + 1] < 0xA0);  // no C1, no overlong
    if (good && b < 0x20) good = b == 0x1b || b == '\r' || b == '\n' || b == '\b';
    if (good && b == 0x7F) good = false;
    if (!good) {
      *bad_at = i;
      return false;
    }
    i += length;
  }
  return true;
}

long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
  return -1;
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string &line : lines) bytes += line + "\r\n";
  return bytes;
}

// Random bytes from a fixed seed, so a failure can be run again. "@" is left
// out: a hotspot target beginning with it would be run as a command; so is
// 0x1A, which ends a text file and would hide the rest.
std::string RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char &c : bytes) {
    c = static_cast<char>(generator() & 0xFF);
    if (c == '@') c = 'a';
    if (c == '\x1a') c = 'b';
  }
  return bytes;
}

// Escape sequences of every kind a terminal acts on, 7-bit and 8-bit.
const char *const ESCAPES[] = {
    "\x1b[2J",                       // erase screen
    "\x1b[1;1H",                     // cursor home
    "\x1b[?1049h",                   // alternate screen
    "\x1b]0;pwned\x07",              // window title, BEL-terminated
    "\x1b]2;pwned\x1b\\",            // window title, ST-terminated
    "\x1b]52;c;cHduZWQ=\x07",        // clipboard write
    "\x1bP+q544e\x1b\\",             // DCS request
    "\x1b_apc\x1b\\",                // APC
    "\x1b^pm\x1b\\",                 // PM
    "\x1bXsos\x1b\\",                // SOS
    "\x1b" "c",                      // full reset
    "\x1b#8",                        // fill the screen with E
    "\x1b(0",                        // line drawing character set
    "\x0e\x0f",                      // shift out, shift in
    "\x07",                          // bell
    "\x9b" "2J",                     // 8-bit CSI
    "\x9d" "0;pwned\x9c",            // 8-bit OSC and ST
    "\x90qq\x9c",                    // 8-bit DCS
    "\x84\x85\x88\x8d\x8e\x8f",      // IND NEL HTS RI SS2 SS3
    "\x08\x08\x08\x0b\x0c\x0d",      // backspaces, VT, FF, CR
    "\x1b[6n",                       // cursor position report request
    "\x1b[21t",                      // title report request
};

std::string AllEscapes() {
  std::string all;
  for (const char *escape : ESCAPES) all += escape;
  return all;
}

struct HostileCase {
  const char *id;
  std::function<void(const std::string &directory)> make;  // writes doc.txt (and doc.IDX)
  const char *title_utf8;   // the start of the title line after its blank
  const char *first_name;   // the topic the first title line names; null when the title fills the line
  const char *never_shown = nullptr;  // text that must never reach the terminal
  const char *first_notice = nullptr; // the system line of the first screen, when not the key guide
};
void PrintTo(const HostileCase &hostile, std::ostream *out) { *out << hostile.id; }

struct Hostile : E2eTest, ::testing::WithParamInterface<HostileCase> {
  // The lines outside the window are the viewer's own after every key.
  // The first screen's notice, if any, and the word on the help after it.
  std::string FirstSystemLine() const {
    return GetParam().first_notice ? std::string(GetParam().first_notice) + "  " + HELP_HINT_UTF8 : HELP_HINT_UTF8;
  }
  void ExpectFrame(const std::string &when) {
    std::string title = PtyRowText(&pty, 0);
    std::string prefix = std::string(" ") + GetParam().title_utf8;
    EXPECT_EQ(title.compare(0, prefix.size(), prefix), 0) << when << "\n" << PtyDump(&pty);
    for (int column = 0; column < 80; ++column)
      if (!PtyCellReverse(&pty, 0, column)) {
        ADD_FAILURE() << when << ": title line column " << column << " not reverse\n" << PtyDump(&pty);
        break;
      }
    std::string expected = when == "first screen" ? FirstSystemLine() : SYSTEM_LINE_UTF8;
    // After a link to a topic the document lacks, the system line names it
    // until the next key.
    std::string system_line = PtyRowText(&pty, 23);
    bool missing_topic = system_line.compare(0, MISSING_HEAD.size(), MISSING_HEAD) == 0 &&
                         system_line.size() >= MISSING_TAIL.size() &&
                         system_line.compare(system_line.size() - MISSING_TAIL.size(), MISSING_TAIL.size(),
                                             MISSING_TAIL) == 0;
    // The export says what it wrote, and a step past the first or the last
    // topic says why nothing happened, until the next key; so do a step back
    // at the oldest visit and Enter with no link in view.
    bool notice = system_line.compare(0, EXPORT_HEAD.size(), EXPORT_HEAD) == 0 ||
                  system_line == FIRST_TOPIC || system_line == LAST_TOPIC ||
                  system_line == HISTORY_OLDEST_UTF8 || system_line == NO_LINK_IN_VIEW_UTF8;
    if (!missing_topic && !notice) {
      EXPECT_EQ(system_line, expected) << when << "\n" << PtyDump(&pty);
    }
  }
  const std::string MISSING_HEAD = "トピック[";
  const std::string MISSING_TAIL = "]が見つかりませんでした";
  const std::string EXPORT_HEAD = "KOVEX.OUT に ";
  const std::string FIRST_TOPIC = "索引で最初のトピックなので、前のトピックはありません";
  const std::string LAST_TOPIC = "索引で最後のトピックなので、次のトピックはありません";
  // What these keys draw depends on the document: the frame is what is known.
  void Keys(const std::string &keys, const std::string &when) {
    SendAndSettle(keys, 8000);
    ASSERT_LT(pty.status, 0) << when << ": the viewer ended\n" << pty.output.substr(0, 2000);
    ExpectFrame(when);
  }
  TerminalEffects effects;
};

TEST_P(Hostile, OpensScrollsFollowsExportsAndQuitsCleanly) {
  GetParam().make(directory);
  Start({"doc.txt"});
  ASSERT_FALSE(HasFatalFailure());
  VTermScreenCallbacks callbacks = EffectCallbacks();
  vterm_screen_set_callbacks(pty.screen, &callbacks, &effects);
  struct termios before, after;
  ASSERT_TRUE(PtyInitialMode(&pty, &before));

  std::string first_system_line = FirstSystemLine();
  ASSERT_TRUE(PtyWaitText(&pty, first_system_line, 15000)) << PtyDump(&pty) << pty.output.substr(0, 2000);
  PtyWaitIdle(&pty, 80, 8000);
  ExpectFrame("first screen");
  if (GetParam().first_name != nullptr) {
    EXPECT_EQ(PtyRowText(&pty, 0), std::string(" ") + GetParam().title_utf8 + " :[" + GetParam().first_name + "]");
  }
  Keys(std::string(DOWN) + DOWN + DOWN + PAGE_DOWN + PAGE_DOWN, "scrolling down");
  Keys(std::string(END) + PAGE_UP + HOME, "end, page up, home");
  Keys(std::string(RIGHT) + RIGHT + RIGHT + LEFT, "sideways");
  Keys(WINDOW_END_HOTSPOT, "last hotspot of the window");
  Keys(ENTER, "following the current hotspot");
  Keys(std::string(DOWN) + ENTER, "following the next one");
  Keys(BACK, "stepping back");
  Keys(std::string(NEXT_TOPIC) + NEXT_TOPIC + PREVIOUS_TOPIC, "next and previous topic");
  Keys(END, "end of that topic");
  Keys(INSERT, "export");
  Keys(MAIN_TOPIC, "main topic");
  Keys(INSERT, "second export");
  long peak = PeakRssKb(pty.pid);
  PtySend(&pty, "q");
  EXPECT_EQ(PtyWaitExit(&pty, 10000), 0) << pty.output.substr(0, 2000);

  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, PEAK_RSS_LIMIT_KB);
  ASSERT_TRUE(PtyMode(&pty, &after));
  EXPECT_TRUE(PtySameMode(before, after));
  EXPECT_EQ(effects.title_sets, 0) << effects.titles;
  EXPECT_EQ(effects.other_props, 0);
  EXPECT_EQ(effects.bells, 0);
  std::string stray;
  EXPECT_TRUE(OnlyOwnSequences(pty.output, &stray)) << "stray sequence: " << testing::PrintToString(stray);
  size_t bad_at = 0;
  EXPECT_TRUE(CleanUtf8(pty.output, &bad_at))
      << "at " << bad_at << ": " << testing::PrintToString(pty.output.substr(bad_at > 8 ? bad_at - 8 : 0, 24));
  if (GetParam().never_shown != nullptr) {
    EXPECT_EQ(pty.output.find(GetParam().never_shown), std::string::npos);
  }
  struct stat exported;
  EXPECT_EQ(stat((directory + "/KOVEX.OUT").c_str(), &exported), 0);
}

// Settings come from files other people write too: the system line's text
// and the colours of a hostile kovex.ini reach the terminal as text only.
using HostileSettings = E2eTest;

TEST_F(HostileSettings, EscapeSequencesInSettingsShowAsText) {
  std::ofstream(directory + "/doc.txt", std::ios::binary) << "Title:Plain\r\nTopic:main\r\nline <main>\r\n";
  std::ofstream(directory + "/kovex.ini", std::ios::binary)
      << "SystemLine= \x1b]0;pwned\x07 \x1b[2J\x1b[?1049h end\r\n"
      << "TextColor=0x1b5b324a\r\nWriteFile=out\x1b[2J.txt\r\n";
  Start({"doc.txt"});
  ASSERT_FALSE(HasFatalFailure());
  TerminalEffects effects;
  VTermScreenCallbacks callbacks = EffectCallbacks();
  vterm_screen_set_callbacks(pty.screen, &callbacks, &effects);
  ASSERT_TRUE(PtyWaitText(&pty, "end", 8000)) << PtyDump(&pty);
  PtyWaitIdle(&pty, 80);
  EXPECT_EQ(PtyRowText(&pty, 23), " ?]0;pwned? ?[2J?[?1049h end") << PtyDump(&pty);
  EXPECT_EQ(PtyRowText(&pty, 0), " Plain :[main]");
  EXPECT_EQ(PtyRowText(&pty, 1), "line <main>");
  SendAndSettle(INSERT);
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(effects.title_sets, 0) << effects.titles;
  EXPECT_EQ(effects.other_props, 0);
  std::string stray;
  EXPECT_TRUE(OnlyOwnSequences(pty.output, &stray)) << "stray sequence: " << testing::PrintToString(stray);
  struct stat exported;
  EXPECT_EQ(stat((directory + "/out\x1b[2J.txt").c_str(), &exported), 0);  // the name as given, a file like any other
}

void Write(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// An index line as the program writes it.
std::string IndexLine(long offset, const std::string &name) {
  char number[32];
  snprintf(number, sizeof number, "%8ld:", offset);
  return number + name + "\r\n";
}

const HostileCase CASES[] = {
    {"random_bytes",
     [](const std::string &dir) {
       Write(dir + "/doc.txt", Lines({"Title:Noise", "Topic:main", "<main> <next:t2>"}) + RandomBytes(256 * 1024, 7) +
                                   Lines({"", "Topic:t2", "after the noise"}));
     },
     "Noise", "main"},
    {"nul_and_end_of_file_bytes",
     [](const std::string &dir) {
       Write(dir + "/doc.txt", Lines({"Title:Nul", "Topic:main", std::string("be\0fore <li\0nk:n\0ul> x", 23),
                                      std::string("\0\0\0", 3), "<nul>", "Topic:nul", std::string("n\0ul text", 9)}) +
                                   "half\x1a" "gone\r\nTopic:ghost\r\nnever read\r\n");
     },
     "Nul", "main", "gone"},
    {"line_of_10_megabytes",
     [](const std::string &dir) {
       std::string line(10 * 1024 * 1024, 'x');
       for (size_t at = 1000; at + 8 < line.size(); at += 100000) line.replace(at, 8, "<far:t2>");
       Write(dir + "/doc.txt", Lines({"Title:Long", "Topic:main", line, "Topic:t2", "short"}));
     },
     "Long", "main"},
    {"two_hundred_thousand_topics",
     [](const std::string &dir) {
       std::string bytes = Lines({"Title:Many", "Topic:main", "<t199999> <t100000> <t1>"});
       bytes.reserve(8 * 1024 * 1024);
       for (int topic = 0; topic < 200000; ++topic) {
         std::string name = "t" + std::to_string(topic);
         bytes += "Topic:" + name + "\r\ntext of " + name + " <t" + std::to_string((topic + 1) % 200000) + ">\r\n";
       }
       Write(dir + "/doc.txt", bytes);
     },
     "Many", "main"},
    {"million_less_than_signs",
     [](const std::string &dir) {
       Write(dir + "/doc.txt",
             Lines({"Title:Angles", "Topic:main", std::string(1000000, '<'), std::string(500000, '<') + "main>",
                    std::string(300000, '<') + std::string(300000, '>')}));
     },
     "Angles", "main"},
    {"invalid_shift_jis_everywhere",
     [](const std::string &dir) {
       std::string line;
       for (int lead : {0x81, 0x9F, 0xE0, 0xFC})
         for (int other : {0x09, 0x1B, 0x20, 0x3C, 0x3F, 0x5C, 0x7F, 0xFD, 0xFE, 0xFF}) {
           line += static_cast<char>(lead);
           line += static_cast<char>(other);
         }
       std::string edge(79, 'x');
       Write(dir + "/doc.txt",
             Lines({"Title:Bad\x81\xff\xfd", "Topic:main", line, "\x80\xa0\xfd\xfe\xff alone", edge + "\x82\xa0 edge",
                    "\x81<\x81:x>\x81", "lead at the end \x9f", "<\x81\xff:bad\x81\xff>", "\x81\\<t\\>",
                    "Topic:bad\x81\xff", "\xfc\xfc\xfc\xfc\xfc", "Topic:x>", "x"}));
     },
     "Bad???", "main"},
    {"escape_sequences_in_text_and_names",
     [](const std::string &dir) {
       std::string escapes = AllEscapes();
       std::string bytes = Lines({"Title:Esc" + escapes, "Topic:main"});
       for (const char *escape : ESCAPES)
         bytes += std::string("text ") + escape + " <" + escape + "> <x:" + escape + ">\r\n";
       bytes += "<name:\x1b]0;pwned\x07>\r\n";
       bytes += Lines({"Topic:\x1b]0;pwned\x07", "a topic named by an escape " + escapes});
       for (const char *escape : ESCAPES) bytes += Lines({std::string("Topic:") + escape, escape});
       Write(dir + "/doc.txt", bytes);
     },
     "Esc", nullptr},
    {"index_file_of_garbage",
     [](const std::string &dir) {
       Write(dir + "/doc.txt", Lines({"Title:Real", "Topic:main", "<a> <b> <c>", "Topic:a", "aa", "Topic:b", "bb"}));
       std::string garbage = RandomBytes(64 * 1024, 11);
       Write(dir + "/doc.IDX", "Garbage\r\n" + garbage + "\r\n" + IndexLine(23, "main") + RandomBytes(4096, 12) +
                                   "\r\n" + IndexLine(3, "a") + "\x1a" + IndexLine(40, "b"));
     },
     // main's offset is one byte short of its text: the index is replaced
     // by a scan at the first load, and the first screen says so.
     "Real", "main", nullptr, INDEX_RESCANNED_UTF8},
    {"index_offsets_beyond_the_end_and_negative",
     [](const std::string &dir) {
       Write(dir + "/doc.txt", Lines({"Title:Real", "Topic:main", "<far> <minus> <min> <max> <zero> <mid> <short>",
                                      "Topic:far", "far text", "Topic:mid", "\x82\xa0\x82\xa2 mid"}));
       Write(dir + "/doc.IDX", "Offsets\r\n" + IndexLine(23, "main") + IndexLine(99999999, "far") +
                                   IndexLine(-5, "minus") + IndexLine(-2147483647L - 1, "min") +
                                   "2147483647:max\r\n" + IndexLine(0, "zero") + IndexLine(106, "mid") +
                                   "-1:short\r\n" + "-9223372036854775808:least\r\n" +
                                   "99999999999999999999999:most\r\n");
     },
     "Real", "main", nullptr, INDEX_RESCANNED_UTF8},
};

INSTANTIATE_TEST_SUITE_P(Documents, Hostile, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.id); });

}  // namespace
