// Turns the bytes a POSIX terminal sends for keys into the bytes the PC
// console delivers: a key without a character becomes a zero byte and its
// scan code, 0x7F (Backspace) becomes 8, a typed NUL becomes 0 and scan code 3.
// The terminal's mouse reports (the SGR form, and the older three-byte form
// of terminals without it) become one report each, handed out in the order
// they came among the keys. The decoder is plain state fed one byte at a
// time, so it runs on a table of bytes in the tests exactly as it runs on the
// keyboard.
#pragma once

#include <cstddef>

constexpr int KEY_FEED_TIMEOUT = -1;   // fed when no byte came within KeyDecoderWait
constexpr size_t KEY_SEQUENCE_LIMIT = 16;
// What KeyDecoderTake gives for a mouse report, beside the bytes 0 to 255:
// the report itself is in the decoder's `mouse` until the next one.
constexpr int KEY_DECODED_MOUSE = 0x100;

enum MouseButton : unsigned char {
  MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT, MOUSE_WHEEL_UP, MOUSE_WHEEL_DOWN,
  MOUSE_OTHER,  // the other wheel directions and extra buttons
};
struct MouseReport {
  MouseButton button;
  bool press;       // pressed (a wheel step always is); false when released
  bool motion;      // a move with the button held
  int row, column;  // the cell, from 0 (the terminal counts from 1)
};

struct KeyDecoder {
  unsigned char sequence[KEY_SEQUENCE_LIMIT];  // an escape sequence read so far, Esc included
  size_t length;                               // bytes in sequence; 0 when none is open
  bool skipping;                               // consuming an unknown sequence up to its final byte
  short ready[4];                              // decoded console bytes (or KEY_DECODED_MOUSE)
                                               // not yet taken
  size_t ready_count;                          // bytes in ready
  size_t ready_next;                           // the next one to take
  int escape_wait;                             // ms to wait after Esc for the rest of a
                                               // sequence; 0 for KEY_ESCAPE_WAIT_DEFAULT
  bool esc_then_key;                           // Esc and a printable byte that opens no
                                               // sequence give Esc and that byte, not Alt+key
  bool mouse_sgr;                              // inside "Esc [ <" numbers ; numbers ; numbers M
  int mouse_numbers[3];                        // its numbers so far
  int mouse_fields;                            // how many of them have begun
  int mouse_bytes_left;                        // inside "Esc [ M" and three bytes: how many to come
  unsigned char mouse_bytes[3];                // those bytes so far
  MouseReport mouse;                           // the last report handed out
};

// How long a lone Esc waits for the bytes of a sequence, unless set: about
// what a terminal needs to send a sequence whole, and short enough not to be
// felt. Never less than the least, below which a sequence sent whole could
// come apart under load.
constexpr int KEY_ESCAPE_WAIT_DEFAULT = 50;
constexpr int KEY_ESCAPE_WAIT_LEAST = 5;
constexpr int KEY_ESCAPE_WAIT_MOST = 5000;

// A decoder as new: no sequence open, nothing ready, the default wait and
// Esc followed by a key as Alt+key (an all-zero decoder is the same).
void KeyDecoderReset(KeyDecoder *decoder);
// The wait after Esc in milliseconds, kept within the least and the most.
void KeyDecoderSetEscapeWait(KeyDecoder *decoder, int milliseconds);
// Feeds one byte from the terminal (0 to 255), or KEY_FEED_TIMEOUT when the
// wait that KeyDecoderWait asked for passed without one. Only call it when
// KeyDecoderTake has nothing left.
void KeyDecoderFeed(KeyDecoder *decoder, int byte);
// The next decoded console byte (0 to 255), KEY_DECODED_MOUSE for a mouse
// report (then in `mouse`), or -1 when none is ready.
int KeyDecoderTake(KeyDecoder *decoder);
// How long to wait for the next byte: -1 without limit, otherwise the
// milliseconds after which KEY_FEED_TIMEOUT is to be fed (inside a sequence).
int KeyDecoderWait(const KeyDecoder *decoder);
