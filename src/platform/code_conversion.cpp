// Code conversion through iconv, with "CP932" as the Shift-JIS name: the
// Microsoft form, which holds the NEC and IBM extensions beside JIS X 0208.
// The converters are opened once and kept.
#include "platform/code_conversion.h"

#include <iconv.h>

static const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

// One converter per direction, opened the first time it is asked for and
// kept: a work file of many lines converts one line at a time.
static iconv_t Converter(CodeDirection direction) {
  static bool opened[2] = {false, false};
  static iconv_t converters[2] = {NO_CONVERTER, NO_CONVERTER};
  int which = direction == SJIS_TO_UTF8 ? 0 : 1;
  if (!opened[which]) {
    opened[which] = true;
    converters[which] = direction == SJIS_TO_UTF8 ? iconv_open("UTF-8", "CP932") : iconv_open("CP932", "UTF-8");
  }
  return converters[which];
}

int ConvertCodes(CodeDirection direction, const char *in, size_t count, char *out, size_t *taken,
                 size_t *written) {
  *taken = 0;
  *written = 0;
  iconv_t converter = Converter(direction);
  if (converter == NO_CONVERTER) return -1;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char *in_at = const_cast<char *>(in);
  char *out_at = out;
  size_t in_left = count;
  size_t out_left = direction == SJIS_TO_UTF8 ? 3 * count : count;
  // Stops with EILSEQ or EINVAL at the first sequence it cannot take; the
  // room given always suffices, so E2BIG cannot happen.
  iconv(converter, &in_at, &in_left, &out_at, &out_left);
  *taken = count - in_left;
  *written = static_cast<size_t>(out_at - out);
  return 0;
}

// One converter for each pair of the document encodings, opened the first
// time it is asked for and kept.
static iconv_t EncodingConverter(Encoding from, Encoding to) {
  static bool opened[ENCODING_COUNT][ENCODING_COUNT];
  static iconv_t converters[ENCODING_COUNT][ENCODING_COUNT];
  if (!opened[from][to]) {
    opened[from][to] = true;
    converters[from][to] = iconv_open(EncodingConverterName(to), EncodingConverterName(from));
  }
  return converters[from][to];
}

bool ConvertText(Encoding from, Encoding to, const char *in, size_t count, std::string *out) {
  if (from == to) {
    out->assign(in, count);
    return true;
  }
  iconv_t converter = EncodingConverter(from, to);
  if (converter == NO_CONVERTER) return false;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // Any of the three takes at most twice the bytes of another for a
  // character (a kana byte of Shift-JIS is three bytes of UTF-8).
  std::string converted(3 * count + 4, '\0');
  char *in_at = const_cast<char *>(in);
  char *out_at = &converted[0];
  size_t in_left = count, out_left = converted.size();
  if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) || in_left != 0) return false;
  converted.resize(converted.size() - out_left);
  *out = std::move(converted);
  return true;
}

int ConvertEncoding(Encoding from, Encoding to, const char *in, size_t count, char *out, size_t *taken,
                    size_t *written) {
  *taken = 0;
  *written = 0;
  iconv_t converter = EncodingConverter(from, to);
  if (converter == NO_CONVERTER) return -1;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char *in_at = const_cast<char *>(in);
  char *out_at = out;
  size_t in_left = count, out_left = 3 * count;
  iconv(converter, &in_at, &in_left, &out_at, &out_left);
  *taken = count - in_left;
  *written = static_cast<size_t>(out_at - out);
  return 0;
}
