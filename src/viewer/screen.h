// Terminal output: the 24 x 80 screen driven by ANSI sequences. Callers speak
// in 0-based rows and columns; the sequences carry them 1-based. No image of
// the screen is kept and nothing is read back.
#pragma once

#include <cstdint>

int16_t ScreenRows();     // 24
int16_t ScreenColumns();  // 80
void MoveCursor(int16_t row, int16_t column);
void SetAttribute(uint8_t attribute);
void WriteClipped(int16_t row, int16_t column, const char *text, uint8_t attribute);
void EraseToEnd(int16_t row, int16_t column, uint8_t attribute);
void ShiftRegionDown(int16_t top, int16_t left, int16_t span, int16_t width, int16_t count);
void ShiftRegionUp(int16_t top, int16_t left, int16_t span, int16_t width, int16_t count);
void ResetScreen();
