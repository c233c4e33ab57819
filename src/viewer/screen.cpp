// Every screen operation writes its sequences at once through the output
// layer; the layer batches them and puts them on the screen before a key is
// waited for. Document text goes out as outside text, so a control byte in it
// shows as a placeholder and never reaches the terminal as a command.
#include "viewer/screen.h"

#include <cstdint>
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

// How the screen looks and where it is drawn; the display settings decide.
static bool color_mode = false;       // attributes as the PC colours they describe
static bool alternate_screen = true;  // the viewer draws on the terminal's alternate screen

void SetColorMode(bool on) { color_mode = on; }
void SetAlternateScreen(bool on) { alternate_screen = on; }

bool ShowsReverse(uint8_t attribute) { return !color_mode && (attribute & 0x0F) == 0; }

// The PC's colour numbers (blue 1, green 2, cyan 3, red 4, magenta 5, brown
// 6, white 7) in the order of the ANSI colours (red 1, green 2, yellow 3,
// blue 4, magenta 5, cyan 6, white 7); bit 3 is the bright half of each.
static const int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A style set by the last sequence, which a colour sequence (that names
// only the colours) would leave standing: the next one resets it first.
static bool styled = false;

void SetStyledAttribute(uint8_t attribute, uint8_t style) {
  char sequence[48];
  char extra[8] = "";
  if (style != 0)
    std::snprintf(extra, sizeof extra, "%s%s", (style & STYLE_BOLD) != 0 ? ";1" : "",
                  (style & STYLE_UNDERLINE) != 0 ? ";4" : "");
  if (color_mode) {
    int foreground = attribute & 0x0F, background = attribute >> 4;
    std::snprintf(sequence, sizeof sequence, "\x1b[%s%d;%d%sm", styled || style != 0 ? "0;" : "",
                  (foreground & 8 ? 90 : 30) + ANSI_OF_PC[foreground & 7],
                  (background & 8 ? 100 : 40) + ANSI_OF_PC[background & 7], extra);
  } else {
    if (ShowsReverse(attribute)) std::snprintf(sequence, sizeof sequence, "\x1b[%s7%sm", styled ? "0;" : "", extra);
    else std::snprintf(sequence, sizeof sequence, "\x1b[0%sm", extra);
  }
  styled = style != 0;
  OutSequence(sequence);
}

void SetAttribute(uint8_t attribute) { SetStyledAttribute(attribute, 0); }

void WriteStyledRun(int16_t row, int16_t column, const char *text, size_t length, uint8_t attribute, uint8_t style) {
  if (column >= ScreenColumns()) return;
  MoveCursor(row, column);
  SetStyledAttribute(attribute, style);
  // One write for the whole run, so that the two bytes of a double-byte
  // character reach the converter together.
  size_t room = TextBytesInColumns(text, static_cast<size_t>(ScreenColumns() - column));
  if (room > length) room = length;
  size_t count = 0;
  while (count < room && text[count] != '\0') ++count;
  if (count > 0) OutText(text, count);
  if (style != 0) {
    // Bold and underline end with the run, so that nothing written after it
    // without an attribute of its own takes them.
    OutSequence("\x1b[22;24m");
    styled = false;
  }
}

void WriteClippedRun(int16_t row, int16_t column, const char *text, size_t length, uint8_t attribute) {
  WriteStyledRun(row, column, text, length, attribute, 0);
}

void WriteEmphasizedRun(int16_t row, int16_t column, const char *text, size_t length, uint8_t attribute) {
  WriteStyledRun(row, column, text, length, attribute, STYLE_BOLD | STYLE_UNDERLINE);
}

void WriteFitted(int16_t row, int16_t column, const char *text, size_t length, uint8_t attribute) {
  if (column >= ScreenColumns() || length == 0) return;
  MoveCursor(row, column);
  SetAttribute(attribute);
  OutText(text, length);
}

void WriteClipped(int16_t row, int16_t column, const char *text, uint8_t attribute) {
  WriteClippedRun(row, column, text, SIZE_MAX, attribute);
}

// Terminals that erase with the background colour only (tmux, xterm, the
// Linux console) would leave an erased row's rest in the normal look: a row
// in reverse video has its rest written as blanks instead, so it is reverse
// to the last column. The erase stays wherever the look is normal.
void EraseToEnd(int16_t row, int16_t column, uint8_t attribute) {
  MoveCursor(row, column);
  SetAttribute(attribute);
  if (!ShowsReverse(attribute) || column < 0 || column >= ScreenColumns()) {
    OutSequence("\x1b[K");
    return;
  }
  static const char BLANKS[] = "                                                                ";
  const size_t run = sizeof BLANKS - 1;
  for (size_t left = static_cast<size_t>(ScreenColumns() - column); left > 0;) {
    size_t count = left < run ? left : run;
    OutSequenceBytes(BLANKS, count);
    left -= count;
  }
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

bool ScreenTooSmall() { return ScreenRows() < MIN_SCREEN_ROWS || ScreenColumns() < MIN_SCREEN_COLUMNS; }

void OpenScreen() {
  TermTakeWindowSize();
  if (alternate_screen) OutAlternateScreen(true);
}

void ClearScreen() {
  OutSequence("\x1b[0m");
  OutSequence("\x1b[2J");
}

void ResetScreen() {
  // On the alternate screen, the switch back is the reset: the normal screen
  // comes back as it was, and the normal look with it.
  if (OutAlternateOn()) OutAlternateScreen(false);
  else ClearScreen();
}
