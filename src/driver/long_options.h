// The long options. Each one is a run of its own instead of the viewer, and
// only as the first argument: every later argument is the option's own.
#pragma once

// "--help", "--version", "--check" or "--html", compared as written.
bool IsLongOption(const char *argument);
// Runs the long option in argv[1] with the arguments after it; the status.
int RunLongOption(int argc, char **argv);
