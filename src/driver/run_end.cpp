// The messages of the run's status-1 ends, in one place, so that a failure
// met anywhere below reads the same wherever it was met. Names typed on the
// command line and the host's reasons go out as the host's text; names taken
// from the document go out as the program's own.
#include "driver/run_end.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "document/topic_index.h"
#include "platform/lifecycle.h"
#include "platform/output.h"
#include "viewer/screen.h"

// The document's name and the host's reason, as the host gives them.
static void OutHostFailure(const char *head, const char *name, int error) {
  OutMessage(head);
  OutHost(name);
  OutMessage(": ");
  OutHost(HostErrorText(error));
  OutMessage("\n");
}

// The document's name as the host gives it, and the program's own reason.
static void OutRefusal(const char *name, const char *reason) {
  OutMessage(MSG_CANNOT_OPEN);
  OutMessage(": ");
  OutHost(name);
  OutMessage(": ");
  OutMessage(reason);
  OutMessage("\n");
}

// A message of the program's own as a line of its own: the prompt of the
// shell that started the run must not land after it.
static void OutLine(const char *message) {
  OutMessage(message);
  size_t length = std::strlen(message);
  if (length == 0 || message[length - 1] != '\n') OutMessage("\n");
}

static void OutFormatHostLine(const char *format, const char *name) {
  OutFormatHost(format, name);
  size_t length = std::strlen(format);
  if (length == 0 || format[length - 1] != '\n') OutMessage("\n");
}

// The usage text's first line, which says what the command line lacks.
static void OutUsageLine() {
  char line[128];
  size_t length = std::strcspn(MSG_USAGE, "\n");
  if (length > sizeof line - 2) length = sizeof line - 2;
  std::memcpy(line, MSG_USAGE, length);
  std::strcpy(line + length, "\n");
  OutMessage(line);
}

// The names a topic that is not found is shown beside.
static constexpr long NAMES_SHOWN = 5;

// What the document does have: how many topics and the first of their names,
// then how to choose one and how to check the document; or, when it has none,
// what the line that begins a topic looks like.
static void OutTopicsOf(Document *document) {
  Chain *index = DocumentIndex(document);
  long count = 0;
  for (IndexEntry *entry = FirstIndexEntry(index); entry != nullptr; entry = NextIndexEntry(index, entry)) ++count;
  if (count == 0) {
    OutFormatHostLine(MSG_NO_NAMED_TOPICS, document->path);
    return;
  }
  // The count goes in first; the document's name is the host's text.
  char head[256];
  std::snprintf(head, sizeof head, MSG_TOPIC_COUNT, "%s", count);
  OutFormatHost(head, document->path);
  long shown = 0;
  for (IndexEntry *entry = FirstIndexEntry(index); entry != nullptr && shown < NAMES_SHOWN;
       entry = NextIndexEntry(index, entry), ++shown) {
    if (shown > 0) OutMessage(", ");
    OutText(entry->name, std::strlen(entry->name));
  }
  OutLine(count > shown ? ", ..." : "");
  OutFormatHostLine(MSG_CHOOSE_TOPIC, document->path);
}

RunEnd EndOfOpen(const OpenFailure *failure) {
  if (failure->read == READ_NO_MEMORY) return failure->no_record ? END_NO_DOCUMENT_RECORD : END_NO_MEMORY;
  if (failure->refusal == READ_NOT_A_FILE) return END_NOT_A_FILE;
  if (failure->refusal == READ_FOREIGN_LINK) return END_FOREIGN_LINK;
  return failure->host_error != 0 ? END_CANNOT_OPEN : END_DOCUMENT_UNREADABLE;
}

void EndRun(RunEnd end, const char *name, int error, Document *document) {
  WriteEnd(end, name, error, document);
  ExitProgram(1);
}

void WriteEnd(RunEnd end, const char *name, int error, Document *document) {
  if (end == END_QUIETLY) return;
  // The screen is given back on standard output, where it was drawn; the
  // message goes to standard error, which a pipe that reads the output must
  // not take for its text.
  if (end == END_INDEX_NOT_WRITTEN) {
    // The old index file is as it was; a cut one would be trusted next time.
    ResetScreen();
  } else if (OutAlternateOn()) {
    OutAlternateScreen(false);
  }
  OutNormalLook();
  OutToErrorStream(true);
  switch (end) {
    case END_QUIETLY: break;
    case END_NO_MEMORY: OutLine(MSG_NO_MEMORY); break;
    case END_NO_MEMORY_FOR_TOPIC: OutLine(MSG_NO_MEMORY_FOR_TOPIC); break;
    case END_NAME_TOO_LONG: OutLine(MSG_NAME_TOO_LONG); break;
    case END_NO_DOCUMENT_NAME:
      OutLine(MSG_NO_DOCUMENT_NAME);
      OutUsageLine();
      OutLine(MSG_SEE_HELP);
      break;
    case END_CANNOT_OPEN:
      OutMessage(MSG_CANNOT_OPEN);
      OutHostFailure(": ", name, error);
      break;
    case END_NOT_A_FILE: OutRefusal(name, MSG_NOT_A_FILE); break;
    case END_FOREIGN_LINK: OutRefusal(name, MSG_FOREIGN_LINK); break;
    case END_DOCUMENT_UNREADABLE: OutLine(MSG_CANNOT_OPEN); break;
    case END_NO_DOCUMENT_RECORD: OutLine(MSG_CANNOT_CREATE); break;
    case END_TOPIC_NOT_FOUND:
      OutFormatHostLine(MSG_TOPIC_NOT_FOUND, name);
      if (document != nullptr) OutTopicsOf(document);
      break;
    case END_FIRST_TOPIC_UNREAD:
      // Nothing was on view yet: without its first topic the viewer cannot start.
      OutMessage("\n");
      OutFormatHostLine(MSG_TOPIC_READ_ERROR, name);
      break;
    case END_TOPIC_UNREAD:
      // The topic on view was dropped to make room before the read failed.
      OutMessage("\n");
      OutFormat(MSG_TOPIC_READ_ERROR, name);
      OutMessage("\n");
      break;
    case END_TOPIC_NOT_LOADED: OutFormatHostLine(MSG_TOPIC_NOT_LOADED, name); break;
    case END_INDEX_NOT_WRITTEN: OutHostFailure(MSG_INDEX_NOT_WRITTEN, name, error); break;
  }
  OutFlush();
}
