// The viewer's look. The record starts with the program's own attributes
// and texts, fixed before the program runs, so nothing that runs early can
// see it unset; the texts are replaced whole, never appended to.
#include "viewer/look.h"

#include <cstdio>
#include <cstring>

#include "base/shown_texts.h"
#include "text/sjis.h"

namespace {

struct ViewerLook {
  uint8_t title_line_color;
  uint8_t system_line_color;
  uint8_t text_color;
  uint8_t highlight_color;
  bool has_search_color;
  uint8_t search_color;
  char title_text[STATUS_TEXT_SIZE];
  char system_line_text[STATUS_TEXT_SIZE];
};

ViewerLook look = {
    0x30,
    0x70,
    0x17,
    0x70,
    false,
    0x00,
    // "Taskelo for DOS汎用 Version 1.3"
    "Taskelo for DOS\x94\xc4\x97\x70 Version 1.3",
    // " [Tab]目次  [BS]直前へ戻る　[Enter]トピックの移動  [^E][^X]選択 [Esc]終了  "
    " [Tab]\x96\xda\x8e\x9f  [BS]\x92\xbc\x91\x4f\x82\xd6\x96\xdf\x82\xe9\x81\x40"
    "[Enter]\x83\x67\x83\x73\x83\x62\x83\x4e\x82\xcc\x88\xda\x93\xae  "
    "[^E][^X]\x91\x49\x91\xf0 [Esc]\x8f\x49\x97\xb9  ",
};

uint8_t LowByte(int16_t value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

uint8_t TitleLineColor() { return look.title_line_color; }
uint8_t SystemLineColor() { return look.system_line_color; }
uint8_t TextColor() { return look.text_color; }
uint8_t HighLightColor() { return look.highlight_color; }

void SetTitleLineColor(int16_t value) { look.title_line_color = LowByte(value); }
void SetSystemLineColor(int16_t value) { look.system_line_color = LowByte(value); }
void SetTextColor(int16_t value) { look.text_color = LowByte(value); }
void SetHighLightColor(int16_t value) { look.highlight_color = LowByte(value); }
bool HasSearchColor() { return look.has_search_color; }
uint8_t SearchColor() { return look.search_color; }
void SetSearchColor(int16_t value) {
  look.search_color = LowByte(value);
  look.has_search_color = true;
}

const char *TitleText() { return look.title_text; }
const char *SystemLineText() { return look.system_line_text; }

void SetTitle(const char *text) { CopyBoundedFilled(look.title_text, STATUS_TEXT_SIZE, text); }
bool SetDocumentTitle(const char *title) {
  if (title[0] == '\0') return false;
  char text[STATUS_TEXT_SIZE];
  CopyBoundedFilled(text, STATUS_TEXT_SIZE, title);
  if (std::memcmp(text, look.title_text, STATUS_TEXT_SIZE) == 0) return false;
  std::memcpy(look.title_text, text, STATUS_TEXT_SIZE);
  return true;
}
void SetSystemLine(const char *text) { CopyBoundedFilled(look.system_line_text, STATUS_TEXT_SIZE, text); }

static char notice[2 * STATUS_TEXT_SIZE];
static bool notice_waiting = false;

void PostSystemNotice(const char *text) {
  size_t length = notice_waiting ? std::strlen(notice) : 0;
  if (length > 0 && length + 2 < sizeof notice) {
    std::memcpy(notice + length, "  ", 2);
    length += 2;
  }
  while (length < sizeof notice - 1 && *text != '\0') notice[length++] = *text++;
  notice[length] = '\0';
  notice_waiting = true;
}

void PostSystemNoticeWith(const char *format, const char *name) {
  // The name comes from the host and the line shows Shift-JIS: a byte that
  // is no printable ASCII could start a character the name never had, or
  // a control sequence, so it shows as "?".
  char shown[STATUS_TEXT_SIZE];
  size_t length = 0;
  for (; name[length] != '\0' && length < sizeof shown - 1; ++length) {
    auto byte = static_cast<unsigned char>(name[length]);
    shown[length] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
  }
  shown[length] = '\0';
  char text[2 * STATUS_TEXT_SIZE];
  std::snprintf(text, sizeof text, format, shown);
  PostSystemNotice(text);
}

const char *TakeSystemNotice() {
  if (!notice_waiting) return nullptr;
  notice_waiting = false;
  // Composed of the program's own texts and ASCII, whenever it was posted.
  static char shown[sizeof notice];
  return InDocumentEncodingInto(notice, shown, sizeof shown);
}
