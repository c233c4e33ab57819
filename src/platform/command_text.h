// A command line of the program's own text (Shift-JIS: a document's command,
// the "Editor" setting) in the form the command processor gets. The screen
// shows such a line converted for the terminal, and the shell must parse the
// very text the user saw: under a UTF-8 locale the line goes as UTF-8, in
// which no byte of a character outside ASCII is an ASCII byte; under a
// Shift-JIS locale the bytes go as they are, and a character whose second
// byte the shell reads as one of its own ("\", "`", "|") would make the shell
// run another command than the one shown, so the line is refused.
#pragma once

#include <cstddef>
#include <cstdint>

enum CommandCheck : uint8_t {
  COMMAND_READY,        // the line for the shell is in `text`
  COMMAND_NO_FORM,      // a character has no form in the terminal's encoding
  COMMAND_SHELL_TRAIL,  // passed unchanged, a character's second byte is shell syntax
  COMMAND_NO_MEMORY,
};

struct HostCommand {
  char *text;             // zero-terminated, on the platform heap; null unless ready
  size_t refused_at;      // the refused character: its bytes in the given line
  size_t refused_length;  // 1 or 2
};

// The line (`count` bytes of Shift-JIS) for "/bin/sh -c", the encoding chosen
// as the output layer chooses it for the screen.
CommandCheck CommandForHost(const char *sjis, size_t count, HostCommand *command);
void FreeHostCommand(HostCommand *command);

// True for a second byte of a double-byte character that the command
// processor, reading bytes one by one, takes for its own syntax.
bool ShellSyntaxTrail(unsigned char trail);
