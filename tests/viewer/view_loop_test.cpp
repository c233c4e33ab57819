#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "base/reserve.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "platform/heap.h"
#include "platform/terminal.h"
#include "settings/settings_store.h"
#include "viewer/keyboard.h"
#include "viewer/status_lines.h"
#include "viewer/look.h"
#include "viewer/hotspot_selection.h"
#include "viewer/view_loop.h"
#include "viewer/window.h"
#include "viewer_fixture.h"
#include "support/failing_reads.h"
#include "support/test_files.h"

namespace {

// Lines 0..39; hotspots A and B on line 3, C on line 30.
struct Hotspots : ::testing::Test {
  Topic *topic = nullptr;
  Hotspot *a = nullptr, *b = nullptr, *c = nullptr;
  ScreenModel screen;
  Capture capture;

  void SetUp() override {
    std::vector<std::string> lines = NumberedLines(40);
    lines[3] = "see <A> and <B> here";
    lines[30] = "   <C> at the end";
    topic = MakeTopic("t", lines);
    a = AddHotspot(&topic->hotspots, 3, 5, "A", "A");
    b = AddHotspot(&topic->hotspots, 3, 13, "B", "B");
    c = AddHotspot(&topic->hotspots, 30, 4, "C", "C");
    topic->current_hotspot = a;
    DrawWindow(topic);
    HighlightHotspot(topic);
    Refresh();
  }
  void TearDown() override { FreeTopic(topic); }
  void Refresh() { screen.Play(capture.Take()); }
  bool ShownHighlighted(Hotspot *h) {
    int row = h->line - topic->top_line + 1;
    int col = h->column - topic->left_column;
    return screen.cell[row][col] == h->text[0] && screen.reverse[row][col];
  }
};

TEST_F(Hotspots, Searches) {
  EXPECT_EQ(FindHotspotForward(nullptr, 0, 22, 0), nullptr);
  EXPECT_EQ(FindHotspotForward(&topic->hotspots, 0, 22, 0), a);
  EXPECT_EQ(FindHotspotForward(LinkOf(a), 0, 22, 0), b);
  EXPECT_EQ(FindHotspotForward(LinkOf(b), 0, 22, 0), nullptr);
  EXPECT_EQ(FindHotspotForward(LinkOf(b), 9, 31, 0), c);
  EXPECT_EQ(FindHotspotForward(&topic->hotspots, 3, 3, 5), b);  // same line, further column
  EXPECT_EQ(FindHotspotBackward(&topic->hotspots, 9, 30, 4), nullptr);
  EXPECT_EQ(FindHotspotBackward(&topic->hotspots, 3, 30, 4), b);
  EXPECT_EQ(FindHotspotBackward(&topic->hotspots, 0, 3, 13), a);  // same line, nearer column
  EXPECT_EQ(FindHotspotBackward(nullptr, 0, 3, 13), nullptr);
  EXPECT_EQ(FindLastHotspotInRange(LinkOf(a), 0, 22, 0), b);
  EXPECT_EQ(FindLastHotspotInRange(LinkOf(a), 9, 31, 0), c);
  EXPECT_EQ(FindLastHotspotInRange(LinkOf(c), 9, 31, 0), nullptr);
  EXPECT_EQ(FindLastHotspotInRange(nullptr, 0, 22, 0), nullptr);
  // the walk stops at the first hotspot past the range
  EXPECT_EQ(FindLastHotspotInRange(&topic->hotspots, 0, 22, 0), b);
}

TEST_F(Hotspots, NextMovesThenScrollsToTheNextInWindow) {
  EXPECT_TRUE(ShownHighlighted(a));
  NextHotspot(topic);
  Refresh();
  EXPECT_EQ(topic->current_hotspot, b);
  EXPECT_TRUE(ShownHighlighted(b));
  EXPECT_FALSE(screen.reverse[4][5]);  // A drawn back in the text colour
  for (int press = 1; press <= 9; ++press) {
    NextHotspot(topic);
    EXPECT_EQ(topic->current_hotspot, b) << press;
    EXPECT_EQ(topic->top_line, press);
  }
  Refresh();
  EXPECT_EQ(screen.Row(22), "   <C> at the end");
  NextHotspot(topic);
  Refresh();
  EXPECT_EQ(topic->current_hotspot, c);
  EXPECT_EQ(topic->top_line, 9);
  EXPECT_TRUE(ShownHighlighted(c));
}

TEST_F(Hotspots, PreviousScrollsBackUntilTheNearerOne) {
  topic->current_hotspot = c;
  PositionWindow(topic, 9);
  DrawWindow(topic);
  for (int top = 8; top >= 3; --top) {
    PreviousHotspot(topic);
    EXPECT_EQ(topic->current_hotspot, c);
    EXPECT_EQ(topic->top_line, top);
  }
  PreviousHotspot(topic);
  Refresh();
  EXPECT_EQ(topic->current_hotspot, b);
  EXPECT_TRUE(ShownHighlighted(b));
}

TEST_F(Hotspots, WindowEnd) {
  WindowEndHotspot(topic);
  EXPECT_EQ(topic->current_hotspot, b);
  topic->current_hotspot = a;
  PositionWindow(topic, 9);
  DrawWindow(topic);
  WindowEndHotspot(topic);
  EXPECT_EQ(topic->current_hotspot, c);
  capture.Take();
  WindowEndHotspot(topic);
  EXPECT_EQ(topic->current_hotspot, c);
  EXPECT_EQ(capture.bytes, "");
}

TEST_F(Hotspots, WindowTopSelectsFirstOfWindow) {
  topic->current_hotspot = c;
  WindowTopHotspot(topic);
  Refresh();
  EXPECT_EQ(topic->current_hotspot, a);
  EXPECT_TRUE(ShownHighlighted(a));
}

TEST_F(Hotspots, SelectFirstKeepsCurrentWhenWindowHasNone) {
  PositionWindow(topic, 5);
  EXPECT_EQ(SelectFirstHotspot(topic), nullptr);
  EXPECT_EQ(topic->current_hotspot, a);
  PositionWindow(topic, 10);
  EXPECT_EQ(SelectFirstHotspot(topic), c);
  EXPECT_EQ(topic->current_hotspot, c);
}

TEST_F(Hotspots, DrawOnlyInsideWindow) {
  capture.Take();
  topic->current_hotspot = c;  // line 30, below the window
  HighlightHotspot(topic);
  EXPECT_EQ(capture.bytes, "");
  topic->current_hotspot = b;
  topic->left_column = 14;  // B begins left of the window's edge
  HighlightHotspot(topic);
  EXPECT_EQ(capture.bytes, "");
  topic->left_column = 13;
  HighlightHotspot(topic);
  EXPECT_EQ(capture.bytes, "\x1b[5;1H\x1b[7mB");
  topic->current_hotspot = nullptr;
  capture.Take();
  HighlightHotspot(topic);
  EXPECT_EQ(capture.bytes, "");
}

TEST(HotspotsNone, TopicWithoutHotspotsScrolls) {
  Topic *topic = MakeTopic("t", NumberedLines(30));
  Capture capture;
  DrawWindow(topic);
  EXPECT_EQ(SelectFirstHotspot(topic), nullptr);
  NextHotspot(topic);
  EXPECT_EQ(topic->top_line, 1);
  PreviousHotspot(topic);
  EXPECT_EQ(topic->top_line, 0);
  capture.Take();
  WindowEndHotspot(topic);
  EXPECT_EQ(capture.bytes, "");
  WindowTopHotspot(topic);
  EXPECT_NE(capture.bytes, "");
  EXPECT_EQ(topic->current_hotspot, nullptr);
  FreeTopic(topic);
}

// A small generator of numbers below a bound, the same on every host.
struct Draws {
  unsigned seed;
  explicit Draws(unsigned start) : seed(start) {}
  unsigned operator()(unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  }
};

// The keys find their hotspots and lines through the topic's tables; the
// chain walks are the reference. Random topics in the parser's order (by line,
// then column), random windows and current hotspots, several lengths.
TEST(HotspotTables, KeysAgreeWithTheChainWalks) {
  Capture capture;
  Draws next(12345u);
  for (int lines : {0, 1, 5, 30, 200, 3000}) {
    Topic *topic = MakeTopic("t", NumberedLines(lines));
    std::vector<Hotspot *> all;
    for (int line = 0; line < lines; ++line) {
      if (next(3) != 0) continue;
      for (int column = 0, n = static_cast<int>(next(3)) + 1; n > 0; --n, column += 1 + static_cast<int>(next(9)))
        all.push_back(AddHotspot(&topic->hotspots, line, static_cast<int16_t>(column), "h", "h"));
    }
    for (int round = 0; round < 300; ++round) {
      LineIndex top = static_cast<LineIndex>(next(static_cast<unsigned>(lines) + 2));
      PositionWindow(topic, top);
      // the reference window: the link before the top line, reached by walking
      Chain *expected_first = &topic->lines;
      for (LineIndex i = 0; i < topic->top_line; ++i) expected_first = expected_first->link;
      ASSERT_EQ(topic->first_shown, expected_first) << lines << " " << top;
      EXPECT_EQ(topic->top_line, top <= lines ? top : topic->top_line);
      topic->current_hotspot = all.empty() || next(5) == 0 ? nullptr : all[next(static_cast<unsigned>(all.size()))];
      LineIndex first = topic->top_line, end = first + WindowHeight();
      Chain *current = topic->current_hotspot == nullptr ? nullptr : LinkOf(topic->current_hotspot);
      Hotspot *before = topic->current_hotspot;
      switch (next(4)) {
        case 0: {
          Hotspot *expected = FindHotspotForward(&topic->hotspots, first, end, 0);
          SelectFirstHotspot(topic);
          EXPECT_EQ(topic->current_hotspot, expected != nullptr ? expected : before);
          break;
        }
        case 1: {
          Hotspot *expected = FindHotspotForward(current, first, end, 0);
          NextHotspot(topic);
          if (expected != nullptr) EXPECT_EQ(topic->current_hotspot, expected);
          else EXPECT_EQ(topic->current_hotspot, before);
          break;
        }
        case 2: {
          Hotspot *expected =
              before == nullptr ? nullptr : FindHotspotBackward(&topic->hotspots, first, before->line, before->column);
          PreviousHotspot(topic);
          if (expected != nullptr) EXPECT_EQ(topic->current_hotspot, expected);
          else EXPECT_EQ(topic->current_hotspot, before);
          break;
        }
        case 3: {
          Hotspot *expected = FindLastHotspotInRange(current, first, end, 0);
          WindowEndHotspot(topic);
          EXPECT_EQ(topic->current_hotspot, expected != nullptr ? expected : before);
          break;
        }
      }
    }
    EXPECT_EQ(TopicLineCount(topic), lines);
    // A line added after the tables were built is seen: they are built anew.
    AddLine(&topic->lines, "added");
    AddHotspot(&topic->hotspots, lines, 0, "added", "added");
    EXPECT_EQ(TopicLineCount(topic), lines + 1);
    PositionWindow(topic, lines);
    SelectFirstHotspot(topic);
    EXPECT_EQ(topic->current_hotspot->line, lines);
    FreeTopic(topic);
  }
}

// A loaded topic is searched Line by Line, its Lines made as the keys reach
// them; the same topic with every Hotspot linked is the reference. Lines with
// no hotspot, several on a line, and two at one column ("<a:<b><c>") that the
// table cannot order; long stretches without any, so that a current hotspot
// far from the window is met too.
TEST(HotspotTables, LoadedTopicKeysAgreeWithTheLinkedTopic) {
  Capture capture;
  Draws next(54321u);
  static const char *const forms[] = {"plain text", "one <a> hotspot", "<a:b> and <c> and <d:e>", "x<a:<b><c>",
                                      "\\<not> one", "<unclosed", "\t<tab:t>"};
  for (int lines : {1, 30, 400}) {
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
      bool quiet = (i / 60) % 2 == 1;  // a stretch without hotspots
      bytes += std::string(quiet ? "quiet" : forms[next(sizeof forms / sizeof *forms)]) + "\r\n";
    }
    WriteBytes("selection.txt", bytes);
    TextStream *file = StreamOpen("selection.txt", "r");
    ASSERT_NE(file, nullptr);
    Topic *linked = LoadTopicFile(file, 0, "t");
    ASSERT_TRUE(LinkAllHotspots(linked));
    std::vector<Hotspot *> all;
    for (Chain *at = linked->hotspots.link; at != END_MARK; at = at->link) all.push_back(RecordOf<Hotspot>(at));
    Topic *lazy = LoadTopicFile(file, 0, "t");
    // A hotspot's place: its line and its place among that line's hotspots.
    auto place = [](Topic *topic, Hotspot *h) {
      if (h == nullptr) return std::make_pair(-1, -1);
      int n = 0;
      for (Hotspot *at = LineHotspots(topic, h->line); at != h; at = NextOnLine(at)) ++n;
      return std::make_pair(static_cast<int>(h->line), n);
    };
    auto at_place = [](Topic *topic, std::pair<int, int> p) {
      if (p.first < 0) return static_cast<Hotspot *>(nullptr);
      Hotspot *h = LineHotspots(topic, p.first);
      for (int n = p.second; n > 0; --n) h = NextOnLine(h);
      return h;
    };
    EXPECT_EQ(place(lazy, lazy->current_hotspot), place(linked, linked->current_hotspot));
    for (int round = 0; round < 400; ++round) {
      SCOPED_TRACE("lines " + std::to_string(lines) + " round " + std::to_string(round));
      LineIndex top = static_cast<LineIndex>(next(static_cast<unsigned>(lines) + 1));
      Hotspot *current = all.empty() || next(6) == 0 ? nullptr : all[next(static_cast<unsigned>(all.size()))];
      unsigned key = next(4);
      for (Topic *topic : {linked, lazy}) {
        PositionWindow(topic, top);
        topic->current_hotspot = at_place(topic, place(linked, current));
        switch (key) {
          case 0: SelectFirstHotspot(topic); break;
          case 1: NextHotspot(topic); break;
          case 2: PreviousHotspot(topic); break;
          case 3: WindowEndHotspot(topic); break;
        }
      }
      ASSERT_EQ(lazy->top_line, linked->top_line) << key;
      ASSERT_EQ(place(lazy, lazy->current_hotspot), place(linked, linked->current_hotspot)) << key;
    }
    EXPECT_FALSE(lazy->hotspots_linked);
    FreeTopic(linked);
    FreeTopic(lazy);
    StreamClose(file);
  }
}

// RunViewer with keys from a pipe.
struct ViewLoop : ::testing::Test {
  Topic *topic = nullptr;
  Capture capture;
  void SetUp() override {
    // The bytes of the screens alone: no switch to the alternate screen.
    SetAlternateScreen(false);
    OutAlternateScreen(false);
    capture.Take();
    ResetSettings();
    BuildKeyBindings();
    std::vector<std::string> lines = NumberedLines(40);
    lines[1] = "go <there>";
    topic = MakeTopic("main", lines);
    AddHotspot(&topic->hotspots, 1, 4, "there", "there");
    AddHotspot(&topic->hotspots, 35, 0, "far", "far");
  }
  void TearDown() override {
    FreeTopic(topic);
    FreeKeyBindings();
    FreeSettings();
    SetAlternateScreen(true);
  }
  Command Run(const std::string &keys) {
    KeyInput input(keys);
    return RunViewer(nullptr, &topic);
  }
};

TEST_F(ViewLoop, ReturningCommands) {
  struct {
    std::string keys;
    Command exit;
  } cases[] = {
      {"q", EXIT}, {"\t", MAIN_TOPIC}, {"\x10", PREVIOS_TOPIC}, {"\x0e", NEXT_TOPIC},
      {"\r", ENTER_HOTSPOT}, {" ", ENTER_HOTSPOT}, {"+", SYSTEM}, {"\x7f", RETURN_TOPIC},
      {"e", EDIT_TOPIC}, {"E", EDIT_TOPIC}, {"\x1b[6;5~", NEXT_TOPIC},
      {"\x1b[5;5~", PREVIOS_TOPIC}, {"xQf\x1b", EXIT}, {"", EXIT},
  };
  for (auto &c : cases) EXPECT_EQ(Run(c.keys), c.exit) << c.keys;
}

TEST_F(ViewLoop, FirstScreenAndWindowStateSurvive) {
  ScreenModel screen;
  EXPECT_EQ(Run("\x1b[B\x1b[B\x1b[6~q"), EXIT);
  screen.Play(capture.Take());
  // Down: the current hotspot is the first; no other in the window, so each
  // Down scrolls one line; Page Down then moves by 22.
  EXPECT_EQ(topic->top_line, 24);
  EXPECT_EQ(screen.Row(0).substr(0, 1), " ");
  EXPECT_NE(screen.Row(0).find(":[main]"), std::string::npos);
  EXPECT_TRUE(screen.reverse[0][0]);
  EXPECT_EQ(screen.Row(23), std::string(SystemLineText()).substr(0, std::string(SystemLineText()).find_last_not_of(' ') + 1));
  EXPECT_TRUE(screen.reverse[23][0]);
  EXPECT_EQ(screen.Row(1), "line 24");
  // the far hotspot on line 35 is selected by the page and shown highlighted
  EXPECT_EQ(topic->current_hotspot->line, 35);
  EXPECT_TRUE(screen.reverse[12][0]);
  // shown again: the window opens where it was left
  EXPECT_EQ(Run("q"), EXIT);
  screen.Play(capture.Take());
  EXPECT_EQ(screen.Row(1), "line 24");
  EXPECT_EQ(topic->current_hotspot->line, 35);
}

TEST_F(ViewLoop, HorizontalScrollDrawsCurrentHotspotInTextColour) {
  ScreenModel screen;
  EXPECT_EQ(Run("\x1b[C"), EXIT);
  screen.Play(capture.Take());
  EXPECT_EQ(topic->left_column, 1);
  EXPECT_EQ(screen.Row(2), "o <there>");
  EXPECT_FALSE(screen.reverse[2][3]);
  // Ctrl+K finds no hotspot before, cannot scroll back, and draws the
  // highlight again
  EXPECT_EQ(Run("\x1b[C\x0b"), EXIT);
  screen.Play(capture.Take());
  EXPECT_EQ(topic->left_column, 2);
  EXPECT_EQ(screen.Row(2), " <there>");
  EXPECT_TRUE(screen.reverse[2][2]);
}

TEST_F(ViewLoop, HeldMessageStandsOnTheSystemLineUntilTheNextKey) {
  ScreenModel screen;
  HoldSystemMessage("held message");
  KeyInput input("x");
  {
    // the first screen shows the message where the key guide stands
    RunViewer(nullptr, &topic);
  }
  std::string first = capture.Take();
  size_t guide_at = first.rfind(std::string(SystemLineText()).substr(0, 10));
  size_t held_at = first.find("held message");
  ASSERT_NE(held_at, std::string::npos);
  ASSERT_NE(guide_at, std::string::npos);
  EXPECT_LT(held_at, guide_at);  // then, after the key, the guide again
  screen.Play(first);
  EXPECT_EQ(screen.Row(23), std::string(SystemLineText()).substr(0, std::string(SystemLineText()).find_last_not_of(' ') + 1));
  EXPECT_FALSE(ReleaseSystemMessage());
  EXPECT_EQ(Run("q"), EXIT);
  EXPECT_EQ(capture.Take().find("held message"), std::string::npos);
}

TEST_F(ViewLoop, PageTopAtTopWritesNothing) {
  KeyInput input("\x1b[H");
  std::string first_screen;
  {
    // The loop draws the first screen, then Home at line 0 adds nothing.
    RunViewer(nullptr, &topic);
  }
  first_screen = capture.Take();
  KeyInput again("");
  RunViewer(nullptr, &topic);
  EXPECT_EQ(capture.Take(), first_screen);
}

TEST_F(ViewLoop, ContinueDrawsTheWholeScreenAgain) {
  std::string once;
  {
    KeyInput input("");
    RunViewer(nullptr, &topic);
    once = capture.Take();
  }
  KeyInput input("q");
  TermRaw();  // the handlers are in place
  raise(SIGCONT);
  EXPECT_EQ(RunViewer(nullptr, &topic), EXIT);
  // the terminal may show anything after a stop: erased, then drawn whole
  EXPECT_EQ(capture.Take(), once + "\x1b[0m\x1b[2J\x1b[H" + once);
}

// A topic that came paused after its first Lines: the first window is drawn
// from them and put on the screen, and the rest is read before the first
// key, so End finds the real end. When the rest cannot be read, the topic
// is dropped as a failed load: with no other topic cached, the view ends at
// once with none to show and the read error told.
// A Line on the first screen without memory for its parse: the view ends
// before its first key, for the driver to end the run.
TEST_F(ViewLoop, LineWithoutMemoryForItsParseEndsTheView) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += "line <" + std::to_string(i) + ">\r\n";
  WriteBytes("view_unmade.txt", bytes);
  TextStream *file = StreamOpen("view_unmade.txt", "r");
  ASSERT_NE(file, nullptr);
  Topic *loaded = LoadTopicFile(file, 0, "lines");
  ASSERT_NE(loaded, nullptr);
  // The arena full, and no reserve to hand back: the next parse finds no room.
  if (loaded->records.left > 0) ArenaAlloc(&loaded->records, loaded->records.left);
  ReleaseReserve();
  {
    KeyInput input("q");
    HeapFailFrom(1);
    Command exit = RunViewer(nullptr, &loaded);
    HeapFailNever();
    EXPECT_EQ(exit, LINES_UNMADE);
  }
  EXPECT_TRUE(loaded->unmade);
  FreeTopic(loaded);
  StreamClose(file);
  std::remove("view_unmade.txt");
}

TEST_F(ViewLoop, PausedTopicIsDrawnThenReadWholeBeforeTheFirstKey) {
  std::string bytes;
  for (int i = 0; i < 30000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  WriteBytes("view_paused.txt", bytes);
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "reads fail" : "reads succeed");
    int fd = NextDescriptor();
    TextStream *file = StreamOpen("view_paused.txt", "r");
    ASSERT_NE(file, nullptr);
    Document *document = NewDocument(file, "view_paused.txt");
    ASSERT_NE(document, nullptr);
    Topic *paused = LoadTopicFile(file, 0, "long", nullptr, true);
    ASSERT_NE(paused, nullptr);
    KeepLoadedTopic(document, paused);
    Topic *shown = paused;
    ASSERT_TRUE(TopicLoadPaused(paused));
    if (cut) {
      ASSERT_TRUE(FailReadsOn(fd));
    }
    ScreenModel screen;
    {
      KeyInput input("\x1b[F");
      EXPECT_EQ(RunViewer(document, &shown), EXIT);
      EXPECT_EQ(shown, cut ? nullptr : paused);
      EXPECT_EQ(document->lookup, cut ? READ_ERROR : READ_OK);
    }
    screen.Play(capture.Take());
    if (cut) {
      EXPECT_EQ(screen.Row(1), "line 0");  // drawn before the reading failed
    } else {
      EXPECT_FALSE(TopicLoadPaused(paused));
      EXPECT_EQ(paused->line_count, 30000);
      EXPECT_EQ(paused->top_line, 30000 - 22);
      EXPECT_EQ(screen.Row(22), "line 29999");
    }
    CloseDocument(document);  // the stream and any topic left with it
  }
  std::remove("view_paused.txt");
}

// A scan that stopped at the topic on view: the first screen is drawn from
// what it found, then the rest is read before the first key, and the title
// line is drawn again with the title a later "Title:" line gave. When the
// rest cannot be read, the view ends before its first key, for the driver
// to end the run.
TEST_F(ViewLoop, StoppedScanIsReadOnBeforeTheFirstKey) {
  std::string bytes = "Title:First\r\nTopic:main\r\nmain text\r\n";
  for (int i = 0; i < 20000; ++i) bytes += "@t" + std::to_string(i) + "\r\ntext\r\n";
  bytes += "Title:Later\r\n@last\r\n";
  WriteBytes("view_scan.txt", bytes);
  const std::string title_before = TitleText();
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "reads fail" : "reads succeed");
    SetTitle(title_before.c_str());
    int fd = NextDescriptor();
    Document *document = OpenDocument("view_scan.txt", "view_scan_absent.IDX", nullptr, true);
    ASSERT_NE(document, nullptr);
    Topic *shown = FindTopic(document, "main", true);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(DocumentScanPaused(document));
    SetDocumentTitle(DocumentTitle());  // as the driver puts it before the view
    if (cut) {
      ASSERT_TRUE(FailReadsOn(fd));
    }
    ScreenModel screen;
    std::string drawn;
    {
      KeyInput input("\x0e");
      EXPECT_EQ(RunViewer(document, &shown), cut ? EXIT : NEXT_TOPIC);
      drawn = capture.Take();
    }
    screen.Play(drawn);
    EXPECT_EQ(screen.Row(1), "main text");
    ASSERT_NE(drawn.find("First"), std::string::npos);  // the first screen came before the rest
    if (cut) {
      EXPECT_EQ(DocumentScanFailure(document), READ_ERROR);
      EXPECT_NE(screen.Row(0).find("First"), std::string::npos);
    } else {
      EXPECT_FALSE(DocumentScanPaused(document));
      EXPECT_NE(screen.Row(0).find("Later"), std::string::npos);
      EXPECT_NE(screen.Row(0).find(":[main]"), std::string::npos);
      EXPECT_STREQ(NextEntryAt(DocumentIndex(document), shown->offset, shown->name)->name, "t0");
    }
    CloseDocument(document);
  }
  SetTitle(title_before.c_str());
  std::remove("view_scan.txt");
}

}  // namespace
