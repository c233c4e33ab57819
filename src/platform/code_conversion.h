// Conversion between code page 932 (Shift-JIS) and UTF-8 through the host's
// iconv, plain: no placeholders, no padding, no replacement characters. The
// edit's work file is made and read back with it; what to do with text that
// has no form in the other code is the caller's decision.
#pragma once

#include <cstddef>
#include <string>

#include "text/encoding.h"

enum CodeDirection {
  SJIS_TO_UTF8,
  UTF8_TO_SJIS,
};

// Converts the input from its start up to the first sequence that has no
// form in the other code, or that is cut off by the input's end. `*taken`
// gets the input bytes converted (`count` when all of it converted) and
// `*written` the bytes put in `out`, which must have room for 3 * count
// bytes from Shift-JIS and count bytes from UTF-8 (enough for any text).
// 0 after a conversion, complete or stopped; -1 when the host has no such
// converter, with nothing converted.
int ConvertCodes(CodeDirection direction, const char *in, size_t count, char *out, size_t *taken,
                 size_t *written);

// The whole of a text from one of the document encodings into another
// (text/encoding.h) through the host's iconv: `out` gets the converted text
// and true comes back, or false, with `out` untouched, when some sequence of
// it has no form in the other encoding, is ill-formed, or the host has no
// such converter. Text in one encoding already is copied as it is.
bool ConvertText(Encoding from, Encoding to, const char *in, size_t count, std::string *out);

// The same between any two of the document encodings: from the input's
// start up to the first sequence that is ill-formed in `from`, has no form
// in `to`, or is cut off by the input's end. `out` must have room for
// 3 * count bytes (enough for any text between the three). 0 after a
// conversion, complete or stopped; -1 when the host has no such converter.
int ConvertEncoding(Encoding from, Encoding to, const char *in, size_t count, char *out, size_t *taken,
                    size_t *written);
