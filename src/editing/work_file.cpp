// The work file: made new and safely (never an existing file), in the
// current directory or the temporary one, with a copy of the topic kept aside
// so that an unchanged file is told by comparison rather than by its time
// alone. A UTF-8 edit converts the copy on the way out and back.
#include "editing/work_file.h"

#include <cstdio>
#include <cstring>

#include "base/file_names.h"
#include "base/messages.h"
#include "document/topic_loading.h"
#include "editing/work_encoding.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "platform/process.h"
#include "settings/settings_store.h"
#include "text/sjis.h"
#include "viewer/held_messages.h"
#include "viewer/screen.h"

static const char WORK_PREFIX[] = "KVE";    // the work file the editor gets
static const char COPIED_PREFIX[] = "KVO";  // the topic as copied out, kept aside
static const char TEXT_PREFIX[] = "KVS";    // a UTF-8 work file's text in Shift-JIS

// Tried in this order when nothing names the editor: the built-in default,
// then the host's own choice of editor and two that nearly every host has.
static const char *const USUAL_EDITORS[] = {"Vz", "sensible-editor", "editor", "nano", "vi"};

const char *EditorProgram(bool *from_settings) {
  // An empty value counts as none: the command line would otherwise start
  // with the work file's name and run it.
  Setting *setting = FindSetting("Editor");
  *from_settings = setting != nullptr && setting->value[0] != '\0';
  if (*from_settings) return setting->value;
  const char *editor = EnvironmentValue("VISUAL");
  if (editor == nullptr) editor = EnvironmentValue("EDITOR");
  if (editor != nullptr) return editor;
  for (const char *name : USUAL_EDITORS)
    if (ProgramOnPath(name)) return name;
  return nullptr;
}

// EditEncoding asks for the document's own bytes ("sjis", the older name,
// is a Shift-JIS document's).
static bool EditorTakesTheDocumentsBytes() {
  Setting *setting = FindSetting("EditEncoding");
  return setting != nullptr && (NamesEqual(setting->value, "document") || NamesEqual(setting->value, "sjis"));
}

Encoding EditorEncoding(Encoding document) {
  Setting *setting = FindSetting("EditEncoding");
  if (EditorTakesTheDocumentsBytes()) return document;
  if (setting != nullptr && (NamesEqual(setting->value, "utf-8") || NamesEqual(setting->value, "utf8")))
    return ENC_UTF8;
  return OutTerminalEncoding();
}

bool EditInUtf8(Encoding document) {
  // The way there and back is made between UTF-8 and the two others; an
  // editor of the document's own encoding, or of a third one that no such
  // way reaches (a UTF-8 document from a Shift-JIS terminal), gets the
  // document's bytes as they are.
  return EditorEncoding(document) == ENC_UTF8 && document != ENC_UTF8;
}

// Rewrites the work file, a raw copy of the topic, as UTF-8 made from the
// copy kept aside.
static bool ConvertWorkFile(const EditFiles *files) {
  EditedText topic;
  if (ReadEditedText(files->copied_name, &topic) != 0) return false;
  WorkBytes work{nullptr, 0, 0};
  int made = MakeWorkText(DocumentEncoding(), topic.bytes, topic.length, &work);
  FreeEditedText(&topic);
  if (made == 0) made = FileWriteAll(files->work_name, work.bytes, work.length);
  FreeWorkBytes(&work);
  return made == 0;
}

// A UTF-8 document for an editor of a UTF-8 host (not one that asked for
// the document's bytes as they are) gets its own bytes, each line with
// the line feed alone that editors of such a host write: the raw copy gives
// every line a CR LF, as a Shift-JIS editor wants, and its lines hold no
// other carriage return. The splice gives each line the document's own line
// end again.
static bool BareFeedsInWorkFile(const EditFiles *files) {
  EditedText topic;
  if (ReadEditedText(files->copied_name, &topic) != 0) return false;
  size_t kept = 0;
  for (size_t at = 0; at < topic.length; ++at)
    if (!(topic.bytes[at] == '\r' && at + 1 < topic.length && topic.bytes[at + 1] == '\n'))
      topic.bytes[kept++] = topic.bytes[at];
  int made = FileWriteAll(files->work_name, topic.bytes, kept);
  FreeEditedText(&topic);
  return made == 0;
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
    files->end = WriteTopicFileRaw(document->file, files->start, files->work_name, document->line);
    // A second copy of the same text, left alone by the editor: the splice
    // compares the document with it before it trusts the two offsets.
    written = files->end != -1 &&
              WriteTopicFileRaw(document->file, files->start, files->copied_name, document->line) == files->end &&
              (!files->utf8 || ConvertWorkFile(files)) &&
              (files->utf8 || DocumentEncoding() != ENC_UTF8 || EditorTakesTheDocumentsBytes() ||
               EditorEncoding(ENC_UTF8) != ENC_UTF8 || BareFeedsInWorkFile(files)) &&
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

int WriteWorkFile(EditFiles *files, Document *document, int64_t start) {
  files->start = start;
  // A current directory that is read-only or full is no reason to lose the
  // edit: the host's place for temporary files takes it instead.
  const char *temporary = EnvironmentValue("TMPDIR");
  const char *places[] = {"", temporary != nullptr ? temporary : "/tmp", "/tmp"};
  for (const char *place : places)
    if (WriteWorkFileIn(files, document, place)) return 0;
  return -1;
}

// The line end a new line of the topic takes: that of its first line, CR LF
// when it has none. (The splice gives the whole text the document's.)
static const char *TopicLineEnd(const char *topic, size_t size) {
  if (size == 0) return "\r\n";
  const char *feed = static_cast<const char *>(std::memchr(topic, '\n', size));
  return feed != nullptr && (feed == topic || feed[-1] != '\r') ? "\n" : "\r\n";
}

// A new file beside the work file, for its text in Shift-JIS.
static bool MakeTextFile(EditFiles *files) {
  char directory[EDIT_NAME_SIZE];
  std::strcpy(directory, files->work_name);
  char *slash = std::strrchr(directory, '/');
  if (slash != nullptr) slash[1] = '\0';
  else directory[0] = '\0';
  return MakeFile(files->text_name, directory, TEXT_PREFIX);
}

WorkFileText TakeWorkFile(EditFiles *files, char *notice, size_t size) {
  if (!files->utf8) {
    std::strcpy(files->text_name, files->work_name);
    return WORK_TEXT_READY;
  }
  EditedText topic{nullptr, 0}, edited{nullptr, 0};
  WorkBytes sjis{nullptr, 0, 0};
  WorkRefusal refusal{0, 0, false};
  WorkOutcome outcome = WORK_FAILED;
  if (ReadEditedText(files->copied_name, &topic) == 0 && ReadEditedText(files->work_name, &edited) == 0)
    outcome = TakeWorkText(DocumentEncoding(), topic.bytes, topic.length, edited.bytes, edited.length,
                           TopicLineEnd(topic.bytes, topic.length), &sjis, &refusal);
  FreeEditedText(&topic);
  FreeEditedText(&edited);

  WorkFileText result = WORK_TEXT_FAILED;
  if (outcome == WORK_UNCHANGED) {
    result = WORK_TEXT_SAME;
  } else if (outcome == WORK_REFUSED) {
    result = WORK_TEXT_REFUSED;
    char message[256];
    long line = static_cast<long>(refusal.line);
    unsigned long character = static_cast<unsigned long>(refusal.character);
    const char *encoding = EncodingTitle(DocumentEncoding());
    if (refusal.not_utf8) {
      std::snprintf(message, sizeof message, MSG_NOT_UTF8, line, character);
      OutMessage(message);
      std::snprintf(notice, size, MSG_NOT_UTF8_HELD, line, character, files->work_name);
    } else {
      std::snprintf(message, sizeof message, MSG_NO_FORM, line, character, encoding);
      OutMessage(message);
      std::snprintf(notice, size, MSG_NO_FORM_HELD, line, character, encoding, files->work_name);
    }
  } else if (outcome == WORK_CHANGED && MakeTextFile(files) &&
             FileWriteAll(files->text_name, sjis.bytes, sjis.length) == 0) {
    result = WORK_TEXT_READY;
  } else {
    OutMessage(MSG_WORK_CONVERSION_ERROR);
  }
  FreeWorkBytes(&sjis);
  return result;
}

bool WorkFileTrusted(const EditFiles *files) {
  OwnFileCheck check;
  int handle = FileOpenOwnRegular(files->work_name, &check);
  if (handle >= 0) {
    FileClose(handle);
    return true;
  }
  switch (check) {
    case OWN_FILE_LINK:
      OutMessage(MSG_WORK_IS_LINK);
      break;
    case OWN_FILE_NOT_REGULAR:
      OutMessage(MSG_WORK_NOT_REGULAR);
      break;
    case OWN_FILE_NOT_OWNED:
      OutMessage(MSG_WORK_NOT_OWNED);
      break;
    case OWN_FILE_TAKEN:
    case OWN_FILE_UNREADABLE:
      OutFormatHost(MSG_COPY_ERROR, files->work_name);
      break;
  }
  return false;
}

bool WorkFileUnchanged(const EditFiles *files, char *buffer, char *other, size_t size) {
  OwnFileCheck check;
  int work = FileOpenOwnRegular(files->work_name, &check);
  int copied = FileOpenOwnRegular(files->copied_name, &check);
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
  OwnFileCheck check;
  int handle = FileOpenOwnRegular(work_name, &check);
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
  OutFormatHost(MSG_COPY_ERROR, work_name);
  return -1;
}

void FreeEditedText(EditedText *text) {
  HeapFree(text->bytes);
  text->bytes = nullptr;
  text->length = 0;
}

// The work file's name reaches the shell as one word whatever $TMPDIR puts
// in front of it: a directory with a blank, a quote or a "$" in its name
// must not split the name or run anything. A name of plain characters, as
// the current directory's always is, goes as it is.
static void QuoteForShell(const char *name, char *out) {
  bool plain = *name != '\0';
  for (const char *p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                c == '.' || c == '/' || c == '-' || c == '+' || c == ',';
    if (!safe) plain = false;
  }
  if (plain) {
    std::strcpy(out, name);
    return;
  }
  *out++ = '\'';
  for (const char *p = name; *p != '\0'; ++p) {
    if (*p == '\'') {
      std::memcpy(out, "'\\''", 4);
      out += 4;
    } else {
      *out++ = *p;
    }
  }
  *out++ = '\'';
  *out = '\0';
}

void RunEditor(const EditFiles *files, const char *editor, const char *host_editor, char *command,
               EditorResult *result) {
  size_t editor_length = std::strlen(host_editor);
  std::memcpy(command, host_editor, editor_length);
  command[editor_length] = ' ';
  QuoteForShell(files->work_name, command + editor_length + 1);
  ResetScreen();

  int status = RunCommand(command);
  if (CommandNotStarted(status)) {
    OutFormat(MSG_EDITOR_NOT_STARTED, editor);
    HoldMessages();
  }
  FileStamp after;
  bool changed = FileStatus(files->work_name, &after) == 0 && !SameStamp(&files->work_stamp, &after);
  if (!changed) *result = status != 0 ? EDITOR_FAILED : EDITOR_NO_CHANGE;
  // An editor that failed or was killed may have left half a text behind:
  // it is not spliced, but it is not thrown away either.
  else if (status != 0) *result = EDITOR_FAILED_CHANGED;
  else *result = EDITOR_CHANGED;
}
