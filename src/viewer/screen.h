// Terminal output: the screen driven by ANSI sequences, and its layout. The
// size is the terminal layer's (24 x 80 unless it says otherwise); every row
// and column below is derived from it here. Callers speak in 0-based rows and
// columns; the sequences carry them 1-based. No image of the screen is kept
// and nothing is read back.
#pragma once

#include <cstddef>
#include <cstdint>

int16_t ScreenRows();     // 24 on a 24 x 80 terminal
int16_t ScreenColumns();  // 80 on a 24 x 80 terminal
int16_t LastColumn();     // ScreenColumns() - 1

// The layout: the title line on the first row, the system line on the last,
// the topic window on the rows between them.
constexpr int16_t TITLE_LINE_ROW = 0;
constexpr int16_t WINDOW_TOP_ROW = 1;
int16_t SystemLineRow();    // ScreenRows() - 1
int16_t WindowHeight();     // ScreenRows() - 2
int16_t WindowBottomRow();  // the window's last row: ScreenRows() - 2

// Below this size the viewer shows only a one-row message that the terminal
// is too small, until the size grows or the user exits.
constexpr int16_t MIN_SCREEN_ROWS = 8;
constexpr int16_t MIN_SCREEN_COLUMNS = 40;
bool ScreenTooSmall();

// Before the viewer draws: takes the terminal's size as it is now and
// switches to the alternate screen (unless SetAlternateScreen turned that
// off), so that the normal screen is found as it was when the viewer ends.
void OpenScreen();
void SetAlternateScreen(bool on);
// Colour mode: attributes show as the PC colours they describe (low four bits
// the foreground, high four the background, the bright half of each as the
// bright ANSI colours). Otherwise only two looks: reverse video when the low
// four bits are 0, the normal look else.
void SetColorMode(bool on);
// True when the attribute shows as reverse video.
bool ShowsReverse(uint8_t attribute);

void MoveCursor(int16_t row, int16_t column);
void SetAttribute(uint8_t attribute);
// What may be drawn on top of an attribute, in either mode: bits of a style.
constexpr uint8_t STYLE_UNDERLINE = 1;
constexpr uint8_t STYLE_BOLD = 2;
void SetStyledAttribute(uint8_t attribute, uint8_t style);
void WriteClipped(int16_t row, int16_t column, const char *text, uint8_t attribute);
// The same for at most `length` bytes of the text.
void WriteClippedRun(int16_t row, int16_t column, const char *text, size_t length, uint8_t attribute);
// The same with a style on top of the attribute.
void WriteStyledRun(int16_t row, int16_t column, const char *text, size_t length, uint8_t attribute, uint8_t style);
// The same run in the attribute made bold and underlined besides: a look of
// its own that stands apart from the highlight, in colour and without.
void WriteEmphasizedRun(int16_t row, int16_t column, const char *text, size_t length, uint8_t attribute);
// The same for `length` bytes that the caller knows to fit from the column
// on, whole characters, no terminator among them.
void WriteFitted(int16_t row, int16_t column, const char *text, size_t length, uint8_t attribute);
void EraseToEnd(int16_t row, int16_t column, uint8_t attribute);
void ShiftRegionDown(int16_t top, int16_t left, int16_t span, int16_t width, int16_t count);
void ShiftRegionUp(int16_t top, int16_t left, int16_t span, int16_t width, int16_t count);
// The normal look, and the whole screen erased (the cursor goes home).
void ClearScreen();
// Before the screen is handed to the shell or the editor, and at the end: on
// the alternate screen, the switch back to the normal screen; otherwise
// ClearScreen.
void ResetScreen();
