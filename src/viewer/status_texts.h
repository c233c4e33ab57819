// The two texts that live for the whole run: the title line's text (the
// document's title once one opens) and the system line's key guide.
#pragma once

constexpr int STATUS_TEXT_SIZE = 128;  // at most 127 bytes and a zero

extern char title_text[STATUS_TEXT_SIZE];
extern char system_line_text[STATUS_TEXT_SIZE];

// Copy at most 127 bytes and zero-fill the rest. Draw nothing.
void SetTitle(const char *text);
void SetSystemLine(const char *text);
