// The navigation loop. The topic on view is always in the document's cache,
// so each pass runs the view, looks the next topic up by a name copied out of
// the record that named it (the lookup may drop that record from the cache),
// and keeps the topic on view when the lookup fails, with the reason held on
// the system line until the next key.
#include "driver/navigation.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "base/reserve.h"
#include "document/topic_index.h"
#include "driver/display_settings.h"
#include "driver/run_end.h"
#include "editing/edit_topic.h"
#include "platform/command_text.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "platform/process.h"
#include "settings/settings_store.h"
#include "text/sjis.h"
#include "viewer/go_to.h"
#include "viewer/held_messages.h"
#include "viewer/help.h"
#include "viewer/history.h"
#include "viewer/kept_histories.h"
#include "viewer/marks.h"
#include "viewer/places.h"
#include "viewer/visited_list.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/search.h"
#include "viewer/search_count.h"
#include "viewer/status_lines.h"
#include "viewer/topic_list.h"
#include "viewer/view_loop.h"

static const char MAIN_TOPIC_NAME[] = "main";

// A topic that a read error kept from loading: the topic on view stays, and
// the system line says why the key did nothing.
static void HoldReadError(const char *name) { HoldSystemMessageWith(InDocumentEncoding(MSG_TOPIC_READ_ERROR), name); }

// A link to a name the document does not have: the lookup leaves the topic
// on view, and the system line names the missing topic until the next key.
static void HoldMissingTopic(const char *name) { HoldSystemMessageWith(InDocumentEncoding(MSG_TOPIC_NOT_FOUND), name); }

// The loop's copy of the name it looks up, as long as the name is: a
// shorter one could name another topic, or none. The old copy goes.
static void CopyName(char **buffer, const char *name) {
  size_t size = std::strlen(name) + 1;
  char *copy = static_cast<char *>(HeapAlloc(size));
  // Without it no lookup could be told apart from another: the loop cannot go on.
  if (copy == nullptr) EndRun(END_NO_MEMORY);
  std::memcpy(copy, name, size);
  HeapFree(*buffer);
  *buffer = copy;
}

// A scan that could not read the whole document ends the run as a document
// that cannot be read ends it at its open, though the first screen may have
// come before: part of an index could send a key to the wrong topic or none.
static void EndIfScanFailed(const Document *document) {
  ReadResult failure = DocumentScanFailure(document);
  if (failure == READ_NO_MEMORY) EndRun(END_NO_MEMORY);
  if (failure != READ_OK) EndRun(END_DOCUMENT_UNREADABLE);
}

// A document's command runs only when the user has seen it and said yes:
// the text of a hotspot need not tell what its command does. The setting
// "ConfirmCommands" with the value 0 runs commands at once.
// A click may land on a link by chance: a command followed by the mouse
// asks first whatever the setting says.
static bool CommandConfirmed(const char *command, bool by_mouse) {
  char value[16];
  if (!by_mouse && GetSetting("ConfirmCommands", value, sizeof value) != nullptr && ParseNumber(value, 0) == 0)
    return true;
  return AskOnSystemLine(InDocumentEncoding(MSG_CONFIRM_COMMAND), command);
}

// A read error left no topic to show. Before the first screen the topic is
// named as the command line asked for it, after it by the name looked up.
[[noreturn]] static void EndWithoutTopic(bool viewed, const char *first_name, const char *name) {
  if (viewed) EndRun(END_TOPIC_UNREAD, name);
  EndRun(END_FIRST_TOPIC_UNREAD, first_name);
}

// A command's output stays on the screen until a key, unless the setting
// "HoldCommandOutput" is 0: the viewer would draw over it at once.
static bool HoldCommandOutput() {
  char value[16];
  return GetSetting("HoldCommandOutput", value, sizeof value) == nullptr || ParseNumber(value, 0) != 0;
}

// A document's command goes to the shell in the form that makes the shell
// parse the text the confirmation shows; one that no form can give so is
// refused before anything is asked.
static void RunHotspotCommand(const char *command, bool by_mouse) {
  HostCommand host;
  CommandCheck check = CommandForHost(command, std::strlen(command), &host);
  if (check != COMMAND_READY) {
    HoldCommandRefused(command, &host, check);
    return;
  }
  if (CommandConfirmed(command, by_mouse)) {
    // The command runs on the viewer's screen, cleared for it.
    ClearScreen();
    if (CommandNotStarted(RunCommand(host.text))) {
      OutFormat(MSG_COMMAND_NOT_STARTED, command);
      HoldMessages();
    } else if (HoldCommandOutput()) {
      HoldMessages();
    }
  }
  FreeHostCommand(&host);
}

// The topic a place names, with its window and current hotspot, looked up
// by the name in the buffer (a copy of the place's, for the messages).
static Topic *FindPlace(Document *document, const Place *place, char **name) {
  CopyName(name, place->name);
  Topic *topic = FindTopicAt(document, place->offset, *name);
  if (topic != nullptr && NamesEqual(topic->name, *name)) PutPlace(topic, place);
  return topic;
}

// A step through the history: the topic of the entry stepped to, or the
// topic on view with a word on the system line at either end of the
// history, or when the entry's topic could not be shown (the step is then
// taken back).
static Topic *StepThrough(Document *document, History *history, Topic *current, int direction, char **name) {
  const Place *place = StepHistory(history, direction);
  if (place == nullptr) {
    HoldSystemMessage(direction < 0 ? InDocumentEncoding(MSG_HISTORY_OLDEST) : InDocumentEncoding(MSG_HISTORY_NEWEST));
    return current;
  }
  Topic *next = FindPlace(document, place, name);
  if (next == nullptr || !NamesEqual(next->name, *name)) StepHistory(history, -direction);
  return next;
}

void ShowDocumentNews(Document *document) {
  SetDocumentTitle(DocumentTitle());
  if (document->index_refused == READ_NOT_A_FILE) PostSystemNoticeWith(MSG_NOT_A_FILE_IGNORED, document->refused_index);
  if (document->index_refused == READ_FOREIGN_LINK)
    PostSystemNoticeWith(MSG_FOREIGN_LINK_IGNORED, document->refused_index);
  document->index_refused = READ_OPEN_FAILED;
  if (document->rescan_untold) PostSystemNotice(MSG_INDEX_RESCANNED);
  document->rescan_untold = false;
}

Document *RunNavigation(Document *document, const char *first_name, bool resume) {
  char *name = nullptr;
  ApplyDisplaySettings();
  OpenMarks(document->path);
  auto *history = static_cast<History *>(HeapAlloc(sizeof(History)));
  if (history == nullptr) EndRun(END_NO_MEMORY);
  InitHistory(history);
  Place jump_from = NoPlace();  // where the last jump came from
  Place before = NoPlace();     // the place on view when the view ended

  // Where the reader left the document, when its topic is still there.
  Topic *current = nullptr;
  const Place *last = resume ? LastPlace() : nullptr;
  if (last != nullptr) {
    current = FindPlace(document, last, &name);
    if (current != nullptr && !NamesEqual(current->name, last->name)) current = nullptr;
    document->lookup = READ_OK;
  }
  // The first lookup goes by the index as it was opened: a name it does not
  // hold gives no topic, no read error and no rescan. A name that an index
  // file holds but the document does not (the rescan found it out) is as
  // missing as one no index holds. The topics that go straight to the screen
  // are looked up for it: a long one may come paused after its first Lines,
  // which RunViewer draws before it reads the rest.
  if (current == nullptr) current = FindTopic(document, first_name, true);
  EndIfScanFailed(document);
  if (document->lookup == READ_NO_MEMORY) EndRun(END_NO_MEMORY_FOR_TOPIC);
  if (current == nullptr && document->lookup != READ_ERROR) {
    // No first screen will show what start-up found (the index file that
    // did not match above all): it goes before the message.
    ShowDocumentNews(document);
    const char *notice = TakeSystemNotice();
    if (notice != nullptr) {
      OutMessage(notice);
      OutMessage("\n");
    }
    // The name was typed on the command line: it is the host's text.
    EndRun(END_TOPIC_NOT_FOUND, first_name, 0, document);
  }

  ArriveAt(history, current);
  bool viewed = false;  // a topic has been on view whole
  for (;;) {
    if (current == nullptr) EndWithoutTopic(viewed, first_name, name);
    AcquireReserve();
    // Any lookup, scan or edit of the last pass may have changed them.
    ShowDocumentNews(document);
    if (!viewed) PostHelpHint();
    Command exit = RunViewer(document, &current);
    EndIfScanFailed(document);
    if (current == nullptr) {
      if (document->lookup == READ_NO_MEMORY) EndRun(END_NO_MEMORY_FOR_TOPIC);
      continue;  // its rest could not be read, and no topic came instead
    }
    viewed = true;
    document->lookup = READ_OK;  // only a lookup of this pass may set it
    KeepPlace(history, current);
    TakePlace(current, &before);
    Topic *next = current;
    bool link = false;     // a name from the document was looked up
    bool jump = false;     // a jump: the place before it is where '' goes back to
    bool stepped = false;  // a step through the history, which it does not add to
    switch (exit) {
      case MAIN_TOPIC:
        CopyName(&name, MAIN_TOPIC_NAME);
        next = FindTopic(document, name, true);
        link = true;
        jump = true;
        break;
      case ENTER_HOTSPOT:
      case CLICK_HOTSPOT: {
        Hotspot *hotspot = current->current_hotspot;
        if (hotspot == nullptr) break;
        if (hotspot->target[0] == '@') {
          RunHotspotCommand(hotspot->target + 1, exit == CLICK_HOTSPOT);
        } else {
          // The copy outlives the hotspot if the lookup drops its topic.
          CopyName(&name, hotspot->target);
          next = FindTopic(document, name, true);
          link = true;
          jump = true;
        }
        break;
      }
      case RETURN_TOPIC:
      case FORWARD:
        next = StepThrough(document, history, current, exit == RETURN_TOPIC ? -1 : 1, &name);
        stepped = true;
        break;
      case VISITED: {
        const Place *place = GoToEntry(history, RunVisitedList(history));
        if (place != nullptr) next = FindPlace(document, place, &name);
        stepped = true;
        break;
      }
      case GO_MARK: {
        const Place *mark = MarkOf(AskedMark());
        if (mark != nullptr) next = FindPlace(document, mark, &name);
        jump = true;
        break;
      }
      case JUMP_BACK:
        if (!PlaceSet(&jump_from)) {
          HoldSystemMessage(InDocumentEncoding(MSG_NO_JUMP_YET));
          break;
        }
        next = FindPlace(document, &jump_from, &name);
        jump = true;
        break;
      case NEXT_TOPIC:
      case PREVIOS_TOPIC: {
        // By the topic's own place: a neighbour by name alone would stop at
        // the first of two topics of one name and never pass it.
        IndexEntry *neighbour = exit == NEXT_TOPIC
                                    ? NextEntryAt(DocumentIndex(document), current->offset, current->name)
                                    : PreviousEntryAt(DocumentIndex(document), current->offset, current->name);
        if (neighbour == nullptr) {
          // The key did nothing: the system line says why, until the next key.
          HoldSystemMessage(exit == NEXT_TOPIC ? InDocumentEncoding(MSG_LAST_TOPIC) : InDocumentEncoding(MSG_FIRST_TOPIC));
          break;
        }
        int64_t offset = neighbour->offset;
        CopyName(&name, neighbour->name);
        next = FindTopicAt(document, offset, name, true);
        // A neighbour the document no longer has (cut short while open) is
        // told as a missing topic, not shown empty.
        link = true;
        break;
      }
      case EXIT:
        LeaveAt(current);
        CloseMarks();
        SaveKeptHistories();
        FreeHistory(history);
        HeapFree(history);
        ClearPlace(&jump_from);
        ClearPlace(&before);
        HeapFree(name);
        return document;
      case EDIT_TOPIC: {
        // The edit frees every loaded topic, this one and its name included.
        CopyName(&name, current->name);
        int64_t offset = current->offset;
        // The document's name outlives the document for the message of an
        // open that fails.
        char document_name[PATH_SIZE];
        CopyBounded(document_name, sizeof document_name, document->path);
        OpenFailure reopen;
        document = EditTopic(document, name, offset, &reopen);
        if (document == nullptr) EndRun(EndOfOpen(&reopen), document_name, reopen.host_error);
        ForgetSearchCount();
        // An edit leaves the topic's start where it was, so the topic comes
        // back by its place: a second topic of the same name as itself.
        next = FindTopicAt(document, offset, name);
        if (next == nullptr && document->lookup != READ_NO_MEMORY) next = FindTopic(document, MAIN_TOPIC_NAME);
        if (document->lookup == READ_NO_MEMORY) EndRun(END_NO_MEMORY_FOR_TOPIC);
        if (next == nullptr) EndRun(END_TOPIC_NOT_LOADED, first_name);
        // The history and the way back go by names: what the edit removed
        // goes from them, the rest stays.
        ForgetMissingTopics(history, document);
        if (PlaceSet(&jump_from) && !DocumentHasTopic(document, jump_from.name)) ClearPlace(&jump_from);
        current = nullptr;  // freed with the old document
        break;
      }
      case RELOAD:
      case FILE_CHANGED: {
        // The text on view comes back from the file as it is now; the
        // document open now stays when the file cannot be opened again,
        // with the reason on the normal screen until a key.
        CopyName(&name, current->name);
        OpenFailure failure;
        Document *fresh =
            OpenDocument(document->path, document->index_path[0] != '\0' ? document->index_path : nullptr, &failure);
        if (fresh == nullptr) {
          WriteEnd(EndOfOpen(&failure), document->path, failure.host_error);
          HoldMessages();
          break;
        }
        // An index file older than the new text is replaced by a scan, as
        // the reader expects of a reload: nothing to tell.
        fresh->rescan_untold = false;
        CloseDocument(document);
        document = fresh;
        ForgetSearchCount();  // counted in the text as it was
        current = nullptr;  // freed with the old document
        // By its name: where its text begins may have moved with the text
        // before it.
        next = DocumentHasTopic(document, name) ? FindTopic(document, name) : nullptr;
        if (document->lookup == READ_NO_MEMORY) EndRun(END_NO_MEMORY_FOR_TOPIC);
        if (next != nullptr && NamesEqual(next->name, name)) PutPlace(next, &before);
        stepped = true;
        if (next == nullptr || !NamesEqual(next->name, name)) {
          HoldSystemMessageWith(MSG_RELOAD_TOPIC_GONE, name);
          CopyName(&name, MAIN_TOPIC_NAME);
          next = FindTopic(document, name, true);
          stepped = false;
          if (document->lookup == READ_NO_MEMORY) EndRun(END_NO_MEMORY_FOR_TOPIC);
          if (next == nullptr) EndRun(END_TOPIC_NOT_LOADED, first_name);
        } else {
          HoldSystemMessage(exit == FILE_CHANGED ? MSG_RELOADED : MSG_RELOADED_ASKED);
        }
        ForgetMissingTopics(history, document);
        if (PlaceSet(&jump_from) && !DocumentHasTopic(document, jump_from.name)) ClearPlace(&jump_from);
        break;
      }
      case SYSTEM:
        ResetScreen();
        if (RunShell() == RUN_NOT_STARTED) {
          OutFormatHost(MSG_SHELL_NOT_STARTED, ShellProgram());  // the host's name
          HoldMessages();
        }
        break;
      case SEARCH: next = RunSearch(document, current, SEARCH_FORWARD); jump = true; break;
      case SEARCH_BACK: next = RunSearch(document, current, SEARCH_BACKWARD); jump = true; break;
      case SEARCH_NEXT: next = RunSearch(document, current, SEARCH_SAME_WAY); jump = true; break;
      case SEARCH_PREVIOUS: next = RunSearch(document, current, SEARCH_OTHER_WAY); jump = true; break;
      case HITS: next = RunSearch(document, current, SEARCH_ALL_HITS); jump = true; break;
      case GOTO_TOPIC: next = RunGoTo(document, current); jump = true; break;
      case TOPIC_LIST: next = RunTopicList(document, current, nullptr); jump = true; break;
      case HELP: RunHelp(); break;
      case LINES_UNMADE: EndRun(END_NO_MEMORY);
      default: break;  // the commands that stay inside the topic never end a view
    }
    // A search draws the topic it found before the view of it begins.
    if (next != nullptr && next->unmade) EndRun(END_NO_MEMORY);
    EndIfScanFailed(document);
    // Every lookup above asks for the name in the buffer.
    if (document->lookup == READ_NO_MEMORY) EndRun(END_NO_MEMORY_FOR_TOPIC);
    if (document->lookup == READ_ERROR) {
      // The topic on view was dropped to make room before the read failed.
      if (next == nullptr) EndWithoutTopic(viewed, first_name, name);
      HoldReadError(name);
    } else if (link && next == current && SerchIndex(DocumentIndex(document), name) == 0) {
      HoldMissingTopic(name);
    }
    // A lookup that finds nothing on an empty cache cannot happen outside
    // the edit: the topic on the screen is always cached.
    if (next == nullptr) continue;
    if (jump && !TopicAtPlace(next, &before)) CopyPlace(&jump_from, &before);
    if (!stepped) ArriveAt(history, next);
    current = next;
  }
}
