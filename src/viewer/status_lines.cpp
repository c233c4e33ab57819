// The title and system lines, and the export of the topic on view. The export
// writes the display text of the Lines, as the window shows it, through a text
// stream, so each line ends in CR LF like every file the program writes.
#include "viewer/status_lines.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "document/topic_lines.h"
#include "platform/code_conversion.h"
#include "platform/output.h"
#include "platform/text_stream.h"
#include "settings/settings_store.h"
#include "text/sjis.h"
#include "viewer/keyboard.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/window.h"

static const char EXPORT_DEFAULT_NAME[] = "KOVEX.OUT";

// Terminates a composed text of `length` bytes, without the first half of a
// double-byte character that a bound cut off.
static void EndOnCharacter(char *text, size_t length) {
  text[length] = '\0';
  if (length > 0 && ByteClassAt(text, static_cast<long>(length - 1)) == BYTE_LEAD) text[length - 1] = '\0';
}

void DrawTitleLine(const char *title, const char *topic_name) {
  if (title != nullptr) SetTitle(title);
  // " %s :[%s] ", cut to 127 bytes; a wide terminal shows all of them.
  char row[STATUS_TEXT_SIZE];
  size_t length = 0;
  for (const char *part : {" ", static_cast<const char *>(TitleText()), " :[", topic_name, "] "})
    length = AppendBounded(row, STATUS_TEXT_SIZE, length, part);
  EndOnCharacter(row, length);
  DrawTextRow(TITLE_LINE_ROW, row, TitleLineColor());
  // A document not in Shift-JIS says which encoding it is read in, at the
  // row's right end, over whatever of the title reaches there.
  if (DocumentEncoding() != ENC_SJIS) {
    char name[16];
    std::snprintf(name, sizeof name, " %s", EncodingName(DocumentEncoding()));
    int16_t column = static_cast<int16_t>(ScreenColumns() - static_cast<int16_t>(std::strlen(name)));
    // A wide character that the name cuts leaves a blank, never half of it.
    size_t shown = TextBytesInColumns(row, static_cast<size_t>(column));
    size_t reached = TextColumns(row, shown);
    if (column > 0 && reached < std::strlen(row) && reached < static_cast<size_t>(column))
      EraseToEnd(TITLE_LINE_ROW, static_cast<int16_t>(reached), TitleLineColor());
    if (column > 0) WriteClipped(TITLE_LINE_ROW, column, name, TitleLineColor());
  }
}

static char held_message[STATUS_TEXT_SIZE];  // empty: none held

void DrawSystemLine(const char *text) {
  if (text != nullptr) SetSystemLine(text);
  const char *shown = held_message[0] != '\0' ? held_message : SystemLineText();
  DrawTextRow(SystemLineRow(), shown, SystemLineColor());
}

void HoldSystemMessage(const char *text) {
  EndOnCharacter(held_message, CopyBounded(held_message, sizeof held_message, text));
}

void HoldSystemMessageWith(const char *format, const char *argument) {
  char message[STATUS_TEXT_SIZE];
  std::snprintf(message, sizeof message, format, argument);
  HoldSystemMessage(message);
}

void HoldCommandRefused(const char *sjis, const HostCommand *command, CommandCheck check) {
  if (check == COMMAND_NO_MEMORY) {
    // The line feed that begins the message has no place on the system line.
    HoldSystemMessage(InDocumentEncoding(MSG_NO_MEMORY + 1));
    return;
  }
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(sjis + command->refused_at);
  char character[3] = {};
  unsigned long code = 0;
  for (size_t i = 0; i < command->refused_length && i < 2; ++i) {
    character[i] = static_cast<char>(bytes[i]);
    code = code << 8 | bytes[i];
  }
  // A lead byte without its trail would take the "]" after it for one; a
  // byte that is no character shows as the output's placeholder, and its
  // code names it.
  if (command->refused_length == 1 && IsLeadByte(bytes[0])) character[0] = '?';
  char format[STATUS_TEXT_SIZE];
  std::snprintf(format, sizeof format, check == COMMAND_SHELL_TRAIL ? InDocumentEncoding(MSG_COMMAND_SHELL_TRAIL) : InDocumentEncoding(MSG_COMMAND_NO_FORM),
                code);
  HoldSystemMessageWith(format, character);
}

bool ReleaseSystemMessage() {
  if (held_message[0] == '\0') return false;
  held_message[0] = '\0';
  return true;
}

ExportForm ExportFormFromSettings() {
  ExportForm form;
  char value[16];
  form.to_locale = GetSetting("ExportEncoding", value, sizeof value) != nullptr && NamesEqual(value, "locale");
  form.crlf = !(GetSetting("ExportLineEnd", value, sizeof value) != nullptr && NamesEqual(value, "lf"));
  return form;
}

void WriteExportLine(TextStream *file, const char *text, bool to_locale) {
  size_t length = std::strlen(text);
  Encoding from = DocumentEncoding(), to = OutTerminalEncoding();
  if (!to_locale || from == to) {
    StreamWrite(file, text, length);
    StreamWrite(file, "\n", 1);
    return;
  }
  // A character that has no form in the locale's encoding, or a byte that
  // is no character, is written as "?": the line keeps its place and the
  // rest of it is still readable.
  std::string converted(3 * length + 1, '\0');
  for (size_t at = 0; at < length;) {
    size_t taken = 0, written = 0;
    if (ConvertEncoding(from, to, text + at, length - at, &converted[0], &taken, &written) != 0) {
      StreamWrite(file, text + at, length - at);
      break;
    }
    StreamWrite(file, converted.data(), written);
    at += taken;
    if (at >= length) break;
    StreamWrite(file, "?", 1);
    at += CharacterAt(from, text, length, at).bytes;
  }
  StreamWrite(file, "\n", 1);
}

void ExportTopic(Topic *topic) {
  // Every Line is made before the file is touched: a file with a Line
  // unparsed in it would pass for the topic's text.
  if (!MakeAllLines(topic)) {
    topic->unmade = true;
    return;
  }
  char name[128];
  const char *path = GetSetting("WriteFile", name, 127) != nullptr ? name : EXPORT_DEFAULT_NAME;
  int16_t system_row = SystemLineRow();
  AppendRefusal refusal;
  TextStream *file = StreamOpenAppend(path, &refusal);
  if (file == nullptr) {
    const char *why = refusal == APPEND_NOT_A_FILE    ? InDocumentEncoding(MSG_EXPORT_NOT_A_FILE)
                      : refusal == APPEND_FOREIGN_LINK ? InDocumentEncoding(MSG_EXPORT_LINK_REFUSED)
                                                       : InDocumentEncoding(MSG_EXPORT_OPEN_FAILED);
    DrawTextRow(system_row, why, SystemLineColor());
    return;
  }
  DrawTextRow(system_row, InDocumentEncoding(MSG_EXPORTING), SystemLineColor());
  ExportForm form = ExportFormFromSettings();
  StreamWriteBareFeeds(file, !form.crlf);
  long written = 0;
  for (Chain *at = topic->lines.link; at != END_MARK; at = at->link, ++written)
    WriteExportLine(file, DisplayText(topic, at), form.to_locale);
  // Every write and the close are checked: a full disk or a file-size limit
  // must not pass for an export.
  if (StreamClose(file) != 0) {
    DrawTextRow(system_row, InDocumentEncoding(MSG_EXPORT_WRITE_FAILED), SystemLineColor());
    return;
  }
  // Where the topic went and how much of it, until the next key: the file
  // may be one the user has never seen named.
  char report[STATUS_TEXT_SIZE];
  std::snprintf(report, sizeof report, InDocumentEncoding(MSG_EXPORTED), path, written);
  HoldSystemMessage(report);
  DrawSystemLine(nullptr);
}

// A text too long for the system line, shown whole on the rows above it,
// each row cut on a character's edge; false when the screen cannot hold it.
static bool ShowWholeAbove(const char *text) {
  char row[1024];
  size_t columns = static_cast<size_t>(ScreenColumns());
  if (columns > sizeof row - 1) columns = sizeof row - 1;
  ClearScreen();
  size_t at = 0;
  for (int16_t r = 0; r < SystemLineRow() && text[at] != '\0'; ++r) {
    size_t end = at;
    while (text[end] != '\0' && end + CharacterBytes(text + end) - at <= columns) end += CharacterBytes(text + end);
    if (end == at) ++end;  // a row narrower than one character still moves on
    std::memcpy(row, text + at, end - at);
    row[end - at] = '\0';
    DrawTextRow(r, row, TextColor());
    at = end;
  }
  return text[at] == '\0';
}

bool AskOnSystemLine(const char *question, const char *text) {
  size_t question_length = std::strlen(question);
  if (question_length + std::strlen(text) <= static_cast<size_t>(ScreenColumns())) {
    char row[4 * STATUS_TEXT_SIZE];
    size_t length = CopyBounded(row, sizeof row, question);
    CopyBounded(row + length, sizeof row - length, text);
    DrawTextRow(SystemLineRow(), row, SystemLineColor());
    return ReadKey() == 'y';
  }
  // What is asked about is seen whole, or not done: a row cut at its edge
  // could hide the end of a command behind a run of blanks.
  if (!ShowWholeAbove(text)) {
    DrawTextRow(SystemLineRow(), InDocumentEncoding(MSG_COMMAND_TOO_LONG), SystemLineColor());
    ReadKey();
    return false;
  }
  DrawTextRow(SystemLineRow(), question, SystemLineColor());
  return ReadKey() == 'y';
}
