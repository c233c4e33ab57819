// Child programs: a command line through the command processor, and the
// interactive shell. The terminal is handed over in its normal mode while the
// child runs and taken back in raw mode afterwards; the parent ignores the
// keyboard's interrupt and quit signals meanwhile, as system() does.
#pragma once

// Runs the line through "/bin/sh -c" and waits for it to end. The result is
// the exit status (0 to 255), 128 + n when signal n ended the child, or -1
// when no child could be started. Output is flushed first.
int RunCommand(const char *command_line);
// Runs $SHELL (or /bin/sh when that is unset or empty) interactively and
// waits for it; the same results.
int RunShell();
// The value of an environment variable, or null when it is unset or empty.
const char *EnvironmentValue(const char *name);
