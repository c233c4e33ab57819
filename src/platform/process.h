// Child programs: a command line through the command processor, and the
// interactive shell. The terminal is handed over in its normal mode while the
// child runs, to the child's own process group where the viewer holds the
// terminal's foreground (see terminal.h for what a terminating signal does
// then), and taken back in raw mode afterwards; the parent ignores the
// keyboard's interrupt and quit signals meanwhile, as system() does.
#pragma once

// No child could be started: the fork failed, or the program could not be
// executed.
constexpr int RUN_NOT_STARTED = -1;

// Runs the line through "/bin/sh -c" and waits for it to end. The result is
// the exit status (0 to 255), 128 + n when signal n ended the child, or
// RUN_NOT_STARTED. Output is flushed first.
int RunCommand(const char *command_line);
// True for a result of RunCommand that says the command itself never ran:
// no child, or the command processor's 126 (cannot execute) or 127 (not found).
bool CommandNotStarted(int status);
// Runs the shell interactively and waits for it; the same results, with
// RUN_NOT_STARTED also when the shell cannot be executed.
int RunShell();
// The interactive shell: $SHELL, or /bin/sh when that is unset or empty. A
// name without a "/" is looked up in PATH when it is started.
const char *ShellProgram();
// The value of an environment variable, or null when it is unset or empty.
const char *EnvironmentValue(const char *name);
// True when a program of that name (no "/" in it) is an executable file in
// one of the PATH's directories, as the command processor would find it;
// with PATH unset, the host's default search path is used.
bool ProgramOnPath(const char *name);
