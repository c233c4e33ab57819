// Escape sequences of the terminals in use (xterm, VT220, rxvt, the Linux
// console, tmux and screen), in CSI and SS3 form, with xterm's ";5" for Ctrl.
// This is all table driven: the bytes read so far are matched against the
// rows; a prefix of a row means read more, a whole row gives its key, and
// anything else is an unknown sequence, consumed by its grammar up to its
// final byte so that no tail of it turns into keys.
#include "platform/key_decoder.h"

#include <cstring>

// PC BIOS scan codes of the keys without a character.
enum : unsigned char {
  PCK_SHIFT_TAB = 0x0F,
  PCK_F1 = 0x3B, PCK_F2 = 0x3C, PCK_F3 = 0x3D, PCK_F4 = 0x3E, PCK_F5 = 0x3F,
  PCK_F6 = 0x40, PCK_F7 = 0x41, PCK_F8 = 0x42, PCK_F9 = 0x43, PCK_F10 = 0x44,
  PCK_HOME = 0x47, PCK_UP = 0x48, PCK_PAGE_UP = 0x49, PCK_LEFT = 0x4B, PCK_RIGHT = 0x4D,
  PCK_END = 0x4F, PCK_DOWN = 0x50, PCK_PAGE_DOWN = 0x51, PCK_INSERT = 0x52, PCK_DELETE = 0x53,
  PCK_CTRL_LEFT = 0x73, PCK_CTRL_RIGHT = 0x74, PCK_CTRL_END = 0x75, PCK_CTRL_PAGE_DOWN = 0x76,
  PCK_CTRL_HOME = 0x77, PCK_CTRL_PAGE_UP = 0x84, PCK_F11 = 0x85, PCK_F12 = 0x86,
  PCK_CTRL_UP = 0x8D, PCK_CTRL_DOWN = 0x91, PCK_CTRL_INSERT = 0x92, PCK_CTRL_DELETE = 0x93,
};

// The scan code that the PC keyboard delivers after the zero byte for Ctrl+@.
static const unsigned char PCK_CTRL_AT = 0x03;

// The scan code given for any Alt (Meta) key: 0 is no key's scan code on the
// PC keyboard, so the key code 0x100 is bound to nothing by default.
static const unsigned char ALT_KEY_SCAN = 0x00;

struct KeySequence {
  const char *bytes;      // the whole sequence, Esc included
  unsigned char scan;     // PC scan code it stands for
};

// Most common first.
static const KeySequence KEY_SEQUENCES[] = {
    {"\x1b[A", PCK_UP},                  // xterm, VT220, rxvt, Linux console, tmux/screen
    {"\x1b[B", PCK_DOWN},
    {"\x1b[C", PCK_RIGHT},
    {"\x1b[D", PCK_LEFT},
    {"\x1bOA", PCK_UP},                  // cursor keys in application mode
    {"\x1bOB", PCK_DOWN},
    {"\x1bOC", PCK_RIGHT},
    {"\x1bOD", PCK_LEFT},
    {"\x1b[5~", PCK_PAGE_UP},            // all of them
    {"\x1b[6~", PCK_PAGE_DOWN},
    {"\x1b[H", PCK_HOME},                // xterm
    {"\x1b[F", PCK_END},
    {"\x1bOH", PCK_HOME},                // xterm, application mode
    {"\x1bOF", PCK_END},
    {"\x1b[1~", PCK_HOME},               // VT220, Linux console, tmux/screen
    {"\x1b[4~", PCK_END},
    {"\x1b[7~", PCK_HOME},               // rxvt
    {"\x1b[8~", PCK_END},
    {"\x1b[2~", PCK_INSERT},
    {"\x1b[3~", PCK_DELETE},
    {"\x1b[1;5A", PCK_CTRL_UP},          // xterm modifier 5: Ctrl
    {"\x1b[1;5B", PCK_CTRL_DOWN},
    {"\x1b[1;5C", PCK_CTRL_RIGHT},
    {"\x1b[1;5D", PCK_CTRL_LEFT},
    {"\x1b[1;5H", PCK_CTRL_HOME},
    {"\x1b[1;5F", PCK_CTRL_END},
    {"\x1b[5;5~", PCK_CTRL_PAGE_UP},
    {"\x1b[6;5~", PCK_CTRL_PAGE_DOWN},
    {"\x1b[1;5~", PCK_CTRL_HOME},        // tmux/screen: Ctrl on the VT220 forms
    {"\x1b[4;5~", PCK_CTRL_END},
    {"\x1b[2;5~", PCK_CTRL_INSERT},
    {"\x1b[3;5~", PCK_CTRL_DELETE},
    {"\x1bOa", PCK_CTRL_UP},             // rxvt Ctrl forms
    {"\x1bOb", PCK_CTRL_DOWN},
    {"\x1bOc", PCK_CTRL_RIGHT},
    {"\x1bOd", PCK_CTRL_LEFT},
    {"\x1b[5^", PCK_CTRL_PAGE_UP},
    {"\x1b[6^", PCK_CTRL_PAGE_DOWN},
    {"\x1b[7^", PCK_CTRL_HOME},
    {"\x1b[8^", PCK_CTRL_END},
    {"\x1b[2^", PCK_CTRL_INSERT},
    {"\x1b[3^", PCK_CTRL_DELETE},
    {"\x1bOP", PCK_F1},                  // xterm, VT220, tmux/screen
    {"\x1bOQ", PCK_F2},
    {"\x1bOR", PCK_F3},
    {"\x1bOS", PCK_F4},
    {"\x1b[11~", PCK_F1},                // rxvt, older xterm
    {"\x1b[12~", PCK_F2},
    {"\x1b[13~", PCK_F3},
    {"\x1b[14~", PCK_F4},
    {"\x1b[[A", PCK_F1},                 // Linux console
    {"\x1b[[B", PCK_F2},
    {"\x1b[[C", PCK_F3},
    {"\x1b[[D", PCK_F4},
    {"\x1b[[E", PCK_F5},
    {"\x1b[15~", PCK_F5},
    {"\x1b[17~", PCK_F6},
    {"\x1b[18~", PCK_F7},
    {"\x1b[19~", PCK_F8},
    {"\x1b[20~", PCK_F9},
    {"\x1b[21~", PCK_F10},
    {"\x1b[23~", PCK_F11},
    {"\x1b[24~", PCK_F12},
    {"\x1b[Z", PCK_SHIFT_TAB},
};

static void Emit(KeyDecoder *decoder, int value) {
  if (decoder->ready_count < sizeof decoder->ready / sizeof decoder->ready[0])
    decoder->ready[decoder->ready_count++] = static_cast<short>(value);
}

static void EmitScan(KeyDecoder *decoder, unsigned char scan) {
  Emit(decoder, 0);
  Emit(decoder, scan);
}

static void CloseSequence(KeyDecoder *decoder) {
  decoder->length = 0;
  decoder->skipping = false;
  decoder->mouse_sgr = false;
  decoder->mouse_bytes_left = 0;
}

// The button code both report forms share: the low two bits a button (3 a
// release in the older form), 4, 8 and 16 the modifiers, 32 a move, 64 the
// wheel. Rows and columns come counted from 1.
static void EmitMouse(KeyDecoder *decoder, int code, int column, int row, bool press) {
  MouseReport report;
  int button = code & 3;
  if (code & 64) report.button = button == 0 ? MOUSE_WHEEL_UP : button == 1 ? MOUSE_WHEEL_DOWN : MOUSE_OTHER;
  else if (code & 128) report.button = MOUSE_OTHER;
  else report.button = static_cast<MouseButton>(button == 3 ? MOUSE_OTHER : button);
  report.press = press;
  report.motion = (code & 32) != 0;
  report.column = column - 1;
  report.row = row - 1;
  decoder->mouse = report;
  Emit(decoder, KEY_DECODED_MOUSE);
  CloseSequence(decoder);
}

// A byte of the older form's three after "Esc [ M": the button code, the
// column and the row, each with 32 added.
static void FeedMouseByte(KeyDecoder *decoder, unsigned char value) {
  decoder->mouse_bytes[3 - decoder->mouse_bytes_left] = value;
  if (--decoder->mouse_bytes_left > 0) return;
  int code = decoder->mouse_bytes[0] - 32;
  // Only a release says which button came up by its code: 3 stands for it.
  bool press = (code & 3) != 3 || (code & 64) != 0;
  EmitMouse(decoder, code, decoder->mouse_bytes[1] - 32, decoder->mouse_bytes[2] - 32, press);
}

// A byte after "Esc [ <": digits and ";" for the three numbers, then "M"
// for a press or "m" for a release. Anything else makes the sequence an
// unknown one.
static bool FeedMouseSgr(KeyDecoder *decoder, unsigned char value) {
  int *number = &decoder->mouse_numbers[decoder->mouse_fields - 1];
  if (value >= '0' && value <= '9') {
    if (*number < 100000) *number = *number * 10 + (value - '0');
    return true;
  }
  if (value == ';' && decoder->mouse_fields < 3) {
    decoder->mouse_numbers[decoder->mouse_fields++] = 0;
    return true;
  }
  if ((value == 'M' || value == 'm') && decoder->mouse_fields == 3) {
    EmitMouse(decoder, decoder->mouse_numbers[0], decoder->mouse_numbers[1], decoder->mouse_numbers[2], value == 'M');
    return true;
  }
  return false;
}

// A byte outside any sequence.
static void FeedPlain(KeyDecoder *decoder, unsigned char byte) {
  if (byte == 0x1B) {
    decoder->sequence[0] = byte;
    decoder->length = 1;
  } else if (byte == 0x00) {
    EmitScan(decoder, PCK_CTRL_AT);  // never a prefix: the next key stays a key of its own
  } else if (byte == 0x7F) {
    Emit(decoder, 8);
  } else {
    Emit(decoder, byte);
  }
}

// 1 when the open sequence is a whole row (scan set), 0 when it is a proper
// prefix of some row, -1 when it is neither.
static int MatchSequence(const KeyDecoder *decoder, unsigned char *scan) {
  bool prefix = false;
  for (const KeySequence &row : KEY_SEQUENCES) {
    size_t row_length = std::strlen(row.bytes);
    if (row_length < decoder->length) continue;
    if (std::memcmp(row.bytes, decoder->sequence, decoder->length) != 0) continue;
    if (row_length == decoder->length) {
      *scan = row.scan;
      return 1;
    }
    prefix = true;
  }
  return prefix ? 0 : -1;
}

static bool IsFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
static bool IsSequenceByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

void KeyDecoderReset(KeyDecoder *decoder) {
  CloseSequence(decoder);
  decoder->ready_count = 0;
  decoder->ready_next = 0;
  decoder->escape_wait = 0;
  decoder->esc_then_key = false;
  decoder->mouse_fields = 0;
  decoder->mouse = MouseReport{MOUSE_OTHER, false, false, 0, 0};
}

void KeyDecoderFeed(KeyDecoder *decoder, int byte) {
  if (decoder->ready_next >= decoder->ready_count) {
    decoder->ready_count = 0;
    decoder->ready_next = 0;
  }
  if (byte == KEY_FEED_TIMEOUT) {
    // A lone Esc is the key; a sequence cut short is dropped whole.
    if (decoder->length == 1 && !decoder->skipping) Emit(decoder, 0x1B);
    CloseSequence(decoder);
    return;
  }
  unsigned char value = static_cast<unsigned char>(byte);
  if (decoder->mouse_bytes_left > 0) {
    // Any byte: the older form's coordinates run past the printable ones.
    FeedMouseByte(decoder, value);
    return;
  }
  if (decoder->mouse_sgr && IsSequenceByte(value)) {
    if (FeedMouseSgr(decoder, value)) return;
    decoder->mouse_sgr = false;
    decoder->skipping = !IsFinalByte(value);  // consumed up to its final byte
    if (!decoder->skipping) CloseSequence(decoder);
    return;
  }
  if (decoder->length == 2 && !decoder->skipping && decoder->sequence[1] == '[' && (value == '<' || value == 'M')) {
    // A mouse report: its numbers can run longer than any key's sequence.
    if (value == '<') {
      decoder->mouse_sgr = true;
      decoder->mouse_numbers[0] = 0;
      decoder->mouse_fields = 1;
    } else {
      decoder->mouse_bytes_left = 3;
    }
    return;
  }
  if (decoder->length == 0) {
    FeedPlain(decoder, value);
    return;
  }
  if (decoder->length == 1 && !decoder->skipping && value == 0x1B) {
    // Esc twice: the first is the Esc key, the second may open a sequence.
    Emit(decoder, 0x1B);
    return;
  }
  if (decoder->length == 1 && !decoder->skipping && value != '[' && value != 'O') {
    CloseSequence(decoder);
    if (decoder->esc_then_key && (value >= 0x20 && value != 0x7F)) {
      // Where Esc only backs out, a fast typist's Esc and the next key are
      // both meant: the key is not lost to an Alt.
      Emit(decoder, 0x1B);
      FeedPlain(decoder, value);
      return;
    }
    // Esc at once followed by a byte that opens no sequence is what terminals
    // send for Alt (Meta) and a key: one key the PC keyboard has no code for,
    // so that Alt+x neither exits nor types an x.
    EmitScan(decoder, ALT_KEY_SCAN);
    return;
  }
  if (!IsSequenceByte(value)) {
    // A control byte cannot stand inside a sequence: the sequence is
    // abandoned and the byte is a key (an Esc opens the next sequence).
    CloseSequence(decoder);
    FeedPlain(decoder, value);
    return;
  }
  if (decoder->skipping) {
    if (IsFinalByte(value)) CloseSequence(decoder);
    return;
  }
  decoder->sequence[decoder->length++] = value;
  unsigned char scan = 0;
  int match = MatchSequence(decoder, &scan);
  if (match == 1) {
    EmitScan(decoder, scan);
    CloseSequence(decoder);
  } else if (match == 0 && decoder->length < KEY_SEQUENCE_LIMIT) {
    // read more
  } else if (decoder->length > 2 && IsFinalByte(value)) {
    CloseSequence(decoder);  // an unknown sequence, complete
  } else {
    decoder->skipping = true;  // an unknown sequence: consume up to its final byte
  }
}

int KeyDecoderTake(KeyDecoder *decoder) {
  if (decoder->ready_next >= decoder->ready_count) return -1;
  return decoder->ready[decoder->ready_next++];
}

void KeyDecoderSetEscapeWait(KeyDecoder *decoder, int milliseconds) {
  if (milliseconds < KEY_ESCAPE_WAIT_LEAST) milliseconds = KEY_ESCAPE_WAIT_LEAST;
  if (milliseconds > KEY_ESCAPE_WAIT_MOST) milliseconds = KEY_ESCAPE_WAIT_MOST;
  decoder->escape_wait = milliseconds;
}

int KeyDecoderWait(const KeyDecoder *decoder) {
  if (decoder->length == 0) return -1;
  return decoder->escape_wait > 0 ? decoder->escape_wait : KEY_ESCAPE_WAIT_DEFAULT;
}
