#include "editing/work_file.h"

#include <cstring>

#include "base/messages.h"
#include "document/topic_index.h"
#include "document/topic_loading.h"
#include "driver/file_names.h"
#include "platform/files.h"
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

int WriteWorkFile(EditFiles *files, Document *document, const char *topic_name) {
  if (FileCreateUnique(files->work_name, EDIT_NAME_SIZE, WORK_PREFIX) != 0) return -1;
  DeriveFileName(files->work_backup_name, EDIT_NAME_SIZE, ".BAK", files->work_name);
  if (FileCreateUnique(files->copied_name, EDIT_NAME_SIZE, COPIED_PREFIX) != 0) return -1;
  files->start = SerchIndex(&document->index, topic_name);
  files->end = WriteTopicFileRaw(document->file, files->start, files->work_name);
  if (files->end == -1) return -1;
  // A second copy of the same text, left alone by the editor: the splice
  // compares the document with it before it trusts the two offsets.
  if (WriteTopicFileRaw(document->file, files->start, files->copied_name) != files->end) return -1;
  return 0;
}

int RunEditor(const EditFiles *files, const char *editor, char *command, EditorResult *result) {
  size_t editor_length = std::strlen(editor);
  std::memcpy(command, editor, editor_length);
  command[editor_length] = ' ';
  std::strcpy(command + editor_length + 1, files->work_name);
  ResetScreen();

  FileStamp before;
  if (FileStatus(files->work_name, &before) != 0) return -1;
  OutMessage(MSG_HISTORY_LOST);
  int status = RunCommand(command);
  FileStamp after;
  bool changed = FileStatus(files->work_name, &after) == 0 && !SameStamp(&before, &after);
  if (!changed) *result = EDITOR_NO_CHANGE;
  // An editor that failed or was killed may have left half a text behind:
  // it is not spliced, but it is not thrown away either.
  else if (status != 0) *result = EDITOR_FAILED_CHANGED;
  else *result = EDITOR_CHANGED;
  return 0;
}
