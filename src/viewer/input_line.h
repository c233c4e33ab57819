// The input line: a text typed on the system line after a prompt, for the
// search and the go-to. The editing is plain state fed one key at a time
// (InputKey), so it runs on a table of keys in the tests as it runs on the
// keyboard; RunInputLine reads the keys and draws the line.
//
// Printable characters are inserted at the cursor, typed in the terminal's
// encoding and kept in the document's; Backspace deletes the whole character
// before the cursor; Ctrl+U clears; Left and Right move by characters, Home
// and End to the ends; Up and Down, and Ctrl+P and Ctrl+N, walk the texts
// entered before; Enter accepts, Esc cancels, Tab asks for a completion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/topic_records.h"

constexpr size_t INPUT_SIZE = 256;   // bytes of a text, its zero included
constexpr int HISTORY_LIMIT = 20;   // texts a history keeps, the oldest dropped first

struct InputHistory {
  char texts[HISTORY_LIMIT][INPUT_SIZE];  // oldest first
  int count;                              // texts held
};

struct InputLine {
  char text[INPUT_SIZE];      // the text, in the document's encoding, zero-terminated
  size_t length;              // its bytes
  size_t cursor;              // byte offset of the cursor, on a character's start
  unsigned char typed[4];     // bytes of a character being typed
  size_t typed_count;         // bytes in typed
  int recalled;               // the history entry on view, or -1 for the text being made
  char draft[INPUT_SIZE];     // the text being made, kept while the history is on view
};

enum InputResult {
  INPUT_GOING,     // the key was taken; the line goes on
  INPUT_ACCEPTED,  // Enter
  INPUT_CANCELLED, // Esc, or the end of the input
  INPUT_TAB,       // Tab: the caller may complete the text
  INPUT_REFUSED,   // a typed character that has no form in the document's encoding; nothing changed
};

void StartInput(InputLine *line);
// Replaces the text (cut to fit on a character's edge), the cursor at its end.
void SetInputText(InputLine *line, const char *text);
// One key code (as ReadKey gives them) applied to the line. The history may
// be null.
InputResult InputKey(InputLine *line, const InputHistory *history, int16_t key);
// Adds a text as the newest entry, unless it is empty or the same as the newest.
void AddToHistory(InputHistory *history, const char *text);

// Reads keys on the system line after the prompt (Shift-JIS) until Enter,
// Esc, the end of the input, or (when tab_ends) Tab; draws the line after
// every key, scrolled sideways to keep the cursor in view, and shows the
// refusal message on a refused character until the next key. When the
// screen is lost or takes a new size, the topic behind the line is drawn
// anew and the typing goes on where it was; on a screen below the smallest
// size the line is given up (cancelled), as nothing could show it.
InputResult RunInputLine(InputLine *line, const InputHistory *history, const char *prompt, bool tab_ends,
                         Topic *behind);
