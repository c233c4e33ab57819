// The marks and the last position of the document on view, kept between
// runs in the state file (settings/document_places.h). Nothing is read
// until a mark or the last position is first asked for, so a run that uses
// neither costs no read at start-up; the last position is written when the
// reader leaves, and each mark when it is set.
#pragma once

#include "base/place.h"
#include "document/topic_records.h"

// The document whose places these are, by its path as opened (kept
// absolute, with every link resolved, so that every way of naming the file
// finds the same entry, made when the places are first asked for). Reads
// nothing.
void OpenMarks(const char *document_path);
void CloseMarks();

enum MarkSetting { MARK_KEPT, MARK_NOT_SAVED, MARK_NO_LETTER };
// Sets the mark that the key names to the topic's place and writes it.
MarkSetting SetMark(int key, const Topic *topic);
// The mark the key names, null when it is not set (or the key names none).
const Place *MarkOf(int key);
// Where the reader left the document last time, null when nothing is kept.
const Place *LastPlace();
// Writes the topic's place as the document's last position (nothing is
// said when it cannot be written: only the saving is lost).
void LeaveAt(const Topic *topic);
