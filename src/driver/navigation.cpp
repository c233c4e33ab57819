#include "driver/navigation.h"

#include <cstdio>

#include "base/messages.h"
#include "base/pool.h"
#include "driver/reserve.h"
#include "editing/edit_topic.h"
#include "document/topic_index.h"
#include "platform/lifecycle.h"
#include "platform/output.h"
#include "platform/process.h"
#include "settings/display_settings.h"
#include "text/sjis.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/status_lines.h"
#include "viewer/view_loop.h"

static constexpr uint16_t NAME_BUFFER_SIZE = 512;

static const char MAIN_TOPIC[] = "main";

// A topic that a read error kept from loading: the topic on view stays, and
// the system line says why the key did nothing.
static void HoldReadError(const char *name) {
  char message[STATUS_TEXT_SIZE];
  std::snprintf(message, sizeof message, MSG_TOPIC_READ_ERROR, name);
  HoldSystemMessage(message);
}

// Copies a name into the loop's buffer; a name that does not fit is cut, as
// the index's neighbour lookups cut theirs.
static void CopyName(char *buffer, const char *name) { CopyBounded(buffer, NAME_BUFFER_SIZE, name); }

Document *RunNavigation(Document *document, const char *first_name) {
  ScratchPool *pool = NewPool();
  char *name = PoolAlloc(pool, NAME_BUFFER_SIZE);
  // Without it no next, previous or edit could work: the loop cannot go on.
  if (name == nullptr) {
    FreePool(pool);
    EndOutOfMemory();
  }
  ApplyDisplaySettings();

  if (SerchIndex(&document->index, first_name) == 0) {
    OutFormat(MSG_TOPIC_NOT_FOUND, first_name);
    FreePool(pool);
    ExitProgram(1);
  }
  Topic *current = FindTopic(document, first_name);
  if (current == nullptr) {
    // Nothing was on view yet: without its first topic the viewer cannot start.
    OutMessage("\n");
    OutFormat(MSG_TOPIC_READ_ERROR, first_name);
    FreePool(pool);
    ExitProgram(1);
  }

  for (;;) {
    AcquireReserve();
    ViewExit exit = RunViewer(current);
    document->read_failed = false;  // only a lookup of this pass may set it
    Topic *next = current;
    switch (exit) {
      case VIEW_MAIN_TOPIC:
        CopyName(name, MAIN_TOPIC);
        next = FindTopic(document, name);
        break;
      case VIEW_ENTER_HOTSPOT: {
        Hotspot *hotspot = current->current_hotspot;
        if (hotspot == nullptr) break;
        if (hotspot->target[0] == '@') {
          ResetScreen();
          RunCommand(hotspot->target + 1);
        } else {
          // The copy outlives the hotspot if the lookup drops its topic.
          CopyName(name, hotspot->target);
          next = FindTopic(document, name);
        }
        break;
      }
      case VIEW_RETURN_TOPIC:
        next = StepBack(document);
        break;
      case VIEW_NEXT_TOPIC:
        if (NextIndexName(&document->index, current->name, name, NAME_BUFFER_SIZE) != 0)
          next = FindTopic(document, name);
        break;
      case VIEW_PREVIOS_TOPIC:
        if (PreviousIndexName(&document->index, current->name, name, NAME_BUFFER_SIZE) != 0)
          next = FindTopic(document, name);
        break;
      case VIEW_EXIT:
        FreePool(pool);
        return document;
      case VIEW_EDIT_TOPIC:
        // The edit frees every loaded topic, this one and its name included.
        CopyName(name, current->name);
        document = EditTopic(document, name);
        next = FindTopic(document, name);
        if (next == nullptr) next = FindTopic(document, MAIN_TOPIC);
        if (next == nullptr) {
          OutFormat(MSG_TOPIC_NOT_LOADED, first_name);
          FreePool(pool);
          ExitProgram(1);
        }
        break;
      case VIEW_SYSTEM:
        ResetScreen();
        RunShell();
        break;
    }
    // Every lookup above asks for the name in the buffer.
    if (document->read_failed) {
      if (next == nullptr) {
        // The topic on view was dropped to make room before the read failed.
        OutMessage("\n");
        OutFormat(MSG_TOPIC_READ_ERROR, name);
        FreePool(pool);
        ExitProgram(1);
      }
      HoldReadError(name);
    }
    // A lookup that finds nothing on an empty cache cannot happen outside
    // the edit: the topic on the screen is always cached.
    if (next != nullptr) current = next;
  }
}
