// The messages of the run's status-1 ends, in one place, so that a failure
// met anywhere below reads the same wherever it was met. Names typed on the
// command line and the host's reasons go out as the host's text; names taken
// from the document go out as the program's own.
#include "driver/run_end.h"

#include <cstring>

#include "base/messages.h"
#include "platform/lifecycle.h"
#include "platform/output.h"
#include "viewer/screen.h"

// The document's name and the host's reason, as the host gives them.
static void OutHostFailure(const char *head, const char *name, int error) {
  OutMessage(head);
  OutHost(name);
  OutMessage(": ");
  OutHost(std::strerror(error));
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

RunEnd EndOfOpen(const OpenFailure *failure) {
  if (failure->read == READ_NO_MEMORY) return failure->no_record ? END_NO_DOCUMENT_RECORD : END_NO_MEMORY;
  if (failure->refusal == READ_NOT_A_FILE) return END_NOT_A_FILE;
  if (failure->refusal == READ_FOREIGN_LINK) return END_FOREIGN_LINK;
  return failure->host_error != 0 ? END_CANNOT_OPEN : END_DOCUMENT_UNREADABLE;
}

void EndRun(RunEnd end, const char *name, int error) {
  WriteEnd(end, name, error);
  ExitProgram(1);
}

void WriteEnd(RunEnd end, const char *name, int error) {
  switch (end) {
    case END_QUIETLY: break;
    case END_NO_MEMORY: OutMessage(MSG_NO_MEMORY); break;
    case END_NO_MEMORY_FOR_TOPIC: OutMessage(MSG_NO_MEMORY_FOR_TOPIC); break;
    case END_NAME_TOO_LONG: OutMessage(MSG_NAME_TOO_LONG); break;
    case END_CANNOT_OPEN:
      OutMessage(MSG_CANNOT_OPEN);
      OutHostFailure(": ", name, error);
      break;
    case END_NOT_A_FILE: OutRefusal(name, MSG_NOT_A_FILE); break;
    case END_FOREIGN_LINK: OutRefusal(name, MSG_FOREIGN_LINK); break;
    case END_DOCUMENT_UNREADABLE: OutMessage(MSG_CANNOT_OPEN); break;
    case END_NO_DOCUMENT_RECORD: OutMessage(MSG_CANNOT_CREATE); break;
    case END_TOPIC_NOT_FOUND: OutFormatHost(MSG_TOPIC_NOT_FOUND, name); break;
    case END_FIRST_TOPIC_UNREAD:
      // Nothing was on view yet: without its first topic the viewer cannot start.
      OutMessage("\n");
      OutFormatHost(MSG_TOPIC_READ_ERROR, name);
      break;
    case END_TOPIC_UNREAD:
      // The topic on view was dropped to make room before the read failed.
      OutMessage("\n");
      OutFormat(MSG_TOPIC_READ_ERROR, name);
      break;
    case END_TOPIC_NOT_LOADED: OutFormatHost(MSG_TOPIC_NOT_LOADED, name); break;
    case END_INDEX_NOT_WRITTEN:
      // The old index file is as it was; a cut one would be trusted next time.
      ResetScreen();
      OutHostFailure(MSG_INDEX_NOT_WRITTEN, name, error);
      break;
  }
}
