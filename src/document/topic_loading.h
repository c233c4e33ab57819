// Topic loading: a Topic built from the document at its offset, and the raw
// copy of a topic's source lines for the external edit.
#pragma once

#include <cstdint>

#include "document/topic_records.h"
#include "platform/text_stream.h"

// A new Topic, or null with the reason in `failure` when it is given:
// READ_NO_MEMORY (the reserve was handed back when it ran out for a Line or
// a Hotspot) or READ_ERROR (a read of the document failed: the topic was not
// seen whole). Its Lines wait for their parse (topic_lines.h) but for those
// that found the first Hotspot, which is current. With `may_pause`, a long topic comes
// paused after its first few hundred Lines (more than a window shows), its
// first Hotspot current if they hold one: it may then be drawn from the top,
// and nothing else, until FinishTopicLoad reads the rest.
Topic *LoadTopicFile(TextStream *document, int64_t offset, const char *name, ReadResult *failure = nullptr,
                     bool may_pause = false);
bool TopicLoadPaused(const Topic *topic);
// Reads the rest of a paused topic, which is then as a whole load gives it
// (its Lines may have moved: the window's links to them are stale). True
// when it was not paused. False when the reading failed: the topic is then
// cut short and only fit to be freed; PausedLoadFailure tells why.
bool FinishTopicLoad(Topic *topic);
ReadResult PausedLoadFailure(const Topic *topic);
// True when a marker line of that name ("Topic:" or "@", either case, the
// name compared without regard to case) ends right at the offset, as the scan
// leaves every offset it finds. An index that fails this for a topic it
// names no longer matches the document. Reads where the load reads next,
// into `line`, a line buffer of LINE_BUFFER_SIZE bytes.
bool MarkerLineEndsAt(TextStream *document, int64_t offset, const char *name, char *line);
// Copies the source lines from the offset up to the next marker line into a
// new file, reading into `line` (a line buffer, as for MarkerLineEndsAt;
// without one, one is taken for the call); the position where the copy
// stopped, or -1 when the file cannot be created (or, as a mend, when a write
// to it fails or a read of the document fails: the copy would be cut short),
// or when no line buffer could be had.
int64_t WriteTopicFileRaw(TextStream *document, int64_t offset, const char *file_name, char *line = nullptr);
