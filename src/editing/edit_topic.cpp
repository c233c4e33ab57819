// The external edit as a sequence of steps over one set of buffers taken
// from a scratch pool up front: once the buffers are had, no step needs
// memory for its names, and once the document is closed every way out goes
// through the finish, which opens it again whatever happened.
#include "editing/edit_topic.h"

#include <cstring>

#include "base/file_names.h"
#include "base/messages.h"
#include "base/shown_texts.h"
#include "base/pool.h"
#include "document/text_format.h"
#include "document/topic_loading.h"
#include "editing/edit_files.h"
#include "editing/kept_edits.h"
#include "editing/splice.h"
#include "editing/work_file.h"
#include "platform/command_text.h"
#include "platform/files.h"
#include "platform/lifecycle.h"
#include "platform/output.h"
#include "text/sjis.h"
#include "viewer/held_messages.h"
#include "viewer/status_lines.h"

// Longest editor command value taken; a longer one refuses the edit.
static constexpr size_t EDITOR_LIMIT = 16384;

int32_t FileTime(const char *file_name) {
  FileStamp stamp;
  if (FileStatus(file_name, &stamp) != 0) return -1;
  return static_cast<int32_t>(stamp.seconds);
}

// What the steps before the finish leave for it to do.
enum EditOutcome {
  OUTCOME_UNCHANGED,  // nothing to splice: the work files go
  OUTCOME_KEPT,       // an edit that is not in the document: the work file stays
  OUTCOME_TO_MEND,    // the same, refused for what the user can mend in the work file,
                      // which the next edit of the topic offers to take up again
  OUTCOME_SPLICED,    // the document was rewritten: the work files go, the index is renewed
};

// One edit's buffers, all from one pool.
struct Edit {
  ScratchPool *pool;
  EditFiles files;
  const char *topic_name;
  EditedText topic;  // the copy kept aside, read when a kept edit is looked up or made
  bool topic_read;
  char *command;
  char *line;
  char *other;
  char *notice;  // why and where a refused edit waits, for the system line; "" for none
};

static constexpr uint16_t NOTICE_SIZE = 256;

// Takes the pool and every buffer; false (with the pool released) when any
// of them cannot be had.
static bool TakeBuffers(Edit *edit, size_t editor_length) {
  edit->pool = NewPool();
  ScratchPool *pool = edit->pool;
  EditFiles *files = &edit->files;
  edit->command = PoolAlloc(pool, static_cast<uint16_t>(editor_length + 1 + QUOTED_NAME_SIZE));
  files->work_name = PoolAlloc(pool, EDIT_NAME_SIZE);
  files->copied_name = PoolAlloc(pool, EDIT_NAME_SIZE);
  files->text_name = PoolAlloc(pool, EDIT_NAME_SIZE);
  files->document_name = PoolAlloc(pool, EDIT_NAME_SIZE);
  files->backup_name = PoolAlloc(pool, EDIT_NAME_SIZE);
  files->work_backup_name = PoolAlloc(pool, EDIT_NAME_SIZE);
  files->index_name = PoolAlloc(pool, EDIT_NAME_SIZE);
  edit->line = PoolAlloc(pool, LINE_BUFFER_SIZE);
  edit->other = PoolAlloc(pool, LINE_BUFFER_SIZE);
  edit->notice = PoolAlloc(pool, NOTICE_SIZE);
  if (edit->command == nullptr || files->work_name == nullptr || files->copied_name == nullptr ||
      files->text_name == nullptr || files->document_name == nullptr || files->backup_name == nullptr ||
      files->work_backup_name == nullptr || files->index_name == nullptr || edit->line == nullptr ||
      edit->other == nullptr || edit->notice == nullptr) {
    FreePool(pool);
    return false;
  }
  files->work_name[0] = files->copied_name[0] = files->work_backup_name[0] = files->text_name[0] = '\0';
  files->backup_name[0] = files->index_name[0] = edit->notice[0] = '\0';
  edit->topic = EditedText{nullptr, 0};
  edit->topic_read = false;
  return true;
}

// True when the backup name reaches the document itself. A backup that is
// a second name of the document under a name of its own is not: a rewrite
// killed between its two renames leaves that, and the next one mends it.
static bool BackupIsTheDocument(const EditFiles *files) {
  if (!SameFile(files->document_name, files->backup_name)) return false;
  FileFacts facts;
  return std::strcmp(files->document_name, files->backup_name) == 0 ||
         FileFactsOf(files->document_name, &facts) != 0 || facts.links < 2;
}

// Derives the document's file names. False after a message when the
// document is named like its own backup or index file (MANUAL.BAK,
// MANUAL.IDX): the splice would delete it as the old backup, or after it as
// the old index, so no edit is begun on it.
static bool NameFiles(EditFiles *files, const Document *document) {
  CopyBounded(files->document_name, EDIT_NAME_SIZE, document->path);
  DeriveFileName(files->backup_name, EDIT_NAME_SIZE, ".BAK", files->document_name);
  DeriveFileName(files->index_name, EDIT_NAME_SIZE, ".IDX", files->document_name);
  if (BackupIsTheDocument(files) || SameFile(files->document_name, files->index_name)) {
    OutMessage(MSG_NAME_IS_DOCUMENT);
    HoldMessages();
    return false;
  }
  return true;
}

// Checks the document and splices the edit into it. The outcome for the
// finish, after the message that says why when the edit is kept.
static EditOutcome CheckAndSplice(Edit *edit) {
  EditFiles *files = &edit->files;
  // Held from before the checks until after the renames, so that a second
  // edit of the same document cannot check it in between and then rename
  // its own text over this one.
  DocumentHold hold;
  SpliceCheck check = HoldDocument(files->document_name, &hold);
  if (check == SPLICE_INTACT) check = CheckDocumentFile(files->document_name, files->backup_name);
  if (check == SPLICE_INTACT)
    check = CheckSpliceRange(files->document_name, files->start, files->end, files->copied_name, edit->line,
                             edit->other);
  if (check != SPLICE_INTACT) {
    ReleaseDocument(&hold);
    OutMessage(SpliceCheckMessage(check));
    return OUTCOME_KEPT;
  }
  // The document's name holds a whole text throughout; a signal from
  // outside waits so that the files of an unfinished rewrite are cleared.
  HoldTerminatingSignals();
  RewriteResult rewrite = SpliceEdit(files, &hold);
  ReleaseDocument(&hold);
  ReleaseTerminatingSignals();
  return rewrite == REWRITE_DONE ? OUTCOME_SPLICED : rewrite == REWRITE_TEXT_REFUSED ? OUTCOME_TO_MEND : OUTCOME_KEPT;
}

// The copy kept aside, as the records of kept edits know a topic by it.
static bool ReadTopic(Edit *edit) {
  if (!edit->topic_read) edit->topic_read = ReadEditedText(edit->files.copied_name, &edit->topic) == 0;
  return edit->topic_read;
}

// A kept work file of this topic, begun from the text the document holds
// now and as its refusal left it, is offered before the editor runs: "y"
// gives the editor that file in place of the fresh copy, which goes. The
// file under the document's name must hold that text too: the open stream
// may still give what it read before another program saved.
static bool TakeUpKeptEdit(Edit *edit) {
  if (!TopicHasKeptEdit(edit->topic_name) || !ReadTopic(edit)) return false;
  const KeptEdit *kept = FindKeptEdit(edit->topic_name, &edit->topic);
  EditFiles *files = &edit->files;
  if (kept == nullptr || CheckSpliceRange(files->document_name, files->start, files->end, files->copied_name,
                                          edit->line, edit->other) != SPLICE_INTACT)
    return false;
  if (!AskOnSystemLine(MSG_RESUME_EDIT, "")) return false;
  FileDelete(files->work_name);
  CopyBounded(files->work_name, EDIT_NAME_SIZE, kept->work_name);
  DeriveFileName(files->work_backup_name, EDIT_NAME_SIZE, ".BAK", files->work_name);
  files->work_stamp = kept->work_stamp;
  files->utf8 = kept->utf8;
  return true;
}

// What this edit leaves for the next one of the topic: a work file to take
// up again, or nothing (whatever an earlier edit of it left).
static void RecordKeptEdit(Edit *edit, EditOutcome outcome) {
  if (outcome == OUTCOME_TO_MEND) {
    if (ReadTopic(edit)) KeepEdit(edit->topic_name, &edit->files, &edit->topic);
  } else if (TopicHasKeptEdit(edit->topic_name) && ReadTopic(edit)) {
    ForgetKeptEdit(edit->topic_name, &edit->topic);
  }
  FreeEditedText(&edit->topic);
}

// The edit's messages go as soon as the topic is drawn again; the system
// line of that screen keeps the one the user must not miss: where the edit
// that is not in the document waits.
static void NoticeWorkKept(const char *work_name, char *buffer, size_t size) {
  const char *text = MSG_WORK_KEPT + 1;  // its line feed belongs to the message stream
  const char *slot = std::strstr(text, "%s");
  size_t length = 0;
  for (const char *part = text; part != slot && length < size - 1; ++part) buffer[length++] = *part;
  for (const char *part = work_name; *part != '\0' && length < size - 1; ++part) buffer[length++] = *part;
  for (const char *part = slot + 2; *part != '\0' && length < size - 1; ++part) buffer[length++] = *part;
  buffer[length] = '\0';
  HoldSystemMessage(buffer);
}

// The one way out once the document is closed: the work files are deleted
// or the edited one kept, and the document opened again, with its index file
// renewed when the splice made the old one wrong.
static Document *FinishEdit(Edit *edit, EditOutcome outcome, OpenFailure *reopen) {
  EditFiles *files = &edit->files;
  // Only a document that was rewritten makes its old index file wrong.
  bool index_gone = outcome == OUTCOME_SPLICED && FileDelete(files->index_name) == 0;
  RecordKeptEdit(edit, outcome);
  FileDelete(files->copied_name);
  if (files->text_name[0] != '\0' && std::strcmp(files->text_name, files->work_name) != 0)
    FileDelete(files->text_name);
  if (outcome == OUTCOME_KEPT || outcome == OUTCOME_TO_MEND) {
    OutFormatHost(MSG_WORK_KEPT, files->work_name);
    // A refused conversion says there which character of which line it was.
    if (edit->notice[0] != '\0') HoldSystemMessage(edit->notice);
    else NoticeWorkKept(files->work_name, edit->line, LINE_BUFFER_SIZE);
    HoldMessages();  // why the edit is not in the document, and where it is
  } else {
    OutMessage(MSG_DELETING_WORK);
    FileDelete(files->work_name);
    // What became of the edit, on the screen that follows: the messages
    // above are on the normal screen, which the viewer draws over.
    if (outcome == OUTCOME_SPLICED) HoldSystemMessageWith(MSG_REWRITTEN, files->backup_name);
  }
  OutMessage(MSG_DELETING_WORK_BACKUP);
  FileDelete(files->work_backup_name);

  OutMessage(MSG_REOPENING);
  Document *reopened = OpenDocument(files->document_name, files->index_name, reopen);
  if (reopened == nullptr) {
    FreePool(edit->pool);
    return nullptr;
  }
  if (index_gone) {
    OutMessage(MSG_NEW_INDEX);
    SaveIndexFile(reopened, files->index_name);
  }
  OutMessage("\n");
  FreePool(edit->pool);
  return reopened;
}

// The edit with its editor, `host_editor` being the form the shell gets.
static Document *EditWith(Document *document, const char *topic_name, int64_t offset, const char *editor,
                          const char *host_editor, OpenFailure *reopen) {
  size_t editor_length = std::strlen(host_editor);
  if (editor_length > EDITOR_LIMIT) return document;
  Edit edit;
  if (!TakeBuffers(&edit, editor_length)) return document;
  edit.topic_name = topic_name;
  if (!NameFiles(&edit.files, document)) {
    FreePool(edit.pool);
    return document;
  }
  // The editor gets the text the screen showed or nothing: the document may
  // have changed under the viewer since the topic was loaded, and a copy
  // from elsewhere would hand the user another topic's text to edit.
  if (offset <= 0 || !MarkerLineEndsAt(document->file, offset, topic_name, edit.line)) {
    HoldSystemMessage(InDocumentEncoding(MSG_TOPIC_MOVED));
    FreePool(edit.pool);
    return document;
  }

  // Prepare the files. Without a work file there is no edit, and the
  // document on view stays open.
  edit.files.utf8 = EditInUtf8(DocumentEncoding());
  if (WriteWorkFile(&edit.files, document, offset) != 0) {
    OutMessage(MSG_WORK_FILE_ERROR);
    HoldSystemMessage(InDocumentEncoding(MSG_WORK_FILE_ERROR));
    HoldMessages();
    FreePool(edit.pool);
    return document;
  }
  bool resumed = TakeUpKeptEdit(&edit);
  CloseDocument(document);

  // Run the editor.
  EditorResult result;
  RunEditor(&edit.files, editor, host_editor, edit.command, &result);
  // A work file taken up again holds the edit whether it was saved again
  // or not: its text against the topic decides, as after any change.
  if (resumed) result = result == EDITOR_NO_CHANGE ? EDITOR_CHANGED
                        : result == EDITOR_FAILED  ? EDITOR_FAILED_CHANGED
                                                   : result;
  // An editor that failed without touching the file has given nothing.
  if (result == EDITOR_FAILED) result = EDITOR_NO_CHANGE;
  // What the editor left under the work file's name is read only when it
  // is still a file of the user's own.
  bool trusted = result == EDITOR_NO_CHANGE || WorkFileTrusted(&edit.files);
  if (trusted && result != EDITOR_NO_CHANGE &&
      WorkFileUnchanged(&edit.files, edit.line, edit.other, LINE_BUFFER_SIZE))
    result = EDITOR_NO_CHANGE;

  // Check the document and splice.
  EditOutcome outcome = OUTCOME_UNCHANGED;
  if (!trusted) {
    outcome = OUTCOME_KEPT;
  } else if (result == EDITOR_NO_CHANGE) {
    OutMessage(MSG_NOT_EDITED);
  } else if (result == EDITOR_FAILED_CHANGED) {
    OutMessage(MSG_EDITOR_FAILED);
    outcome = OUTCOME_TO_MEND;
  } else {
    WorkFileText text = TakeWorkFile(&edit.files, edit.notice, NOTICE_SIZE);
    if (text == WORK_TEXT_SAME) OutMessage(MSG_NOT_EDITED);
    else if (text == WORK_TEXT_REFUSED) outcome = OUTCOME_TO_MEND;
    else if (text == WORK_TEXT_FAILED) outcome = OUTCOME_KEPT;
    else outcome = CheckAndSplice(&edit);
  }

  // Finish.
  return FinishEdit(&edit, outcome, reopen);
}

Document *EditTopic(Document *document, const char *topic_name, int64_t offset, OpenFailure *reopen) {
  bool from_settings = false;
  const char *editor = EditorProgram(&from_settings);
  // Nothing is made: the system line says how to name an editor.
  if (editor == nullptr) {
    HoldSystemMessage(InDocumentEncoding(MSG_NO_EDITOR));
    return document;
  }
  // The setting is the program's own text, which the shell must parse as the
  // screen shows it, as a document's command; a name from the host's
  // environment is in the host's form already.
  if (!from_settings) return EditWith(document, topic_name, offset, editor, editor, reopen);
  HostCommand host;
  CommandCheck check = CommandForHost(editor, std::strlen(editor), &host);
  if (check != COMMAND_READY) {
    HoldCommandRefused(editor, &host, check);
    return document;
  }
  Document *edited = EditWith(document, topic_name, offset, editor, host.text, reopen);
  FreeHostCommand(&host);
  return edited;
}
