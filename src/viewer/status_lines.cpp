// The title and system lines, and the export of the topic on view. The export
// writes the display text of the Lines, as the window shows it, through a text
// stream, so each line ends in CR LF like every file the program writes.
#include "viewer/status_lines.h"

#include <cstddef>
#include <initializer_list>

#include "base/messages.h"
#include "platform/text_stream.h"
#include "settings/settings_store.h"
#include "text/sjis.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/window.h"

static const char EXPORT_DEFAULT_NAME[] = "KOVEX.OUT";

void DrawTitleLine(const char *title, const char *topic_name) {
  if (title != nullptr) SetTitle(title);
  // " %s :[%s] ", cut to 127 bytes; the row shows 80 of them.
  char row[STATUS_TEXT_SIZE];
  size_t length = 0;
  for (const char *part : {" ", static_cast<const char *>(TitleText()), " :[", topic_name, "] "})
    length = AppendBounded(row, STATUS_TEXT_SIZE, length, part);
  row[length] = '\0';
  DrawTextRow(TITLE_LINE_ROW, row, TitleLineColor());
}

static char held_message[STATUS_TEXT_SIZE];  // empty: none held

void DrawSystemLine(const char *text) {
  if (text != nullptr) SetSystemLine(text);
  const char *shown = held_message[0] != '\0' ? held_message : SystemLineText();
  DrawTextRow(SystemLineRow(), shown, SystemLineColor());
}

void HoldSystemMessage(const char *text) { CopyBounded(held_message, sizeof held_message, text); }

bool ReleaseSystemMessage() {
  if (held_message[0] == '\0') return false;
  held_message[0] = '\0';
  return true;
}

void ExportTopic(Topic *topic) {
  char name[128];
  const char *path = GetSetting("WriteFile", name, 127) != nullptr ? name : EXPORT_DEFAULT_NAME;
  int16_t system_row = SystemLineRow();
  TextStream *file = StreamOpen(path, "a");
  if (file == nullptr) {
    DrawTextRow(system_row, MSG_EXPORT_OPEN_FAILED, SystemLineColor());
    return;
  }
  DrawTextRow(system_row, MSG_EXPORTING, SystemLineColor());
  for (Chain *at = topic->lines.link; at != END_MARK; at = at->link)
    StreamPrintf(file, "%s\n", RecordOf<Line>(at)->text);
  StreamClose(file);
  DrawSystemLine(nullptr);
}
