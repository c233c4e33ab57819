// Topic loading: a Topic built from the document at its offset, and the raw
// copy of a topic's source lines for the external edit.
#pragma once

#include <cstdint>

#include "document/topic_records.h"
#include "platform/text_stream.h"

// A new Topic, or null (memory ran out; the reserve was handed back when it
// ran out for a Line or a Hotspot). Ends the program when the line buffer
// cannot be had.
Topic *LoadTopicFile(TextStream *document, int32_t offset, const char *name);
// Copies the source lines from the offset up to the next marker line into a
// new file; the position where the copy stopped, or -1 when the file cannot
// be created (or, as a mend, when a write to it fails).
int32_t WriteTopicFileRaw(TextStream *document, int32_t offset, const char *file_name);
