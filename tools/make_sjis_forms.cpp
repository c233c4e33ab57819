// Build tool: writes the table of the terminal forms of every double-byte
// Shift-JIS character (code page 932) as C++ source, from the host's iconv
// and the widths of a UTF-8 character type. The viewer takes the forms from
// this table, so its start opens neither a converter nor a second locale:
// the first screen needs both today, and each costs more than drawing it.
//
//   make_sjis_forms OUT
//
// An entry packs the character's UTF-8 bytes (at most three: code page 932
// maps into the Basic Multilingual Plane) in its low 24 bits, their count in
// bits 24 to 25, the columns the terminal gives the form in bits 26 to 27,
// and in bit 28 whether the character is one of ambiguous width, which a
// terminal may draw two columns wide.
// 0 stands for a pair with no form: a trail byte out of range, a code with no
// Unicode form, one that decodes to a control, one the terminal would show
// in no column or in more than two.
#include <iconv.h>
#include <locale.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <initializer_list>

#include "text/byte_classes.h"
#include "text/east_asian_width.h"
#include "text/utf8.h"

static uint32_t FormOf(iconv_t to_utf8, locale_t unicode, unsigned char lead, unsigned char trail) {
  if (!IsTrailByte(trail)) return 0;
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8];
  char *in_at = in, *out_at = out;
  size_t in_left = sizeof in, out_left = sizeof out;
  iconv(to_utf8, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_utf8, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) || in_left != 0) return 0;
  size_t length = static_cast<size_t>(out_at - out);
  uint32_t code = 0;
  if (length == 0 || length > 3 || DecodeUtf8(reinterpret_cast<unsigned char *>(out), length, &code) != length ||
      code < 0xA0)
    return 0;
  int width = code < 0x1100 ? 1 : 2;
  if (unicode != static_cast<locale_t>(0)) {
    locale_t previous = uselocale(unicode);
    width = wcwidth(static_cast<wchar_t>(code));
    uselocale(previous);
  }
  // A form the terminal would show in no column, or wider than the pair's
  // two, is no form: the screen shows U+3013 for it.
  if (width != 1 && width != 2) return 0;
  uint32_t entry = 0;
  for (size_t i = 0; i < length; ++i) entry |= static_cast<uint32_t>(static_cast<unsigned char>(out[i])) << (8 * i);
  uint32_t ambiguous = CodePointWidthClass(code) == WIDTH_AMBIGUOUS ? 1 : 0;
  return entry | static_cast<uint32_t>(length) << 24 | static_cast<uint32_t>(width) << 26 | ambiguous << 28;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sjis_forms OUT\n");
    return 2;
  }
  iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
  if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "make_sjis_forms: the C library's iconv has no CP932 converter\n");
    return 1;
  }
  locale_t unicode = static_cast<locale_t>(0);
  for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    unicode = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (unicode != static_cast<locale_t>(0)) break;
  }
  FILE *out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Written by make_sjis_forms at build time: do not edit.\n");
  std::fprintf(out, "static const uint32_t SJIS_FORMS[%d][%d] = {\n", LEAD_BYTE_COUNT, TRAIL_BYTE_SPAN);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<unsigned char>(lead))) continue;
    std::fprintf(out, "  {");
    for (int i = 0; i < TRAIL_BYTE_SPAN; ++i) {
      if (i % 8 == 0) std::fprintf(out, "\n   ");
      std::fprintf(out, " 0x%08x,", FormOf(to_utf8, unicode, static_cast<unsigned char>(lead),
                                            static_cast<unsigned char>(FIRST_TRAIL_BYTE + i)));
    }
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n");
  iconv_close(to_utf8);
  if (unicode != static_cast<locale_t>(0)) freelocale(unicode);
  return std::fclose(out) == 0 ? 0 : 1;
}
