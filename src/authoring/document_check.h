// The author's check of a document: every fault that a reader of the viewer
// would meet (a link that leads nowhere, a topic no name can reach, bytes
// that are no characters of its encoding, text the viewer cuts, mark-up it
// shows as text, an index file that no longer fits), reported one per line
// as "FILE:LINE: message".
#pragma once

#include <cstdint>

#include "text/encoding.h"

// Exit statuses of the check.
constexpr int CHECK_CLEAN = 0;       // no errors (notes may have been given)
constexpr int CHECK_ERRORS = 1;      // at least one error
constexpr int CHECK_UNREADABLE = 2;  // the document cannot be read
constexpr int CHECK_NO_MEMORY = 3;   // memory ran out, with nothing written: for the caller to end the run

// Checks the document and its index file (the one the viewer would read
// beside it, named as it would name it), writing the report to standard
// output. Names and texts from the document are written in the locale's
// encoding, host paths as they are. Returns one of the statuses above; the
// first three are the run's exit status.
// The document is read as `encoding`, or as detected when that is null.
int CheckDocument(const char *document_name, const Encoding *encoding = nullptr);

// Test switch: reads a document in stretches of about `bytes` bytes each (at
// most `most` of them), whatever its size; 0 bytes reads it as its size says.
void CheckInStretchesForTests(int64_t bytes, int most);
