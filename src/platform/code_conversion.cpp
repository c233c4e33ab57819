// Code conversion through iconv, with "CP932" as the Shift-JIS name: the
// Microsoft form, which holds the NEC and IBM extensions beside JIS X 0208.
// The converters are opened once and kept.
#include "platform/code_conversion.h"

#include <iconv.h>

#include <cstdint>
#include <utility>

#include "platform/output.h"
#include "text/sjis.h"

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

// Shift-JIS text into UTF-8 or EUC-JP without a converter, when every
// character of it has its form in the table of forms the screen uses: the
// program's own texts, put in a document's encoding at every start, would
// otherwise load the host's conversion modules before the first screen.
// JIS X 0208's rows outside 9 to 15 (those of the extensions) stand in both
// Shift-JIS and EUC-JP at the places the rows' arithmetic gives, in the
// host's converters as well. False, with nothing made, for any other text.
static bool SjisWithoutConverter(Encoding to, const char *in, size_t count, std::string *out) {
  std::string made;
  made.reserve(3 * count);
  for (size_t i = 0; i < count;) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      made += static_cast<char>(b);
      ++i;
      continue;
    }
    if (IsKanaByte(b)) {
      if (to == ENC_EUC_JP) {
        made += '\x8E';
        made += static_cast<char>(b);
      } else {
        uint32_t code = 0xFF61u + (b - 0xA1u);
        made += static_cast<char>(0xE0 | (code >> 12));
        made += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        made += static_cast<char>(0x80 | (code & 0x3F));
      }
      ++i;
      continue;
    }
    unsigned char trail = i + 1 < count ? static_cast<unsigned char>(in[i + 1]) : 0;
    char utf8[3];
    size_t length = IsLeadByte(b) && IsTrailByte(trail) ? SjisPairUtf8(b, trail, utf8) : 0;
    if (length == 0) return false;
    if (to == ENC_UTF8) {
      made.append(utf8, length);
    } else {
      int row = (b <= 0x9F ? b - 0x81 : b - 0xC1) * 2 + (trail >= 0x9F ? 1 : 0);  // from 0
      int cell = trail >= 0x9F ? trail - 0x9F : trail - 0x40 - (trail >= 0x80 ? 1 : 0);
      if ((row >= 8 && row <= 14) || row > 83) return false;
      made += static_cast<char>(0xA1 + row);
      made += static_cast<char>(0xA1 + cell);
    }
    i += 2;
  }
  *out = std::move(made);
  return true;
}

bool ConvertText(Encoding from, Encoding to, const char *in, size_t count, std::string *out) {
  if (from == to) {
    out->assign(in, count);
    return true;
  }
  if (from == ENC_SJIS && to != ENC_SJIS && SjisWithoutConverter(to, in, count, out)) return true;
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
