// What a terminal that follows the C library's wcwidth makes of UTF-8 text,
// for tests that hold the program's column counts to it.
#pragma once

#include <locale.h>

#include <cwchar>
#include <string>

// Terminal columns of UTF-8 text as wcwidth counts them under C.UTF-8; -1
// when a character has no width (a control, or not UTF-8), -2 when that
// locale is missing.
inline int Columns(const std::string &utf8) {
  locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (unicode == static_cast<locale_t>(0)) return -2;
  locale_t previous = uselocale(unicode);
  std::mbstate_t state{};
  int columns = 0;
  for (size_t at = 0; at < utf8.size();) {
    wchar_t wide;
    size_t used = std::mbrtowc(&wide, utf8.data() + at, utf8.size() - at, &state);
    int width = (used == 0 || used > utf8.size() - at) ? -1 : wcwidth(wide);
    if (width < 0) {
      columns = -1;
      break;
    }
    columns += width;
    at += used;
  }
  uselocale(previous);
  freelocale(unicode);
  return columns;
}
