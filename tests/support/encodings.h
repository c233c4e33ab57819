// Tests write their documents in UTF-8 and take them into each encoding a
// document may be in: the same text, topics and links in every one.
#pragma once

#include <iconv.h>

#include <string>

#include "text/encoding.h"

// The UTF-8 text in the encoding (as the program's converter names it), or
// "<not convertible>" when a character has no form there.
inline std::string Encoded(Encoding encoding, const std::string &utf8) {
  if (encoding == ENC_UTF8) return utf8;
  iconv_t converter = iconv_open(EncodingConverterName(encoding), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  std::string out(utf8.size() * 3 + 1, '\0');
  char *in_at = const_cast<char *>(utf8.data());
  size_t in_left = utf8.size();
  char *out_at = &out[0];
  size_t out_left = out.size();
  size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1) || in_left != 0) return "<not convertible: " + utf8 + ">";
  out.resize(out.size() - out_left);
  return out;
}
