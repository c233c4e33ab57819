// How many columns a terminal gives a Unicode code point: the East Asian
// width with the marks that join the character before them, as a table of
// ranges made by scripts/make_east_asian_width.py.
#pragma once

#include <cstdint>

enum WidthClass : uint8_t {
  WIDTH_ZERO = 0,       // a mark or format control drawn on the character before it
  WIDTH_NARROW = 1,     // one column
  WIDTH_WIDE = 2,       // wide and full-width forms: two columns
  WIDTH_AMBIGUOUS = 3,  // one or two, as the terminal draws them
};

// The class of a code point; code points below U+00A1 are all narrow (the
// controls among them are the caller's to show).
WidthClass CodePointWidthClass(uint32_t code);

// The columns of a code point when characters of ambiguous width take
// `ambiguous_columns` (1 or 2).
inline int CodePointColumns(uint32_t code, int ambiguous_columns) {
  WidthClass width = CodePointWidthClass(code);
  return width == WIDTH_AMBIGUOUS ? ambiguous_columns : static_cast<int>(width);
}
