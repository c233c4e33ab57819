// Tests write the program's Japanese texts as they read, in UTF-8, and
// compare the Shift-JIS that the program prints with their conversion.
#pragma once

#include <iconv.h>

#include <string>

// The UTF-8 text in code page 932, or "<not convertible>" when a character
// has no Shift-JIS form (so a comparison fails with the text to look at).
inline std::string Sjis(const std::string &utf8) {
  iconv_t to_sjis = iconv_open("CP932", "UTF-8");
  if (to_sjis == reinterpret_cast<iconv_t>(-1)) return "<no CP932 converter>";
  std::string out(utf8.size() * 2 + 1, '\0');
  char *in_at = const_cast<char *>(utf8.data());
  size_t in_left = utf8.size();
  char *out_at = &out[0];
  size_t out_left = out.size();
  size_t result = iconv(to_sjis, &in_at, &in_left, &out_at, &out_left);
  iconv_close(to_sjis);
  if (result == static_cast<size_t>(-1) || in_left != 0) return "<not convertible: " + utf8 + ">";
  out.resize(out.size() - out_left);
  return out;
}

// The other way: Shift-JIS bytes read as UTF-8, "<not convertible>" when
// they hold a byte sequence that code page 932 does not define.
inline std::string Utf8(const std::string &sjis) {
  iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
  if (to_utf8 == reinterpret_cast<iconv_t>(-1)) return "<no CP932 converter>";
  std::string out(sjis.size() * 3 + 1, '\0');
  char *in_at = const_cast<char *>(sjis.data());
  size_t in_left = sjis.size();
  char *out_at = &out[0];
  size_t out_left = out.size();
  size_t result = iconv(to_utf8, &in_at, &in_left, &out_at, &out_left);
  iconv_close(to_utf8);
  if (result == static_cast<size_t>(-1) || in_left != 0) return "<not convertible>";
  out.resize(out.size() - out_left);
  return out;
}
