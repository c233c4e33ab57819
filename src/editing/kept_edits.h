// The edits of this run that were refused for a reason the user can mend in
// the work file itself (a character the document's encoding cannot hold,
// bytes that are not UTF-8, a 0x1A byte, the editor's failure). Their work
// files are kept, and the next edit of the same topic may take one up again
// instead of starting from the document: while the document still holds the
// text that edit began from, and the work file is as the refusal left it.
// A refusal for any other reason (the document changed, another edit held
// it) is never recorded: its text would overwrite what changed.
#pragma once

#include "editing/edit_files.h"
#include "editing/work_file.h"
#include "platform/files.h"

struct KeptEdit {
  KeptEdit *next;
  char *topic_name;
  char *work_name;
  FileStamp work_stamp;  // the work file's as the refusal left it
  bool utf8;             // the work file is in UTF-8
  EditedText topic;      // the topic's text as the edit copied it out
};

// Records the refused edit of the topic whose copied-out text is `topic`,
// which the record takes over (emptied here); the files give the work file,
// whose stamp is taken now, and its encoding. A record of the same topic and
// text goes. When memory or the work file's status cannot be had nothing is
// recorded: only the offer is lost, the kept file is named anyway.
void KeepEdit(const char *topic_name, const EditFiles *files, EditedText *topic);
// True when a record names the topic: only then need its text be read.
bool TopicHasKeptEdit(const char *topic_name);
// The record of the topic whose text, as the document holds it now, is
// `topic`, when its work file is still there as the refusal left it (the same
// time and size); null otherwise. A record of the topic and text whose work
// file changed or went is dropped.
const KeptEdit *FindKeptEdit(const char *topic_name, const EditedText *topic);
// Drops the record of the topic and text: an edit of it has ended another way.
void ForgetKeptEdit(const char *topic_name, const EditedText *topic);
// Drops every record (the end of the run).
void ForgetKeptEdits();
