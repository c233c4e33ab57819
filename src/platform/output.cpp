// The output layer: one fixed buffer in front of standard output, and the
// conversion of Shift-JIS for the terminal with the column rule. The terminal
// form of every double-byte character is looked up in a table made at build
// time, so a screen row costs one lookup per character however large the
// document is, and the start opens no converter.
#include "platform/output.h"

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <unordered_map>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include "platform/term_mode.h"
#include "text/encoding.h"
#include "text/sjis.h"
#include "text/utf8.h"

static const size_t OUT_BUFFER_SIZE = 16384;
// The most bytes one input character turns into (three of UTF-8 and the
// blank of a one-column form), with room to spare.
static const size_t UNIT_ROOM = 8;
static const char PLACEHOLDER = '?';

static char out_buffer[OUT_BUFFER_SIZE];  // converted bytes not yet written
static size_t out_used = 0;               // bytes held in out_buffer
static bool out_broken = false;           // standard output failed for good
static bool exit_flush_armed = false;     // OutFlush is registered with atexit
static std::string *capture = nullptr;    // tests: raw bytes go here instead
static int out_descriptor = STDOUT_FILENO;  // where the buffer goes: standard output or error

// The viewer's (alternate) screen: on now, and left by a stop, to be taken
// again on the continue. Signal handlers change both.
static volatile sig_atomic_t alternate_on = 0;
static volatile sig_atomic_t alternate_suspended = 0;
static const char ALTERNATE_ENTER[] = "\x1b[?1049h";
static const char ALTERNATE_LEAVE[] = "\x1b[0m\x1b[?1049l";

// The look (SGR attributes) that the program's sequences give the terminal.
// look_set follows the sequences in the order they are handed in, for the
// ends that write through the buffer; look_ever_set stays once a look other
// than the normal one was handed in, for signal handlers, which write at once
// ahead of what is buffered and cannot know what of it has gone out.
static volatile sig_atomic_t look_set = 0;
static volatile sig_atomic_t look_ever_set = 0;
static const char NORMAL_LOOK[] = "\x1b[0m";

// The terminal's codeset: UTF-8 (also for any codeset that is neither of
// the others), Shift-JIS (the program's own texts pass), or EUC-JP.
enum OutMode { MODE_UNDECIDED, MODE_UTF8, MODE_PASS, MODE_EUC };
static OutMode out_mode = MODE_UNDECIDED;

// ---- Deciding between conversion and pass-through ----

// The locale's codeset is UTF-8: the host's names are checked as UTF-8.
static bool host_utf8 = false;

void OutUseCodeset(const char *codeset) {
  static const char *const SHIFT_JIS_NAMES[] = {"Shift_JIS", "Shift-JIS", "SJIS", "CP932", "Windows-31J"};
  static const char *const EUC_JP_NAMES[] = {"EUC-JP", "eucJP", "EUCJP", "ujis", "EUC-JP-MS"};
  out_mode = MODE_UTF8;
  host_utf8 = false;
  if (codeset == nullptr) return;
  host_utf8 = strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
  for (const char *name : SHIFT_JIS_NAMES)
    if (strcasecmp(codeset, name) == 0) out_mode = MODE_PASS;
  for (const char *name : EUC_JP_NAMES)
    if (strcasecmp(codeset, name) == 0) out_mode = MODE_EUC;
}

// Only the character type is taken at the start: it is all the screen
// uses, and each other category of the locale is a file to open. The
// messages follow when the host's first error text is asked for.
void OutUseLocale() {
  std::setlocale(LC_CTYPE, "");
  OutUseCodeset(nl_langinfo(CODESET));
}

const char *HostErrorText(int error) {
  static bool messages_taken = false;
  if (!messages_taken) {
    messages_taken = true;
    std::setlocale(LC_MESSAGES, "");
  }
  return std::strerror(error);
}

static void DecideMode() {
  if (out_mode == MODE_UNDECIDED) OutUseCodeset(nl_langinfo(CODESET));
}

bool OutPassThrough() {
  DecideMode();
  return out_mode == MODE_PASS;
}

Encoding OutTerminalEncoding() {
  DecideMode();
  return out_mode == MODE_PASS ? ENC_SJIS : out_mode == MODE_EUC ? ENC_EUC_JP : ENC_UTF8;
}

// ---- The table of double-byte forms ----

// The terminal form of every pair, made at build time from the host's
// converter and its widths under a UTF-8 character type whatever the user's
// locale is, so the column rule holds under "C" too: SJIS_FORMS, by lead,
// then trail. The table is read where it lies in the program's file, so a
// first screen touches only the few pages of it that its characters need.
#include "sjis_forms.inc"

// Writes the form of one pair at `o` (with room for UNIT_ROOM bytes): always
// the two columns it takes in the text, a blank after a form one column
// wide (a form of ambiguous width is two columns on a terminal that draws
// those wide), and U+3013 for a pair with no form the terminal would show in
// two columns or one. Returns the bytes written.
static inline size_t PutPair(char *o, unsigned char lead, unsigned char trail) {
  uint32_t entry = SJIS_FORMS[LeadOrdinal(lead)][trail - FIRST_TRAIL_BYTE];
  if (entry == 0) {
    std::memcpy(o, "\xE3\x80\x93", 3);
    return 3;
  }
  o[0] = static_cast<char>(entry);
  o[1] = static_cast<char>(entry >> 8);
  o[2] = static_cast<char>(entry >> 16);
  size_t length = (entry >> 24) & 3;
  bool narrow = ((entry >> 26) & 3) == DOUBLE_BYTE_COLUMNS - 1;
  if (narrow && !((entry >> 28) & 1 && AmbiguousColumns() == 2)) o[length++] = ' ';
  return length;
}

size_t SjisPairUtf8(unsigned char lead, unsigned char trail, char utf8[3]) {
  uint32_t entry = SJIS_FORMS[LeadOrdinal(lead)][trail - FIRST_TRAIL_BYTE];
  if (entry == 0) return 0;
  size_t length = (entry >> 24) & 3;
  for (size_t i = 0; i < length; ++i) utf8[i] = static_cast<char>(entry >> (8 * i));
  return length;
}

// ---- Conversion ----

// Converts from *at towards end into out (room bytes, at least UNIT_ROOM),
// stopping when the input ends or the room runs short; returns the bytes
// produced and moves *at past what was taken. Every input byte comes out as
// exactly the columns it takes in the document; a lead byte that is the last
// byte of the input takes its one column as a blank.
static size_t ConvertSome(const unsigned char **at, const unsigned char *end, char *out, size_t room,
                          bool placeholders, bool pass) {
  const unsigned char *p = *at;
  char *o = out;
  char *const last = out + (room - UNIT_ROOM);
  while (p < end && o <= last) {
    unsigned char b = *p;
    if (b >= 0x20 && b < 0x7F) {
      *o++ = static_cast<char>(b);
      ++p;
    } else if (b < 0x20 || b == 0x7F) {
      *o++ = placeholders ? PLACEHOLDER : static_cast<char>(b);
      ++p;
    } else if (IsKanaByte(b)) {
      if (pass) {
        *o++ = static_cast<char>(b);
      } else {
        uint32_t code = 0xFF61u + (b - 0xA1u);  // half-width katakana
        *o++ = static_cast<char>(0xE0 | (code >> 12));
        *o++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (code & 0x3F));
      }
      ++p;
    } else if (IsLeadByte(b) && p + 1 == end) {
      // Its trail byte is not in this write: a blank keeps the column, so the
      // erase that follows at the text's length in bytes leaves nothing stale.
      *o++ = ' ';
      ++p;
    } else if (IsLeadByte(b) && IsTrailByte(p[1])) {
      if (pass) {
        *o++ = static_cast<char>(b);
        *o++ = static_cast<char>(p[1]);
      } else {
        o += PutPair(o, b, p[1]);
      }
      p += 2;
    } else {
      // 0x80, 0xA0, 0xFD to 0xFF, or a lead byte before a byte that cannot
      // follow it (that byte is then taken on its own).
      *o++ = PLACEHOLDER;
      ++p;
    }
  }
  *at = p;
  return static_cast<size_t>(o - out);
}

// ---- Conversion between any two of the encodings ----

// The terminal form of one character of more than one byte, from a text in
// another encoding than the terminal's, or through a wider or narrower
// form: always exactly the columns the character takes in its text.
struct CharacterForm {
  char bytes[8];
  uint8_t length;
};

// The columns the terminal gives a form in its own encoding.
static int TerminalColumns(Encoding terminal, const char *form, size_t length) {
  if (terminal == ENC_UTF8) {
    uint32_t code = 0;
    if (DecodeUtf8(reinterpret_cast<const unsigned char *>(form), length, &code) != length) return -1;
    return CodePointColumns(code, AmbiguousColumns());
  }
  return CharacterCellsAt(terminal, form, length, 0, AmbiguousColumns()).columns;
}

// The mark for a character that has no form: U+3013 where two columns are
// to be filled, "?" for one.
static void SetMissing(Encoding terminal, int columns, CharacterForm *form) {
  static const char *const GETA[] = {"\x81\xAC", "\xA2\xAE", "\xE3\x80\x93"};
  form->length = 0;
  if (columns == 2) {
    std::memcpy(form->bytes, GETA[terminal], std::strlen(GETA[terminal]));
    form->length = static_cast<uint8_t>(std::strlen(GETA[terminal]));
  } else if (columns == 1) {
    form->bytes[0] = PLACEHOLDER;
    form->length = 1;
  }
}

static void MakeForm(Encoding source, Encoding terminal, const unsigned char *character, size_t bytes, int columns,
                     CharacterForm *form) {
  static iconv_t converters[ENCODING_COUNT][ENCODING_COUNT];
  static bool opened[ENCODING_COUNT][ENCODING_COUNT];
  SetMissing(terminal, columns, form);
  char converted[16];
  size_t length = 0;
  if (source == terminal) {
    std::memcpy(converted, character, bytes);
    length = bytes;
  } else {
    if (!opened[source][terminal]) {
      opened[source][terminal] = true;
      converters[source][terminal] = iconv_open(EncodingConverterName(terminal), EncodingConverterName(source));
    }
    iconv_t cd = converters[source][terminal];
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    char in[8];
    std::memcpy(in, character, bytes);
    char *in_at = in, *out_at = converted;
    size_t in_left = bytes, out_left = sizeof converted;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) || in_left != 0) return;
    length = static_cast<size_t>(out_at - converted);
  }
  int shown = TerminalColumns(terminal, converted, length);
  // A form of a C1 control, or one the terminal would draw wider than the
  // text has room for, keeps the mark.
  uint32_t code = 0;
  if (terminal == ENC_UTF8 && DecodeUtf8(reinterpret_cast<unsigned char *>(converted), length, &code) == length &&
      code < 0xA0)
    return;
  if (shown < 0 || shown > columns || length + static_cast<size_t>(columns - shown) > sizeof form->bytes) return;
  std::memcpy(form->bytes, converted, length);
  for (int pad = shown; pad < columns; ++pad) form->bytes[length++] = ' ';
  form->length = static_cast<uint8_t>(length);
}

// The forms met so far, by the character's bytes, for each source and
// terminal encoding; made
// again when the ambiguous width changes.
static std::unordered_map<uint32_t, CharacterForm> character_forms[ENCODING_COUNT][ENCODING_COUNT];
static int character_forms_ambiguous = 1;

static const CharacterForm &FormOfCharacter(Encoding source, Encoding terminal, const unsigned char *character,
                                            size_t bytes, int columns) {
  if (character_forms_ambiguous != AmbiguousColumns()) {
    character_forms_ambiguous = AmbiguousColumns();
    for (auto &row : character_forms)
      for (auto &forms : row) forms.clear();
  }
  // EUC-JP's two-byte characters, most of a text, from a table by row and
  // cell made a row at a time, without a hash.
  static CharacterForm euc_forms[ENCODING_COUNT][94][94];
  static bool euc_rows[ENCODING_COUNT][94];
  static int euc_ambiguous = 1;
  if (source == ENC_EUC_JP && bytes == 2 && character[0] >= 0xA1 && character[0] <= 0xFE && character[1] >= 0xA1 &&
      character[1] <= 0xFE) {
    if (euc_ambiguous != AmbiguousColumns()) {
      euc_ambiguous = AmbiguousColumns();
      std::memset(euc_rows, 0, sizeof euc_rows);
    }
    int row = character[0] - 0xA1;
    if (!euc_rows[terminal][row]) {
      for (int cell = 0; cell < 94; ++cell) {
        unsigned char pair[2] = {character[0], static_cast<unsigned char>(0xA1 + cell)};
        MakeForm(source, terminal, pair, 2, 2, &euc_forms[terminal][row][cell]);
      }
      euc_rows[terminal][row] = true;
    }
    return euc_forms[terminal][row][character[1] - 0xA1];
  }
  uint32_t key = 0;
  for (size_t i = 0; i < bytes; ++i) key = key << 8 | character[i];
  auto &forms = character_forms[source][terminal];
  auto found = forms.find(key);
  if (found != forms.end()) return found->second;
  CharacterForm form;
  MakeForm(source, terminal, character, bytes, columns, &form);
  return forms.emplace(key, form).first->second;
}

// EUC-JP's rows 1 to 84 (leads 0xA1 to 0xF4) hold, cell for cell, the
// characters of the Shift-JIS pair that the rows' arithmetic gives, in the
// host's converters for both: their terminal forms come from the table of
// Shift-JIS forms, and a screen of EUC-JP opens no converter. The rows after
// them are user-defined in EUC-JP and other codes in Shift-JIS.
constexpr unsigned char EUC_SHARED_LAST_LEAD = 0xF4;
static inline size_t PutEucPair(char *o, unsigned char lead, unsigned char trail) {
  int row = lead - 0xA1, cell = trail - 0xA1;  // from 0
  int sjis_lead = (row >> 1) + (row < 62 ? 0x81 : 0xC1);
  int sjis_trail = row % 2 == 0 ? cell + 0x40 + (cell >= 63 ? 1 : 0) : cell + 0x9F;
  return PutPair(o, static_cast<unsigned char>(sjis_lead), static_cast<unsigned char>(sjis_trail));
}

// True when the bytes up to the end could all go on the character whose
// first byte stands before them: it is cut, not ill-formed.
static bool CutAtTheEnd(Encoding source, const unsigned char *from, const unsigned char *end) {
  for (; from < end; ++from) {
    unsigned char b = *from;
    bool goes_on = source == ENC_UTF8 ? IsUtf8Continuation(b) : source == ENC_EUC_JP ? b >= 0xA1 && b <= 0xFE : IsTrailByte(b);
    if (!goes_on) return false;
  }
  return true;
}

// ConvertSome for a text in any encoding, each character looked at whole.
// A character that the end of the write cuts shows as one blank a byte.
static size_t ConvertCharacters(Encoding source, Encoding terminal, const unsigned char **at,
                                const unsigned char *end, char *out, size_t room, bool placeholders) {
  const unsigned char *p = *at;
  char *o = out;
  char *const last = out + (room - UNIT_ROOM);
  const char *text = reinterpret_cast<const char *>(p);
  size_t length = static_cast<size_t>(end - p);
  size_t i = 0;
  while (i < length && o <= last) {
    unsigned char b = p[i];
    if (b >= 0x20 && b < 0x7F) {
      *o++ = static_cast<char>(b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      *o++ = placeholders ? PLACEHOLDER : static_cast<char>(b);
      ++i;
      continue;
    }
    if (source == ENC_UTF8 && terminal == ENC_UTF8) {
      // As it is, unless ill-formed or a C1 control (U+0080 to U+009F, whose
      // second byte follows 0xC2), which never reach the terminal.
      uint32_t code = 0;
      size_t bytes = DecodeUtf8(p + i, length - i, &code);
      if (bytes > 0 && code >= 0xA0) {
        std::memcpy(o, p + i, bytes);
        o += bytes;
        i += bytes;
        continue;
      }
      if (bytes > 0) {
        *o++ = PLACEHOLDER;
        i += bytes;
        continue;
      }
    }
    if (source == ENC_EUC_JP && terminal == ENC_UTF8 && i + 1 < length) {
      unsigned char next = p[i + 1];
      if (b >= 0xA1 && b <= EUC_SHARED_LAST_LEAD && next >= 0xA1 && next <= 0xFE) {
        o += PutEucPair(o, b, next);
        i += 2;
        continue;
      }
      if (b == 0x8E && next >= 0xA1 && next <= 0xDF) {  // half-width katakana
        uint32_t code = 0xFF61u + (next - 0xA1u);
        *o++ = static_cast<char>(0xE0 | (code >> 12));
        *o++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (code & 0x3F));
        i += 2;
        continue;
      }
    }
    CharacterCells cells = CharacterCellsAt(source, text, length, i, AmbiguousColumns());
    if (!cells.valid) {
      // A character that the write's end cuts: a blank for each of its
      // bytes, the columns they take as ill-formed bytes.
      if (IsMultiByteLead(source, b) && i + 4 > length && CutAtTheEnd(source, p + i + 1, p + length)) {
        for (; i < length; ++i) *o++ = ' ';
        break;
      }
      *o++ = PLACEHOLDER;
      ++i;
      continue;
    }
    if (source == terminal && source == ENC_UTF8) {
      uint32_t code = 0;
      DecodeUtf8(p + i, cells.bytes, &code);
      if (code < 0xA0) {
        *o++ = PLACEHOLDER;  // a C1 control never reaches the terminal
      } else {
        std::memcpy(o, p + i, cells.bytes);
        o += cells.bytes;
      }
    } else if (source == terminal) {
      std::memcpy(o, p + i, cells.bytes);
      o += cells.bytes;
    } else {
      const CharacterForm &form = FormOfCharacter(source, terminal, p + i, cells.bytes, cells.columns);
      std::memcpy(o, form.bytes, form.length);
      o += form.length;
    }
    i += cells.bytes;
  }
  *at = p + i;
  return static_cast<size_t>(o - out);
}

// Converts text in `source` for the terminal, whichever the two are.
static size_t ConvertFrom(Encoding source, const unsigned char **at, const unsigned char *end, char *out,
                          size_t room, bool placeholders) {
  if (source == ENC_SJIS && out_mode != MODE_EUC)
    return ConvertSome(at, end, out, room, placeholders, out_mode == MODE_PASS);
  return ConvertCharacters(source, OutTerminalEncoding(), at, end, out, room, placeholders);
}

std::string OutConvert(const char *sjis, size_t count, bool placeholders) {
  DecideMode();
  std::string shown;
  shown.reserve(count + count / 2);
  char chunk[4096];
  const unsigned char *at = reinterpret_cast<const unsigned char *>(sjis);
  const unsigned char *end = at + count;
  while (at < end) shown.append(chunk, ConvertFrom(ENC_SJIS, &at, end, chunk, sizeof chunk, placeholders));
  return shown;
}

size_t OutPairUtf8(unsigned char lead, unsigned char trail, char *out) { return PutPair(out, lead, trail); }

std::string OutConvertUtf8(const char *sjis, size_t count) {
  std::string shown;
  char chunk[4096];
  const unsigned char *at = reinterpret_cast<const unsigned char *>(sjis);
  const unsigned char *end = at + count;
  while (at < end) shown.append(chunk, ConvertSome(&at, end, chunk, sizeof chunk, true, false));
  return shown;
}

// ---- Writing ----

// Writes all bytes to the stream in use, over partial writes, signals and a
// descriptor that would block. A failure for good is told once on standard
// error, and later output is dropped, since nothing can show it.
static void WriteAll(const char *bytes, size_t count) {
  while (count > 0 && !out_broken) {
    ssize_t put = write(out_descriptor, bytes, count);
    if (put > 0) {
      bytes += put;
      count -= static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd wait_for{out_descriptor, POLLOUT, 0};
      if (poll(&wait_for, 1, -1) >= 0 || errno == EINTR) continue;
    }
    int error = put < 0 ? errno : EIO;
    out_broken = true;
    char notice[160];
    int length = std::snprintf(notice, sizeof notice, "kovex: %s: %s\n",
                               out_descriptor == STDOUT_FILENO ? "standard output" : "standard error",
                               HostErrorText(error));
    if (length > 0 && write(STDERR_FILENO, notice, static_cast<size_t>(length)) < 0) {
      // Nowhere left to tell it.
    }
    // A viewer nobody can see cannot go on (a closed pipe, a terminal that
    // went away): it ends with the mode given back, at once, as every
    // status-1 end does (there is no screen left to switch back or flush).
    TermModeGiveBack();
    _exit(1);
  }
}

void OutFlush() {
  if (out_used == 0) return;
  WriteAll(out_buffer, out_used);
  out_used = 0;
}

void OutToErrorStream(bool on) {
  int descriptor = on ? STDERR_FILENO : STDOUT_FILENO;
  if (descriptor == out_descriptor) return;
  // What was written before goes where it was meant to, and first.
  OutFlush();
  out_descriptor = descriptor;
}

static void ArmExitFlush() {
  if (exit_flush_armed) return;
  exit_flush_armed = true;
  std::atexit(OutFlush);
}

// Notes a look the bytes set: an SGR sequence ("ESC [ ... m") other than
// the reset, or the reset itself.
static void NoteLook(const char *bytes, size_t count) {
  if (count < 3 || bytes[0] != '\x1b' || bytes[1] != '[' || bytes[count - 1] != 'm') return;
  bool normal = count == 3 || (count == 4 && bytes[2] == '0');
  look_set = normal ? 0 : 1;
  if (!normal) look_ever_set = 1;
}

void OutSequenceBytes(const char *bytes, size_t count) {
  if (capture != nullptr) {
    capture->append(bytes, count);
    return;
  }
  ArmExitFlush();
  NoteLook(bytes, count);
  if (count > OUT_BUFFER_SIZE - out_used) {
    OutFlush();
    if (count >= OUT_BUFFER_SIZE) {
      WriteAll(bytes, count);
      return;
    }
  }
  std::memcpy(out_buffer + out_used, bytes, count);
  out_used += count;
}

void OutSequence(const char *bytes) {
  OutSequenceBytes(bytes, std::strlen(bytes));
  // The console the design was drawn for moved the cursor home when it erased
  // the screen; these terminals leave it where it was, so a shell or command
  // started on the cleared screen, or the prompt after the end, would begin
  // in the middle of it. The home is added here, where the sequences meet the
  // terminal, and not in the sequence the screen module composes. A capture
  // gets it too: it stands for what the terminal receives.
  if (std::strcmp(bytes, "\x1b[2J") == 0) OutSequenceBytes("\x1b[H", 3);
}

static void OutConverted(const char *sjis, size_t count, bool placeholders, Encoding source = ENC_SJIS) {
  if (capture != nullptr) {
    capture->append(sjis, count);
    return;
  }
  ArmExitFlush();
  DecideMode();
  const unsigned char *at = reinterpret_cast<const unsigned char *>(sjis);
  const unsigned char *end = at + count;
  while (at < end) {
    if (OUT_BUFFER_SIZE - out_used < UNIT_ROOM) OutFlush();
    out_used += ConvertFrom(source, &at, end, out_buffer + out_used, OUT_BUFFER_SIZE - out_used, placeholders);
  }
}

void OutAlternateScreen(bool on) {
  alternate_suspended = 0;
  if (on == (alternate_on != 0)) return;
  if (on) {
    OutSequence(ALTERNATE_ENTER);
    alternate_on = 1;
  } else {
    alternate_on = 0;
    OutSequence(ALTERNATE_LEAVE);
    look_set = 0;  // the switch back sets the normal look
  }
}

void OutNormalLook() {
  if (look_set) OutSequence(NORMAL_LOOK);
}

bool OutAlternateOn() { return alternate_on != 0; }

void OutNormalLookAtOnce() {
  if (!look_ever_set || alternate_on || capture != nullptr) return;  // the switch back resets the look too
  if (write(STDOUT_FILENO, NORMAL_LOOK, sizeof NORMAL_LOOK - 1) < 0) {
    // nothing to be done inside a signal handler
  }
}

void OutLeaveAlternateAtOnce() {
  if (!alternate_on || capture != nullptr) return;
  alternate_on = 0;
  alternate_suspended = 1;
  // What is buffered stays there: it is whole sequences, and goes out after
  // the switch back.
  if (write(STDOUT_FILENO, ALTERNATE_LEAVE, sizeof ALTERNATE_LEAVE - 1) < 0) {
    // nothing to be done inside a signal handler
  }
}

void OutReturnAlternateAtOnce() {
  if (!alternate_suspended) return;
  alternate_suspended = 0;
  alternate_on = 1;
  if (write(STDOUT_FILENO, ALTERNATE_ENTER, sizeof ALTERNATE_ENTER - 1) < 0) {
    // the same
  }
}

// The program's own messages belong to the normal screen, where they stay
// readable after the end; one written while the viewer's screen is up
// switches back first, and one written on the normal screen after the viewer
// drew there in colour comes in the normal look, as the prompt after it will.
static void LeaveAlternateForMessage() {
  if (alternate_on) OutAlternateScreen(false);
  else OutNormalLook();
}

void OutMessage(const char *sjis) {
  LeaveAlternateForMessage();
  OutConverted(sjis, std::strlen(sjis), false);
}

void OutText(const char *text, size_t count) { OutConverted(text, count, true, DocumentEncoding()); }

std::string OutConvertUtf8In(Encoding source, const char *text, size_t count) {
  if (source == ENC_SJIS) return OutConvertUtf8(text, count);
  std::string shown;
  char chunk[4096];
  const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = at + count;
  while (at < end) shown.append(chunk, ConvertCharacters(source, ENC_UTF8, &at, end, chunk, sizeof chunk, true));
  return shown;
}

std::string OutConvertText(const char *text, size_t count) {
  DecideMode();
  std::string shown;
  char chunk[4096];
  const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = at + count;
  while (at < end) shown.append(chunk, ConvertFrom(DocumentEncoding(), &at, end, chunk, sizeof chunk, true));
  return shown;
}

// A message of the program's own with one "%s" filled in; the argument goes
// out as the document's text or as a name the host gave.
static void OutFormatted(const char *format, const char *argument, bool from_host) {
  LeaveAlternateForMessage();
  const char *slot = std::strstr(format, "%s");
  if (slot == nullptr) {
    OutMessage(format);
    return;
  }
  OutConverted(format, static_cast<size_t>(slot - format), false);
  if (from_host) {
    OutHost(argument);
  } else {
    OutText(argument, std::strlen(argument));
  }
  OutMessage(slot + 2);
}

void OutFormat(const char *format, const char *argument) { OutFormatted(format, argument, false); }

void OutSetCapture(std::string *sink) { capture = sink; }

// Length of the well-formed UTF-8 sequence at `at` (at most `left` bytes)
// that is no control character, or 0.
static size_t Utf8CharacterAt(const unsigned char *at, size_t left) {
  uint32_t code;
  size_t length = DecodeUtf8(at, left, &code);
  return length > 1 && code >= 0xA0 ? length : 0;  // U+0080 to U+009F are controls
}

std::string OutHostForm(const char *text) {
  size_t count = std::strlen(text);
  DecideMode();
  // Under a Shift-JIS locale the host's names are Shift-JIS too.
  if (out_mode == MODE_PASS) return OutConvert(text, count, true);
  const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = at + count;
  std::string shown;
  shown.reserve(count);
  while (at < end) {
    unsigned char b = *at;
    size_t length = b >= 0x80 && host_utf8 ? Utf8CharacterAt(at, static_cast<size_t>(end - at)) : 0;
    if (b >= 0x20 && b < 0x7F) {
      shown += static_cast<char>(b);
      ++at;
    } else if (length > 0) {
      shown.append(reinterpret_cast<const char *>(at), length);
      at += length;
    } else if (b >= 0xA0 && !host_utf8) {
      shown += static_cast<char>(b);  // a character of a single-byte locale
      ++at;
    } else {
      shown += PLACEHOLDER;
      ++at;
    }
  }
  return shown;
}

void OutHost(const char *text) {
  LeaveAlternateForMessage();
  if (capture != nullptr) {
    capture->append(text);
    return;
  }
  std::string shown = OutHostForm(text);
  OutSequenceBytes(shown.data(), shown.size());
}

void OutFormatHost(const char *format, const char *argument) { OutFormatted(format, argument, true); }
