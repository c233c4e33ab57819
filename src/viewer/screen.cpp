// Every screen operation writes its sequences at once through the output
// layer; the layer batches them and puts them on the screen before a key is
// waited for. Document text goes out as outside text, so a control byte in it
// shows as a placeholder and never reaches the terminal as a command.
#include "viewer/screen.h"

#include <cstdio>
#include <cstring>

#include "platform/output.h"
#include "platform/terminal.h"
#include "text/sjis.h"

int16_t ScreenRows() { return TermRows(); }
int16_t ScreenColumns() { return TermColumns(); }
int16_t LastColumn() { return static_cast<int16_t>(ScreenColumns() - 1); }
int16_t SystemLineRow() { return static_cast<int16_t>(ScreenRows() - 1); }
int16_t WindowHeight() { return static_cast<int16_t>(ScreenRows() - 2); }
int16_t WindowBottomRow() { return static_cast<int16_t>(WINDOW_TOP_ROW + WindowHeight() - 1); }

void MoveCursor(int16_t row, int16_t column) {
  char sequence[24];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row + 1, column + 1);
  OutSequence(sequence);
}

void SetAttribute(uint8_t attribute) {
  char sequence[8];
  std::snprintf(sequence, sizeof sequence, "\x1b[%dm", (attribute & 0x0F) == 0 ? 7 : 0);
  OutSequence(sequence);
}

void WriteClipped(int16_t row, int16_t column, const char *text, uint8_t attribute) {
  if (column >= ScreenColumns()) return;
  MoveCursor(row, column);
  SetAttribute(attribute);
  // One write for the whole run, so that the two bytes of a double-byte
  // character reach the converter together.
  size_t room = TextBytesInColumns(text, static_cast<size_t>(ScreenColumns() - column));
  size_t count = 0;
  while (count < room && text[count] != '\0') ++count;
  if (count > 0) OutText(text, count);
}

void EraseToEnd(int16_t row, int16_t column, uint8_t attribute) {
  MoveCursor(row, column);
  SetAttribute(attribute);
  OutSequence("\x1b[K");
}

// The region operations always move whole rows by one; left, width and count
// are part of the interface only.
void ShiftRegionDown(int16_t top, int16_t, int16_t span, int16_t, int16_t) {
  MoveCursor(static_cast<int16_t>(top + span), 0);
  OutSequence("\x1b[M");
  MoveCursor(top, 0);
  OutSequence("\x1b[L");
}

void ShiftRegionUp(int16_t top, int16_t, int16_t span, int16_t, int16_t) {
  MoveCursor(top, 0);
  OutSequence("\x1b[M");
  MoveCursor(static_cast<int16_t>(top + span), 0);
  OutSequence("\x1b[L");
}

void ResetScreen() {
  OutSequence("\x1b[0m");
  OutSequence("\x1b[2J");
}
