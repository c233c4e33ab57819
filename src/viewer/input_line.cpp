// The text is kept as whole Shift-JIS characters: every insert puts in one
// character, and the cursor moves from one character's start to the next, so
// Backspace and the cursor keys never split one.
#include "viewer/input_line.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "document/text_format.h"
#include "text/sjis.h"
#include "platform/terminal.h"
#include "platform/typed_text.h"
#include "viewer/keyboard.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/view_loop.h"
#include "viewer/window.h"

static const int16_t KEY_BACKSPACE = 0x08, KEY_TAB = 0x09, KEY_ENTER = 0x0D, KEY_ESC = 0x1B;
static const int16_t KEY_CTRL_U = 0x15, KEY_CTRL_P = 0x10, KEY_CTRL_N = 0x0E;
static const int16_t KEY_LEFT = 0x14B, KEY_RIGHT = 0x14D, KEY_UP = 0x148, KEY_DOWN = 0x150;
static const int16_t KEY_HOME = 0x147, KEY_END = 0x14F, KEY_DELETE = 0x153;

// Bytes of the character that begins at `at` of the text.
static size_t CharacterAt(const char *text, size_t at) { return CharacterBytes(text + at); }

// The start of the character that ends at `at` (at > 0).
static size_t CharacterBefore(const char *text, size_t at) {
  size_t start = 0;
  for (size_t i = 0; i < at; i += CharacterAt(text, i)) start = i;
  return start;
}

void StartInput(InputLine *line) {
  line->text[0] = '\0';
  line->length = 0;
  line->cursor = 0;
  line->typed_count = 0;
  line->recalled = -1;
  line->draft[0] = '\0';
}

void SetInputText(InputLine *line, const char *text) {
  size_t length = 0;
  for (size_t i = 0; text[i] != '\0';) {
    size_t step = CharacterAt(text, i);
    if (i + step > INPUT_SIZE - 1) break;
    i += step;
    length = i;
  }
  std::memmove(line->text, text, length);
  line->text[length] = '\0';
  line->length = length;
  line->cursor = length;
  line->typed_count = 0;
}

static void Insert(InputLine *line, const char *bytes, size_t count) {
  if (line->length + count > INPUT_SIZE - 1) return;  // full: the character is dropped
  std::memmove(line->text + line->cursor + count, line->text + line->cursor, line->length - line->cursor + 1);
  std::memcpy(line->text + line->cursor, bytes, count);
  line->length += count;
  line->cursor += count;
}

static void Delete(InputLine *line, size_t from, size_t to) {
  std::memmove(line->text + from, line->text + to, line->length - to + 1);
  line->length -= to - from;
  line->cursor = from;
}

static void Recall(InputLine *line, const InputHistory *history, int entry) {
  if (line->recalled == -1) std::memcpy(line->draft, line->text, line->length + 1);
  line->recalled = entry;
  SetInputText(line, entry == -1 ? line->draft : history->texts[entry]);
}

InputResult InputKey(InputLine *line, const InputHistory *history, int16_t key) {
  if (key == KEY_INPUT_END) return INPUT_CANCELLED;
  // A byte of a character being typed, or the first byte of one.
  if ((key >= 0x20 && key < 0x7F) || (key >= 0x80 && key <= 0xFF)) {
    line->typed[line->typed_count++] = static_cast<unsigned char>(key);
    char sjis[4];
    int made = TypedToDocument(line->typed, line->typed_count, sjis);
    if (made == TYPED_MORE && line->typed_count < sizeof line->typed) return INPUT_GOING;
    line->typed_count = 0;
    if (made < 0) return INPUT_REFUSED;
    Insert(line, sjis, static_cast<size_t>(made));
    return INPUT_GOING;
  }
  // Any other key ends a character left half typed.
  line->typed_count = 0;
  switch (key) {
    case KEY_ENTER: return INPUT_ACCEPTED;
    case KEY_ESC: return INPUT_CANCELLED;
    case KEY_TAB: return INPUT_TAB;
    case KEY_BACKSPACE:
      if (line->cursor > 0) Delete(line, CharacterBefore(line->text, line->cursor), line->cursor);
      break;
    case KEY_DELETE:
      if (line->cursor < line->length) Delete(line, line->cursor, line->cursor + CharacterAt(line->text, line->cursor));
      break;
    case KEY_CTRL_U: Delete(line, 0, line->length); break;
    case KEY_LEFT:
      if (line->cursor > 0) line->cursor = CharacterBefore(line->text, line->cursor);
      break;
    case KEY_RIGHT:
      if (line->cursor < line->length) line->cursor += CharacterAt(line->text, line->cursor);
      break;
    case KEY_HOME: line->cursor = 0; break;
    case KEY_END: line->cursor = line->length; break;
    case KEY_UP:
    case KEY_CTRL_P:
      if (history == nullptr || history->count == 0) break;
      Recall(line, history, line->recalled == -1 ? history->count - 1 : (line->recalled > 0 ? line->recalled - 1 : 0));
      break;
    case KEY_DOWN:
    case KEY_CTRL_N:
      if (history == nullptr || line->recalled == -1) break;
      Recall(line, history, line->recalled + 1 < history->count ? line->recalled + 1 : -1);
      break;
    default: break;  // other keys do nothing on the line
  }
  return INPUT_GOING;
}

void AddToHistory(InputHistory *history, const char *text) {
  if (text[0] == '\0') return;
  if (history->count > 0 && std::strcmp(history->texts[history->count - 1], text) == 0) return;
  if (history->count == HISTORY_LIMIT) {
    std::memmove(history->texts[0], history->texts[1], sizeof history->texts[0] * (HISTORY_LIMIT - 1));
    --history->count;
  }
  std::strncpy(history->texts[history->count], text, INPUT_SIZE - 1);
  history->texts[history->count][INPUT_SIZE - 1] = '\0';
  ++history->count;
}

// The prompt and as much of the text as the row holds, from a character's
// start chosen so that the cursor stays in view; the cursor left on it.
static void DrawInput(const InputLine *line, const char *prompt) {
  int16_t row = SystemLineRow();
  size_t columns = static_cast<size_t>(ScreenColumns());
  size_t prompt_length = strnlen(prompt, columns / 2);
  // One column stays free at the end, for the cursor after the last character.
  // Rooms and places in columns, which in Shift-JIS are the bytes.
  size_t prompt_columns = TextColumns(prompt, prompt_length);
  size_t room = columns - prompt_columns - 1;
  size_t start = 0;
  while (TextColumns(line->text + start, line->cursor - start) > room) start += CharacterAt(line->text, start);
  char shown[INPUT_SIZE + 160];
  std::memcpy(shown, prompt, prompt_length);
  size_t length = prompt_length;
  for (size_t i = start; i < line->length;) {
    size_t step = CharacterAt(line->text, i);
    if (TextColumns(line->text + start, i + step - start) > room) break;
    std::memcpy(shown + length, line->text + i, step);
    length += step;
    i += step;
  }
  shown[length] = '\0';
  DrawTextRow(row, shown, SystemLineColor());
  MoveCursor(row, static_cast<int16_t>(prompt_columns + TextColumns(line->text + start, line->cursor - start)));
}

InputResult RunInputLine(InputLine *line, const InputHistory *history, const char *prompt, bool tab_ends,
                         Topic *behind) {
  DrawInput(line, prompt);
  for (;;) {
    int16_t key = ReadLineKey();
    // The screen is lost, or laid out anew (a window being dragged): what
    // was typed is not, so the screen is drawn again under the line.
    if (key == KEY_REDRAW || key == KEY_RESIZE) {
      if (key == KEY_RESIZE) TermTakeWindowSize();
      DrawTopicAnew(behind);
      if (ScreenTooSmall()) return INPUT_CANCELLED;
      DrawInput(line, prompt);
      continue;
    }
    InputResult result = InputKey(line, history, key);
    if (result == INPUT_REFUSED) {
      char message[128];
      std::snprintf(message, sizeof message, MSG_CANNOT_TYPE, EncodingTitle(DocumentEncoding()));
      DrawTextRow(SystemLineRow(), InDocumentEncoding(message), SystemLineColor());
      continue;
    }
    if (result == INPUT_TAB && !tab_ends) result = INPUT_GOING;
    if (result != INPUT_GOING) return result;
    DrawInput(line, prompt);
  }
}
