// The view loop. The window fields and the current hotspot live in the Topic
// and outlast the loop, so a topic shown again keeps its place and its
// selection.
#include "viewer/view_loop.h"

#include <cstdint>
#include <cstdio>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "document/document.h"
#include "document/document_changes.h"
#include "document/topic_loading.h"
#include "platform/output.h"
#include "platform/terminal.h"
#include "text/sjis.h"
#include "viewer/held_messages.h"
#include "viewer/hints.h"
#include "viewer/hotspot_selection.h"
#include "viewer/keyboard.h"
#include "settings/document_places.h"
#include "viewer/look.h"
#include "viewer/marks.h"
#include "viewer/screen.h"
#include "viewer/search_count.h"
#include "viewer/search_marks.h"
#include "viewer/status_lines.h"
#include "viewer/window.h"

// The whole screen: every row is written, so nothing needs erasing first.
static void DrawScreen(Topic *topic) {
  DrawSystemLine(nullptr);
  DrawTitleLine(nullptr, topic->name);
  DrawWindow(topic);
}

// Below the smallest usable size: one row that says so, and nothing else.
static void DrawTooSmall() {
  ClearScreen();
  char text[64];
  std::snprintf(text, sizeof text, InDocumentEncoding(MSG_SCREEN_TOO_SMALL), MIN_SCREEN_COLUMNS, MIN_SCREEN_ROWS);
  DrawTextRow(TITLE_LINE_ROW, text, TextColor());
}

// Only the window's last line follows a new height.
void DrawTopicAnew(Topic *topic) {
  if (ScreenTooSmall()) {
    DrawTooSmall();
    return;
  }
  ClearScreen();
  DrawScreen(topic);
  HighlightHotspot(topic);
  DrawSearchMarks(topic);
}

static int asked_mark = 0;

int AskedMark() { return asked_mark; }

// A message of the system line in place of the key guide, at once.
static void ShowMessage(const char *text) {
  HoldSystemMessage(text);
  DrawSystemLine(nullptr);
}

// How far one step of the wheel scrolls, as other readers take it.
static constexpr int WHEEL_LINES = 3;

// A click on a hotspot makes it current, a click on the current one follows
// it, and a click on the title line goes back; the wheel scrolls. What the
// mouse asks for that ends the view, or NO_COMMAND.
static Command OnMouse(Topic *topic) {
  MouseReport report = LastMouseReport();
  if (report.button == MOUSE_WHEEL_UP || report.button == MOUSE_WHEEL_DOWN) {
    for (int i = 0; i < WHEEL_LINES; ++i) {
      if (report.button == MOUSE_WHEEL_UP) LineUp(topic);
      else LineDown(topic);
    }
    HighlightHotspot(topic);
    return NO_COMMAND;
  }
  if (report.button != MOUSE_LEFT || !report.press || report.motion) return NO_COMMAND;
  if (report.row < 0 || report.row > SystemLineRow() || report.column < 0 || report.column >= ScreenColumns())
    return NO_COMMAND;
  int16_t row = static_cast<int16_t>(report.row), column = static_cast<int16_t>(report.column);
  if (row == TITLE_LINE_ROW) return RETURN_TOPIC;
  LineIndex line;
  long at;
  if (!WindowPlaceAt(topic, row, column, &line, &at)) return NO_COMMAND;
  Hotspot *hotspot = HotspotAt(topic, line, at);
  if (hotspot == nullptr) return NO_COMMAND;
  if (hotspot == topic->current_hotspot) return CLICK_HOTSPOT;
  MakeHotspotCurrent(topic, hotspot);
  return NO_COMMAND;
}

// What the system line says after a mark key: a word on the state file
// read for it comes first, as its own notice would.
static void HoldMarkMessage(const char *format, int key) {
  const char *notice = TakeSystemNotice();
  char letter[2] = {static_cast<char>(key), '\0'};
  if (notice != nullptr) HoldSystemMessage(notice);
  else HoldSystemMessageWith(format, letter);
  DrawSystemLine(nullptr);
}

// The key after a mark key; 0 for a stop, a new size or the end of the
// input, which end the wait with no mark named (the screen drawn anew when
// it may have been lost).
static int16_t ReadMarkKey(Topic *topic) {
  int16_t key = ReadKey();
  if (key == KEY_REDRAW || key == KEY_RESIZE) {
    if (key == KEY_RESIZE) TermTakeWindowSize();
    DrawTopicAnew(topic);
    return 0;
  }
  return key < 0 ? 0 : key;
}

// Enter and Space follow only a link the reader can see. With the current
// hotspot out of view, Space reads on, a page down; Enter (or another key
// of the command) makes the first hotspot in view current, or says that
// there is none. True when the current hotspot is to be followed.
static bool EnterInView(Topic *topic, int16_t key) {
  if (HotspotInView(topic, topic->current_hotspot)) return true;
  if (key == ' ') {
    PageDown(topic);
    SelectFirstHotspot(topic);
    HighlightHotspot(topic);
    return false;
  }
  if (!SelectFirstInView(topic)) {
    HoldSystemMessage(InDocumentEncoding(MSG_NO_LINK_IN_VIEW));
    DrawSystemLine(nullptr);
  }
  return false;
}

// After a page move: the first hotspot of the new window, and the window back
// at column 0 when that shows it whole.
static void SelectAfterMove(Topic *topic) {
  if (SelectFirstHotspot(topic) != nullptr && HotspotBringsBack(topic)) DrawWindow(topic);
  HighlightHotspot(topic);
}

// The Line at the top stays at the top, from its first row.
static void ToggleWrap(Topic *topic) {
  SetWindowWraps(!WindowWraps());
  PositionWindow(topic, topic->top_line);
  DrawWindow(topic);
  HighlightHotspot(topic);
  HoldSystemMessage(WindowWraps() ? InDocumentEncoding(MSG_WRAP_ON) : InDocumentEncoding(MSG_WRAP_OFF));
  DrawSystemLine(nullptr);
}

// A topic that came paused after its first Lines is drawn from them when
// they fill the window, and read whole before the first key. When its rest
// cannot be read, the topic that the document gives instead is shown in its
// place, from the start, as a lookup that failed would have shown it; null
// when there is none.
static Topic *ShowTopic(Document *document, Topic *topic) {
  for (;;) {
    TermRaw();
    WaitForHeldMessages();
    TermTakeResize();  // a change of size while away is taken here
    OpenScreen();
    // A notice of the layers below (an index replaced by a scan, settings
    // passed over) is held like any other message of the system line.
    const char *notice = TakeSystemNotice();
    if (notice != nullptr) HoldSystemMessage(notice);
    bool paused = TopicLoadPaused(topic);
    // Held for the message: the cut topic is freed when another comes.
    char name[STATUS_TEXT_SIZE];
    if (paused) CopyBounded(name, sizeof name, topic->name);
    Topic *shown = topic;
    if (paused && (ScreenTooSmall() || topic->line_count <= WindowHeight())) shown = FinishShownTopic(document, topic);
    if (shown == topic) {
      if (ScreenTooSmall()) {
        DrawTooSmall();
      } else {
        DrawScreen(topic);
        if (topic->current_hotspot == nullptr) SelectFirstHotspot(topic);
        HighlightHotspot(topic);
        DrawSearchMarks(topic);
        ShowSearchCount(topic);
      }
      // A window drawn wrong goes no further: the run ends (RunViewer).
      if (!TopicLoadPaused(topic) || topic->unmade) return topic;
      OutFlush();  // the first window is on the screen while the rest is read
      shown = FinishShownTopic(document, topic);
      if (shown == topic) {
        PositionWindowRow(topic, topic->top_line, topic->top_row);  // the Lines may have moved
        return topic;
      }
    }
    if (shown == nullptr || document->lookup == READ_NO_MEMORY) return nullptr;
    if (document->lookup == READ_ERROR) HoldSystemMessageWith(InDocumentEncoding(MSG_TOPIC_READ_ERROR), name);
    topic = shown;
  }
}

// A scan that stopped at the topic on the screen reads the rest of the
// document once the topic is drawn, before the first key: every key sees the
// whole index. A later "Title:" line may have given another title.
static void FinishScanBehind(Document *document, Topic *topic) {
  if (document == nullptr || !DocumentScanPaused(document)) return;
  OutFlush();  // the first screen is on the terminal while the rest is read
  if (FinishDocumentScan(document) != READ_OK) return;
  if (SetDocumentTitle(DocumentTitle()) && !ScreenTooSmall()) DrawTitleLine(nullptr, topic->name);
}

Command RunViewer(Document *document, Topic **shown) {
  Topic *topic = ShowTopic(document, *shown);
  *shown = topic;
  if (topic == nullptr) return EXIT;
  if (!topic->unmade) FinishScanBehind(document, topic);
  // The driver ends the run: no key is taken.
  if (document != nullptr && DocumentScanFailure(document) != READ_OK) return EXIT;
  for (;;) {
    // What the last drawing could not make is the driver's to report.
    if (topic->unmade) return LINES_UNMADE;
    int16_t key;
    Command command = ReadCommandKey(&key);
    if (command == RESIZE_SCREEN) {
      TermTakeWindowSize();
      DrawTopicAnew(topic);
      continue;
    }
    // One status read of the document's file a key; a change is read
    // before the key is carried out, which was meant for the old text. The
    // exit key leaves whatever the file did.
    if (command != EXIT && document != nullptr && CheckDocumentFile(document) == DOCUMENT_FILE_CHANGED)
      return FILE_CHANGED;
    if (ScreenTooSmall()) {
      // Only a larger window or the exit key leads on from here.
      if (command == EXIT) return EXIT;
      if (command == REDRAW || command == REDRAW_SCREEN) DrawTooSmall();
      continue;
    }
    // A message on the system line stays until the next key.
    if (command != REDRAW_SCREEN && ReleaseSystemMessage()) DrawSystemLine(nullptr);
    // The search commands keep the marks: the next search starts from the
    // match they mark.
    if (command != REDRAW_SCREEN && command != REDRAW && command != SEARCH && command != SEARCH_BACK &&
        command != SEARCH_NEXT && command != SEARCH_PREVIOUS && command != HITS)
      EndSearchMarks(topic);
    // No default: a command added to the enumeration and not handled here
    // is a compiler warning.
    switch (command) {
      case REDRAW_SCREEN:  // the terminal was taken away and given back
      case REDRAW:
        DrawTopicAnew(topic);
        break;
      case RESIZE_SCREEN: break;  // taken above
      case EXIT: return EXIT;
      case MAIN_TOPIC: return MAIN_TOPIC;
      case PREVIOS_TOPIC: return PREVIOS_TOPIC;
      case NEXT_TOPIC: return NEXT_TOPIC;
      case ENTER_HOTSPOT:
        if (EnterInView(topic, key)) return ENTER_HOTSPOT;
        break;
      case SYSTEM: return SYSTEM;
      case RETURN_TOPIC: return RETURN_TOPIC;
      case LEFT_SCROLL: ScrollLeft(topic); break;
      case RIGHT_SCROLL: ScrollRight(topic); break;
      case PREVIOS_HOTSPOT: PreviousHotspot(topic); break;
      case NEXT_HOTSPOT: NextHotspot(topic); break;
      case PAGE_UP:
        PageUp(topic);
        SelectAfterMove(topic);
        break;
      case PAGE_DOWN:
        PageDown(topic);
        SelectAfterMove(topic);
        break;
      case PAGE_TOP:
        // The first line and column 0: the start of the topic, wherever the
        // window was.
        if (topic->top_line != 0 || topic->top_row != 0 || topic->left_column != 0) {
          topic->left_column = 0;
          PageTop(topic);
          SelectAfterMove(topic);
        }
        break;
      case PAGE_END:
        PageEnd(topic);
        SelectAfterMove(topic);
        break;
      case WRAP: ToggleWrap(topic); break;
      case COLUMN0:
        if (topic->left_column != 0 && !WindowWraps()) {
          topic->left_column = 0;
          DrawWindow(topic);
          HighlightHotspot(topic);
        }
        break;
      case WIN_TOP_HOTSPOT: WindowTopHotspot(topic); break;
      case WIN_END_HOTSPOT: WindowEndHotspot(topic); break;
      case WRITE_FILE_TOPIC: ExportTopic(topic); break;
      case EDIT_TOPIC: return EDIT_TOPIC;
      case SEARCH: return SEARCH;
      case SEARCH_BACK: return SEARCH_BACK;
      case SEARCH_NEXT: return SEARCH_NEXT;
      case SEARCH_PREVIOUS: return SEARCH_PREVIOUS;
      case HITS: return HITS;
      case GOTO_TOPIC: return GOTO_TOPIC;
      case TOPIC_LIST: return TOPIC_LIST;
      case HELP: return HELP;
      case FORWARD: return FORWARD;
      case VISITED: return VISITED;
      case MARK: {
        int16_t letter = ReadMarkKey(topic);
        MarkSetting set = SetMark(letter, topic);
        if (set != MARK_NO_LETTER) HoldMarkMessage(set == MARK_KEPT ? InDocumentEncoding(MSG_MARK_SET) : InDocumentEncoding(MSG_MARK_NOT_SAVED), letter);
        break;
      }
      case GO_MARK: {
        int16_t letter = ReadMarkKey(topic);
        if (letter == '\'' || (letter != 0 && LookupKey(letter) == GO_MARK)) return JUMP_BACK;
        if (MarkSlot(letter) < 0) break;
        if (MarkOf(letter) != nullptr) {
          asked_mark = letter;
          return GO_MARK;
        }
        HoldMarkMessage(InDocumentEncoding(MSG_MARK_NOT_SET), letter);
        break;
      }
      case HINT: {
        Hotspot *in_view[1];
        if (HotspotsInView(topic, in_view, 1) == 0) {
          ShowMessage(MSG_NO_LINK_IN_VIEW);
          break;
        }
        HintResult hint = RunHints(topic);
        if (hint == HINT_CHOSEN) return ENTER_HOTSPOT;
        if (hint == HINT_LOST) DrawTopicAnew(topic);
        break;
      }
      case RELOAD: return RELOAD;
      case MOUSE:
        TermMouseReports(!TermMouseWanted());
        ShowMessage(TermMouseWanted() ? MSG_MOUSE_ON : MSG_MOUSE_OFF);
        break;
      case MOUSE_REPORT: {
        Command asked = OnMouse(topic);
        if (asked != NO_COMMAND) return asked;
        break;
      }
      case CLICK_HOTSPOT: break;  // only handed back
      case FILE_CHANGED: break;   // the same
      case NO_COMMAND: break;  // an unbound key
      case COMMAND_COUNT: break;  // not a command
      case JUMP_BACK: break;      // never read, only handed back
      case LINES_UNMADE: break;   // never read either
    }
  }
}
