// What the host's converter and a terminal that follows the C library's
// wcwidth make of a character, for tests that hold the program's forms and
// column counts to them.
#pragma once

#include <iconv.h>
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

// The converter's form of the bytes, read alone from a fresh state; empty
// when it takes them for no whole character.
inline std::string ConverterForm(iconv_t converter, const char *bytes, size_t length) {
  char in[8], out[16];
  if (length > sizeof in) return std::string();
  for (size_t i = 0; i < length; ++i) in[i] = bytes[i];
  char *in_at = in, *out_at = out;
  size_t in_left = length, out_left = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) || in_left != 0)
    return std::string();
  return std::string(out, static_cast<size_t>(out_at - out));
}
