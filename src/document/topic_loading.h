// Topic loading: a Topic built from the document at its offset, and the raw
// copy of a topic's source lines for the external edit.
#pragma once

#include <cstdint>

#include "document/topic_records.h"
#include "platform/text_stream.h"

// Why a load gave no topic.
enum LoadFailure : uint8_t {
  LOAD_NO_MEMORY,   // the reserve was handed back when it ran out for a Line or a Hotspot
  LOAD_READ_ERROR,  // a read of the document failed: the topic was not seen whole
};
// A new Topic, or null with the reason in `failure` when it is given. Ends
// the program when the line buffer cannot be had.
Topic *LoadTopicFile(TextStream *document, int32_t offset, const char *name, LoadFailure *failure = nullptr);
// Copies the source lines from the offset up to the next marker line into a
// new file; the position where the copy stopped, or -1 when the file cannot
// be created (or, as a mend, when a write to it fails or a read of the
// document fails: the copy would be cut short).
int32_t WriteTopicFileRaw(TextStream *document, int32_t offset, const char *file_name);
