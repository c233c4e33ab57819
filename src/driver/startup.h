// Start-up, command line and shut-down.
#pragma once

// Runs the whole program; returns the exit status of a normal end (the
// status-1 ends leave through ExitProgram).
int RunProgram(int argc, char **argv);
