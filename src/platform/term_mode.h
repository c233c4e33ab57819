// The terminal's mode: the one saved before raw mode was first taken, and
// raw mode itself. It stands below the output layer, so that every way out
// of the program, the output layer's own end on a terminal that cannot be
// written included, can give the mode back without a loop between them.
#pragma once

// Saves standard input's mode the first time; true once one is saved.
bool TermModeSave();
// Raw mode made from the saved mode (no echo, no canonical input, no signal
// keys, no flow control, no CR to NL mapping).
void TermModeSetRaw();
bool TermModeIsRaw();
// The saved mode back when raw mode is on. Async-signal-safe: one tcsetattr.
void TermModeGiveBack();
// The saved mode back whatever mode the terminal is in now: after a child
// program that had the terminal and may have left its own. The same.
void TermModeForceBack();
