// The console: raw mode on and off, and single bytes from the keyboard.
// Raw mode is no echo, no canonical input, no signal keys, no flow control
// and no CR to NL mapping, so every key reaches the viewer as bytes; output
// processing stays on, as the DOS console moved to the next line on a line
// feed. When standard input is not a terminal the mode is never touched and
// keys are read from it as bytes.
#pragma once

#include <cstdint>

// Enters raw mode (idempotent); installs the signal handlers the first time,
// among them those of a fault (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL),
// which give the mode and the screen back and then take the action that was
// in place before.
void TermRaw();
// SIGPIPE and SIGXFSZ ignored, from the start of the program: writes fail
// with an error instead. Child programs get the default actions back.
void TermIgnoreWriteSignals();
// Restores the mode saved by the first TermRaw (idempotent, async-signal-safe).
// The mouse reports go off with it, at once.
void TermRestore();
// The terminal's mouse reports (buttons and the wheel, in the SGR form),
// asked for or not. They are on only while raw mode is: off whenever the
// mode is given back (a child program, a stop, every way out, a signal
// that ends the program), on again with raw mode, so that no other program
// and no shell finds the terminal sending them. Off until asked for.
void TermMouseReports(bool on);
bool TermMouseWanted();
// True when standard input is a terminal.
bool TermIsTerminal();
// The terminal's type as the environment names it (TERM); "" when unset.
const char *TermTypeName();
// False when TERM is unset, empty or "dumb": a terminal that draws no
// escape sequences, on which the viewer's screen would be garbage.
bool TermDrawsSequences();
enum {
  TERM_END = -1,      // standard input ended, or a read error
  TERM_TIMEOUT = -2,  // timeout_ms passed without a byte
  TERM_REDRAW = -3,   // the program was stopped and continued: draw anew
  TERM_RESIZE = -4,   // the window changed size: read it again and draw anew
};
// The size of the terminal the viewer draws on (standard output); false when
// it is no terminal or does not know its size.
bool TermWindowSize(int *rows, int *columns);
// True once after the window changed size (SIGWINCH), also when the change
// came while a child program had the terminal; clears the flag.
bool TermTakeResize();
// Waits for one byte (0 to 255) from standard input, or gives one of the
// values above. timeout_ms < 0 waits without limit. Flushes the output layer
// before it waits. Bytes are read in batches and handed out one by one, so a
// burst of keys costs one system call.
int TermReadByte(int timeout_ms);
// True when bytes already read wait to be handed out (no waiting needed).
bool TermPending();
// True when TermReadByte would not wait: bytes read or ready to read, the
// end of the input, a stop and continue or a change of size to report.
// Reads nothing.
bool TermInputWaiting();

// A child program that has the terminal. It runs in a process group of its
// own, made the terminal's foreground, when the viewer holds the foreground
// of a terminal on its standard input, output or error: the keyboard's
// signals then reach the child alone, and a terminating signal that reaches
// the viewer (SIGTERM, SIGHUP) is passed on to the child's whole group as
// SIGHUP, as a terminal that hangs up would. The viewer then waits for the
// child a bounded time, takes the terminal back with its mode of before
// the viewer, and ends with the signal's status. Without a terminal the
// child stays in the viewer's group and the hangup goes to it alone.
//
// The terminal handle to give the child, or -1 when the viewer holds no
// terminal's foreground.
int TermForegroundHandle();
// In the child, between fork and exec (async-signal-safe): its own group,
// given the terminal.
void TermChildTakesTerminal(int terminal);
// In the viewer after the fork: the same from its side (whichever comes
// first does it), and the child registered for the signals.
void TermChildRuns(int child, int terminal);
// The child stopped (Ctrl+Z): the terminal back to the viewer, which stops
// too when a shell above it can continue it; then the terminal to the child
// again, and the child continued.
void TermChildStopped();
// The child ended: the terminal back to the viewer's group.
void TermChildEnded();

// The screen's size: the one place that holds it. Every row and column the
// viewer lays out is asked of these. TERM_DEFAULT_ROWS x TERM_DEFAULT_COLUMNS
// until TermSetSize gives another.
constexpr int16_t TERM_DEFAULT_ROWS = 24;
constexpr int16_t TERM_DEFAULT_COLUMNS = 80;
int16_t TermRows();
int16_t TermColumns();
// Sizes below one row or one column are taken as one.
void TermSetSize(int16_t rows, int16_t columns);
// Takes the size of the terminal as it is now: its window size, else LINES
// and COLUMNS from the environment, else the default size; each at most
// TERM_SIZE_LIMIT, which keeps every row and column sum within 16 bits.
constexpr int TERM_SIZE_LIMIT = 4096;
void TermTakeWindowSize();
