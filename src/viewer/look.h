// The viewer's look: the four display attributes and the two texts that live
// for the whole run, the title line's text (the document's title once one
// opens; a text of its own, apart from the document's longer title) and the
// system line's key guide. One record holds them, inside this module; the
// rest of the program asks for them and sets them through these functions.
#pragma once

#include <cstdint>

constexpr int STATUS_TEXT_SIZE = 128;  // at most 127 bytes and a zero

// A display attribute is a byte laid out like a PC text attribute.
uint8_t TitleLineColor();   // 0x30
uint8_t SystemLineColor();  // 0x70
uint8_t TextColor();        // 0x17
uint8_t HighLightColor();   // 0x70
// Only the low 8 bits of the value are kept.
void SetTitleLineColor(int16_t value);
void SetSystemLineColor(int16_t value);
void SetTextColor(int16_t value);
void SetHighLightColor(int16_t value);
// The search's marks: underlined over the text's own attribute unless a
// colour of their own is set.
bool HasSearchColor();
uint8_t SearchColor();
void SetSearchColor(int16_t value);

// Zero-terminated, at most 127 bytes.
const char *TitleText();
const char *SystemLineText();
// Copy at most 127 bytes and zero-fill the rest. Draw nothing.
void SetTitle(const char *text);
// A document's title for the title line, as SetTitle takes it; an empty one
// (a document without a title) leaves the title as it was. True when the
// title line's text changed.
bool SetDocumentTitle(const char *title);
void SetSystemLine(const char *text);

// A notice for the system line of the next screen, in place of the key guide
// until the next key (the reports of start-up and of the index). Notices
// posted before one screen are shown together.
void PostSystemNotice(const char *text);
// The same from a format whose one "%s" is a file's name as the host gives
// it (shown in printable ASCII, the rest as "?").
void PostSystemNoticeWith(const char *format, const char *name);
// The notice waiting for a screen, taken away (null when there is none).
const char *TakeSystemNotice();
