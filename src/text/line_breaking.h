// Where a long line breaks into rows when the window wraps it: between
// characters, never inside one, by the Japanese rules of line-breaking. No
// row begins with a closing bracket, a small kana, a prolonged-sound or
// iteration mark or punctuation such as 、。，．・：；？！, and none ends
// with an opening bracket such as 「『（【〔: the break moves back, so that
// the character before a forbidden row start goes down with it and an
// opening bracket goes down to the next row. Where such a run is longer than
// the row, the row breaks where it is full.
#pragma once

#include <cstddef>

// Where the row that begins at byte `start` of the text (of `length` bytes)
// ends, for a row of `width` columns: the byte the next row begins at, or
// `length` when the rest fits. A row holds at least one character, even one
// wider than the row. Columns come from CellAt (text/sjis.h).
size_t RowEnd(const char *text, size_t length, size_t start, size_t width);

// The classes the rules go by, for the character that begins at `at`.
bool NoRowStart(const char *at);
bool NoRowEnd(const char *at);
