// The terminal's mode on termios. Its flags are sig_atomic_t, so that a
// signal handler may give the mode back at any moment; the mode is saved
// once, before the first raw mode, and never again, so that a second raw
// mode cannot save a raw one.
#include "platform/term_mode.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

static struct termios saved_mode;             // the mode before the first raw mode
static volatile sig_atomic_t have_saved = 0;  // saved_mode holds a mode
static volatile sig_atomic_t raw_on = 0;      // the terminal is in raw mode now

bool TermModeSave() {
  if (!have_saved) {
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return false;
    have_saved = 1;
  }
  return true;
}

void TermModeSetRaw() {
  struct termios raw = saved_mode;
  raw.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK);  // keys as bytes
  raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);  // no echo, no line editing, no signal keys
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;  // block for one byte; timeouts use poll
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) raw_on = 1;
}

bool TermModeIsRaw() { return raw_on != 0; }

void TermModeGiveBack() {
  if (have_saved && raw_on) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_mode);
    raw_on = 0;
  }
}

void TermModeForceBack() {
  if (have_saved) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_mode);
    raw_on = 0;
  }
}
