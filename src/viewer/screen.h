// Terminal output: the screen driven by ANSI sequences, and its layout. The
// size is the terminal layer's (24 x 80 unless it says otherwise); every row
// and column below is derived from it here. Callers speak in 0-based rows and
// columns; the sequences carry them 1-based. No image of the screen is kept
// and nothing is read back.
#pragma once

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

void MoveCursor(int16_t row, int16_t column);
void SetAttribute(uint8_t attribute);
void WriteClipped(int16_t row, int16_t column, const char *text, uint8_t attribute);
void EraseToEnd(int16_t row, int16_t column, uint8_t attribute);
void ShiftRegionDown(int16_t top, int16_t left, int16_t span, int16_t width, int16_t count);
void ShiftRegionUp(int16_t top, int16_t left, int16_t span, int16_t width, int16_t count);
void ResetScreen();
