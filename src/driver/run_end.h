// The run's status-1 ends. The layers below return what went wrong; the
// driver alone decides that the run cannot go on, and every such end is
// written here, in its own words, and leaves through the one way out.
#pragma once

#include "document/document.h"

// Why the run ends. The name each end takes, if any, is given beside it.
enum RunEnd : unsigned char {
  END_QUIETLY,               // what there was to say is written (the usage text, a bad option)
  END_NO_MEMORY,             // memory ran out where the program cannot go on
  END_NO_MEMORY_FOR_TOPIC,   // a topic found no memory with nothing left to drop
  END_NAME_TOO_LONG,         // a path the host would refuse
  END_NO_DOCUMENT_NAME,      // the command line names no document
  END_CANNOT_OPEN,           // the document (name) cannot be opened: the host's `error` says why
  END_NOT_A_FILE,            // the document (name) is a FIFO, a directory or a device
  END_FOREIGN_LINK,          // the document (name) is another user's symbolic link
  END_DOCUMENT_UNREADABLE,   // its scan met a read error: an index of part of it is no index
  END_NO_DOCUMENT_RECORD,    // memory ran out for the document's own record
  END_TOPIC_NOT_FOUND,       // the first topic (name, as typed) is not in the index of the document
  END_FIRST_TOPIC_UNREAD,    // a read error kept the first topic (name, as typed) from the screen
  END_TOPIC_UNREAD,          // a read error, and no topic left on view (name, the document's)
  END_TOPIC_NOT_LOADED,      // after an edit no topic can be shown (name, as typed)
  END_INDEX_NOT_WRITTEN,     // -M could not write the index file (name): `error` says why
};

// The end of an open of the document that failed so.
RunEnd EndOfOpen(const OpenFailure *failure);

// Writes the end's message and ends the program with status 1. The message
// goes to standard error, after what standard output was given before it (the
// banner first), each of its lines ended; the viewer's screen is left first,
// so that the message stands on the normal screen. Where the next step is
// plain it follows on the lines after: for a topic not found, the document's
// topics and how to choose one or check it (the document given is the one
// looked in); for a document named nowhere, the usage line.
[[noreturn]] void EndRun(RunEnd end, const char *name = nullptr, int error = 0, Document *document = nullptr);
// Writes the end's message alone, for an author tool whose own status then
// ends the run; what is written after it goes to standard error too.
void WriteEnd(RunEnd end, const char *name = nullptr, int error = 0, Document *document = nullptr);
