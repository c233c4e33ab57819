#include "editing/work_file.h"

#include <cstring>

#include "base/messages.h"
#include "document/topic_index.h"
#include "document/topic_loading.h"
#include "driver/file_names.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "platform/process.h"
#include "settings/settings_store.h"
#include "viewer/screen.h"

static const char WORK_PREFIX[] = "KVE";    // the work file the editor gets
static const char COPIED_PREFIX[] = "KVO";  // the topic as copied out, kept aside

const char *EditorProgram() {
  Setting *setting = FindSetting("Editor");
  if (setting != nullptr) return setting->value;
  const char *editor = EnvironmentValue("VISUAL");
  if (editor == nullptr) editor = EnvironmentValue("EDITOR");
  return editor != nullptr ? editor : "Vz";
}

static bool MakeFile(char *name, const char *directory, const char *prefix) {
  int handle = FileCreateUniqueIn(name, EDIT_NAME_SIZE, directory, prefix);
  if (handle < 0) return false;
  FileClose(handle);
  return true;
}

// The two files in one directory; false with nothing left there.
static bool WriteWorkFileIn(EditFiles *files, Document *document, const char *directory) {
  files->work_backup_name[0] = '\0';
  bool written = MakeFile(files->work_name, directory, WORK_PREFIX) &&
                 MakeFile(files->copied_name, directory, COPIED_PREFIX);
  if (written) {
    files->end = WriteTopicFileRaw(document->file, files->start, files->work_name);
    // A second copy of the same text, left alone by the editor: the splice
    // compares the document with it before it trusts the two offsets.
    written = files->end != -1 && WriteTopicFileRaw(document->file, files->start, files->copied_name) == files->end &&
              FileStatus(files->work_name, &files->work_stamp) == 0;
  }
  if (written) {
    DeriveFileName(files->work_backup_name, EDIT_NAME_SIZE, ".BAK", files->work_name);
    return true;
  }
  if (files->work_name[0] != '\0') FileDelete(files->work_name);
  if (files->copied_name[0] != '\0') FileDelete(files->copied_name);
  files->work_name[0] = files->copied_name[0] = '\0';
  return false;
}

int WriteWorkFile(EditFiles *files, Document *document, const char *topic_name) {
  files->start = SerchIndex(&document->index, topic_name);
  // A current directory that is read-only or full is no reason to lose the
  // edit: the host's place for temporary files takes it instead.
  const char *temporary = EnvironmentValue("TMPDIR");
  const char *places[] = {"", temporary != nullptr ? temporary : "/tmp", "/tmp"};
  for (const char *place : places)
    if (WriteWorkFileIn(files, document, place)) return 0;
  return -1;
}

bool WorkFileUnchanged(const EditFiles *files, char *buffer, char *other, size_t size) {
  int work = FileOpenRead(files->work_name);
  int copied = FileOpenRead(files->copied_name);
  bool same = work >= 0 && copied >= 0;
  while (same) {
    int64_t got = FileRead(work, buffer, size);
    // The copy is read to the same length, piece by piece, so that the two
    // reads line up whatever sizes the host hands back.
    int64_t want = 0;
    while (got > 0 && want < got) {
      int64_t more = FileRead(copied, other + want, static_cast<size_t>(got - want));
      if (more <= 0) break;
      want += more;
    }
    if (got < 0 || want != got || std::memcmp(buffer, other, static_cast<size_t>(got)) != 0) same = false;
    else if (got == 0) break;
  }
  if (same) same = FileRead(copied, other, 1) == 0;
  if (work >= 0) FileClose(work);
  if (copied >= 0) FileClose(copied);
  return same;
}

int ReadEditedText(const char *work_name, EditedText *text) {
  text->bytes = nullptr;
  text->length = 0;
  int handle = FileOpenRead(work_name);
  size_t capacity = 0;
  bool failed = handle < 0;
  while (!failed) {
    if (text->length == capacity) {
      size_t grown = capacity == 0 ? 16384 : capacity * 2;
      char *bigger = static_cast<char *>(HeapAlloc(grown));
      failed = bigger == nullptr;
      if (failed) break;
      if (text->length > 0) std::memcpy(bigger, text->bytes, text->length);
      HeapFree(text->bytes);
      text->bytes = bigger;
      capacity = grown;
    }
    int64_t got = FileRead(handle, text->bytes + text->length, capacity - text->length);
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    text->length += static_cast<size_t>(got);
  }
  if (handle >= 0) FileClose(handle);
  if (!failed) return 0;
  FreeEditedText(text);
  OutFormat(MSG_COPY_ERROR, work_name);
  return -1;
}

void FreeEditedText(EditedText *text) {
  HeapFree(text->bytes);
  text->bytes = nullptr;
  text->length = 0;
}

void RunEditor(const EditFiles *files, const char *editor, char *command, EditorResult *result) {
  size_t editor_length = std::strlen(editor);
  std::memcpy(command, editor, editor_length);
  command[editor_length] = ' ';
  std::strcpy(command + editor_length + 1, files->work_name);
  ResetScreen();

  OutMessage(MSG_HISTORY_LOST);
  int status = RunCommand(command);
  FileStamp after;
  bool changed = FileStatus(files->work_name, &after) == 0 && !SameStamp(&files->work_stamp, &after);
  if (!changed) *result = EDITOR_NO_CHANGE;
  // An editor that failed or was killed may have left half a text behind:
  // it is not spliced, but it is not thrown away either.
  else if (status != 0) *result = EDITOR_FAILED_CHANGED;
  else *result = EDITOR_CHANGED;
}
