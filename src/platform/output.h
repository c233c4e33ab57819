// The output layer: every byte the program writes to standard output passes
// here, the program's own texts in Shift-JIS and the document's text in its
// own encoding. It converts for the terminal's codeset (UTF-8, Shift-JIS or
// EUC-JP; the same bytes pass as they are), keeps the column rule of the
// text's encoding (in Shift-JIS every byte of text takes one column, so a
// double-byte character takes exactly two; in the others each character
// takes the columns of the width function of text/encoding.h, a form the
// terminal draws narrower followed by blanks), and batches the writes. Three entry points:
// sequences the program composes pass as they are; the program's own messages
// are converted with CR and LF passing; text from outside (document lines,
// names, settings values) is converted with every control byte shown as a
// one-column placeholder, so a document can never drive the terminal.
#pragma once

#include <cstddef>
#include <string>

#include "text/encoding.h"

// Escape sequences composed by the program, written unchanged.
void OutSequence(const char *bytes);
void OutSequenceBytes(const char *bytes, size_t count);
// A message of the program's own (Shift-JIS). CR and LF pass as they are.
void OutMessage(const char *sjis);
// A message with one "%s" filled with text from outside (treated as OutText).
void OutFormat(const char *format, const char *argument);
// Text from outside, in the document's encoding (text/encoding.h): exactly
// `count` bytes, each character taking the columns the document's width
// function gives it (in Shift-JIS, one a byte).
void OutText(const char *text, size_t count);
// What OutText writes for the text (tests).
std::string OutConvertText(const char *text, size_t count);
// A name from the host (a path, an option as typed, the C library's error
// text): in the locale's encoding already, so written as it is, never
// through the Shift-JIS conversion. Control bytes, C1 controls and bytes
// that are no character of a UTF-8 locale show as the placeholder.
void OutHost(const char *text);
// What OutHost writes for the text (tests).
std::string OutHostForm(const char *text);
// A message with one "%s" filled with a name from the host (as OutHost).
void OutFormatHost(const char *format, const char *argument);

// The terminal's alternate screen, which the viewer draws on so that the
// normal screen is found as it was when the program ends. Switching writes
// the sequence only when the state changes; switching back also sets the
// normal look. A message of the program's own (OutMessage, OutFormat, OutHost)
// written while the alternate screen is on switches back first, so every
// message lands on the normal screen.
void OutAlternateScreen(bool on);
bool OutAlternateOn();
// For signal handlers (async-signal-safe): writes the switch back at once
// and remembers it, so that OutReturnAlternateAtOnce after a stop and
// continue switches to the alternate screen again.
void OutLeaveAlternateAtOnce();
void OutReturnAlternateAtOnce();

// The terminal's look (colours, reverse video) as the program's sequences
// left it. A message of the program's own on the normal screen comes in the
// normal look, and every way out leaves the terminal in it, whichever screen
// the viewer drew on: OutNormalLook writes the reset through the buffer when
// a look is set; OutNormalLookAtOnce, for signal handlers
// (async-signal-safe), writes it at once when a look was ever set and the
// viewer is not on the alternate screen, whose switch back resets it.
void OutNormalLook();
void OutNormalLookAtOnce();

// While on, the messages go to standard error instead of standard output,
// after what was written before them: the messages that end the program,
// which a pipe that reads standard output must not take for its text.
void OutToErrorStream(bool on);

// Puts everything written so far on the screen. Called before every key read,
// before a child process runs and on every way out of the program.
void OutFlush();

// Tests: while a capture string is set, the three entry points append the raw
// Shift-JIS bytes they are given to it instead of converting and writing them.
// Null ends the capture.
void OutSetCapture(std::string *sink);

// Converts Shift-JIS text for the terminal as OutText does, into a string
// (used by the tests and the fuzz target). `placeholders` selects the
// outside-text rule for control bytes.
std::string OutConvert(const char *sjis, size_t count, bool placeholders);
// The terminal's UTF-8 form of text from outside, whatever the locale: the
// forms and the placeholders OutText gives under a UTF-8 locale, each
// double-byte character taking two columns (a form one column wide followed
// by a blank). For pages written in UTF-8.
std::string OutConvertUtf8(const char *sjis, size_t count);
// The same for text in any of the document encodings.
std::string OutConvertUtf8In(Encoding source, const char *text, size_t count);

// The UTF-8 form the host's converter gives a Shift-JIS pair, from the table
// of forms the screen uses: its bytes (1 to 3) in `utf8`, or 0 for a pair the
// table holds no form for (none, or one the screen does not show).
size_t SjisPairUtf8(unsigned char lead, unsigned char trail, char utf8[3]);
// The same form of one double-byte character (a lead byte and a trail byte
// after it) into `out`, which has room for 8 bytes; its length is returned,
// and a form one column wide ends in its blank. For pages of many lines.
size_t OutPairUtf8(unsigned char lead, unsigned char trail, char *out);
// True when the locale's codeset is Shift-JIS and bytes pass unconverted.
bool OutPassThrough();
// The terminal's encoding as the locale's codeset names it: Shift-JIS,
// EUC-JP, or UTF-8 for that and every other codeset.
Encoding OutTerminalEncoding();

// Takes the user's locale's character type (setlocale(LC_CTYPE, "")) and
// decides from its codeset between converting to UTF-8 and passing the bytes
// through. Called once at start-up, before the first byte goes out; without
// it the locale in force at the first write decides.
void OutUseLocale();
// The C library's text for an error number, in the language of the user's
// locale (its messages are taken the first time one is asked for).
const char *HostErrorText(int error);
// Decides as the codeset named would (tests): "Shift_JIS", "CP932", "SJIS"
// (without regard to case) pass through, any other name converts.
void OutUseCodeset(const char *codeset);
