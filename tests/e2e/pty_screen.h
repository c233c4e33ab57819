// A program run in a pseudo-terminal, with its output played into a terminal
// emulator, so that tests can send keys and read back what a person would
// see: the text of the cells as UTF-8, reverse video, and the exit status.
// The test keeps the terminal's own end open, so the terminal's mode can be
// read after the program has ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

struct PtyScreen {
  pid_t pid = -1;               // the child, -1 once it has been reaped
  int master = -1;              // our end of the pseudo-terminal
  int slave = -1;               // the terminal's end, kept open by the test
  VTerm *terminal = nullptr;    // the emulator the output is played into
  VTermScreen *screen = nullptr;
  int rows = 24, columns = 80;  // terminal size
  int status = -1;              // exit status, 128 + n for a signal; -1 while running
  bool stopped = false;         // the child is stopped (SIGTSTP, SIGSTOP)
  bool alternate = false;       // the terminal shows its alternate screen
  int mouse = 0;                // the mouse reports the terminal sends: 0 none, 1 clicks,
                                // 2 drags too, 3 every move
  std::string output;           // every byte the child wrote, as written
  std::string unplayed;         // the start of a character a read cut, for the next read
  long switches_at_send = -1;   // the child's voluntary context switches before the last
                                // PtySend: it has woken for the keys once the count moved
  struct termios initial_mode {};  // the terminal's mode before the child ran
};

struct PtySpawn {
  std::vector<std::string> args;         // args[0] is the program's path
  std::vector<std::string> environment;  // "NAME=value" entries added to a small clean set,
                                         // each replacing a default of its name
  std::string directory;                 // working directory of the child; empty: unchanged
  int rows = 24, columns = 80;
  std::string standard_input;            // not empty: a file to read standard input from
};

// Starts the program; false when the terminal or the process could not be made.
bool PtyStart(PtyScreen *pty, const PtySpawn &spawn);
// Writes the bytes as typed keys.
void PtySend(PtyScreen *pty, const std::string &keys);
// Reads what the child writes for up to timeout_ms and plays it; true when
// anything came. Notices the child's end and stops.
bool PtyPump(PtyScreen *pty, int timeout_ms);
// Until some row holds the UTF-8 text (true) or the time is up (false).
bool PtyWaitText(PtyScreen *pty, const std::string &text, int timeout_ms = 5000);
// Until the row's text (as PtyRowText gives it) is exactly the UTF-8 text.
bool PtyWaitRow(PtyScreen *pty, int row, const std::string &text, int timeout_ms = 5000);
// Until nothing has come for quiet_ms (true), or timeout_ms passed (false).
bool PtyWaitQuiet(PtyScreen *pty, int quiet_ms = 150, int timeout_ms = 5000);
// Until the child, having woken since the last PtySend, waits for input
// again and everything it wrote has been played (true): the screen is then
// all that the keys drew, without a fixed wait. Where that cannot be seen
// (no /proc, or the child is a shell waiting for its own child) nothing
// having come for quiet_ms counts as well, unless the child is seen at work
// (the rest of a scan after the first screen). False when timeout_ms passed.
bool PtyWaitIdle(PtyScreen *pty, int quiet_ms = 150, int timeout_ms = 5000);
// Until the child ends; its status (128 + n for signal n), or -1 on timeout.
int PtyWaitExit(PtyScreen *pty, int timeout_ms = 5000);
// Until the child is stopped; true when it is.
bool PtyWaitStopped(PtyScreen *pty, int timeout_ms = 5000);
// Sends a signal to the child.
void PtySignal(PtyScreen *pty, int signo);
// Gives the terminal a new size, as a window being dragged does: the
// emulator takes it and the kernel sends SIGWINCH to the child.
void PtyResize(PtyScreen *pty, int rows, int columns);
// Plays bytes into the emulator as if the terminal had shown them (what was
// on the screen before the program, or garbage from elsewhere); the child
// sees nothing of them.
void PtyPlay(PtyScreen *pty, const std::string &bytes);

// The row's text as UTF-8, trailing blanks dropped. A double-width character
// takes two columns on the screen and appears once.
std::string PtyRowText(const PtyScreen *pty, int row);
// The text of one cell ("" for the second column of a double-width character).
std::string PtyCellText(const PtyScreen *pty, int row, int column);
int PtyCellWidth(const PtyScreen *pty, int row, int column);
bool PtyCellReverse(const PtyScreen *pty, int row, int column);
bool PtyCellUnderline(const PtyScreen *pty, int row, int column);
bool PtyCellBold(const PtyScreen *pty, int row, int column);
// The cell's colours as palette indexes (0 to 15), -1 for the default.
void PtyCellColors(const PtyScreen *pty, int row, int column, int *foreground, int *background);
// Where the emulated terminal's cursor stands now.
void PtyCursor(const PtyScreen *pty, int *row, int *column);
// Every row, joined by line feeds (for failure messages).
std::string PtyDump(const PtyScreen *pty);
// Forgets what the emulator shows (blank screen), to see what is drawn anew.
void PtyClearScreen(PtyScreen *pty);
// The terminal's mode as the program left it.
bool PtyMode(const PtyScreen *pty, struct termios *mode);
// The mode the terminal had before the child started: what it must find
// again when the child has ended, however soon the child changed it.
bool PtyInitialMode(const PtyScreen *pty, struct termios *mode);
// The flags that make a mode: input, output, local and control.
bool PtySameMode(const struct termios &a, const struct termios &b);

// Kills the child if it still runs and releases everything.
void PtyStop(PtyScreen *pty);
