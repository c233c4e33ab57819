// Held messages as one flag: what was written is already on the normal
// screen, so holding it only means that the next screen asks for a key first,
// in raw mode, and takes no stop, continue or resize for that key.
#include "viewer/held_messages.h"

#include "base/messages.h"
#include "platform/output.h"
#include "platform/terminal.h"
#include "viewer/keyboard.h"

static bool held = false;

void HoldMessages() { held = true; }

bool MessagesHeld() { return held; }

void WaitForHeldMessages() {
  if (!held) return;
  held = false;
  OutMessage(MSG_PRESS_A_KEY);
  TermRaw();
  // A stop and continue, or a new window size, is no key: the viewer takes
  // the size when it draws.
  int16_t key;
  do key = ReadKey();
  while (key == KEY_REDRAW || key == KEY_RESIZE);
}
