// The long options, as GNU programs take them. --help and --version answer
// from any place before a "--" argument (`kovex doc.txt --help`); the ones
// that take operands (--check, --html, --text) are a run of their own
// instead of the viewer, and only as the first argument, every later
// argument being theirs. Short options keep their own parsing (startup.h).
#pragma once

// The argument that ends the options: every later one is a document name.
constexpr const char END_OF_OPTIONS[] = "--";

// True when the argument is written as a long option: "--" and a name.
bool IsLongOption(const char *argument);
// The argument that decides the run before the viewer takes the arguments:
// 1 when the first argument is an option that takes operands; otherwise the
// first long option before a "--" argument, unless a "-H" or "-?" comes
// before it (which ends the parsing at once, as it always did). 0 when no
// long option decides.
int DecidingLongOption(int argc, char **argv);
// Runs the long option argv[at] (as DecidingLongOption gave it); the status:
// 0 for an answer, the tool's own status, 2 for an option that is unknown,
// out of place or given the wrong operands (each told on standard error).
int RunLongOption(int argc, char **argv, int at);
