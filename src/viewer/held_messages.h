// Messages a person must read before the viewer draws over them. A message
// written outside the screen that reports a failure, or asks the user to act
// (an edit that keeps the work file or refuses the splice, a shell, editor
// or command that cannot be started), is held: the next screen of the viewer
// waits for a key first, with a one-line prompt. Messages that report
// success are not held, nor is a command's own output.
#pragma once

// Marks the messages written so far as ones to be read.
void HoldMessages();
bool MessagesHeld();
// When messages are held: writes the prompt on a line of its own and waits
// for one key, which is consumed and does nothing else (from a pipe, the
// next byte; the end of the input also ends the wait, and the view then
// ends as usual). Nothing happens when nothing is held.
void WaitForHeldMessages();
