// Start-up, command line and shut-down.
#pragma once

#include "base/pool.h"

// Runs the whole program; returns the exit status of a normal end (the
// status-1 ends leave through ExitProgram).
int RunProgram(int argc, char **argv);

// Each name buffer of start-up holds 511 bytes of text and its terminator;
// a longer argument value is cut to fit.
constexpr unsigned START_NAME_SIZE = 512;

// What the command line asks for. The three names point at buffers of
// START_NAME_SIZE bytes owned by the caller.
struct CommandLine {
  char *index_name;     // "-I" value; empty when none was given
  char *document_name;  // the last argument not beginning with "-"
  char *first_topic;    // "-T" value; "main" when none was given
  bool write_index;     // "-M" was given
};

// Writes the banner line.
void PrintBanner();
// Writes the usage text.
void PrintUsage();
// Writes the message for an argument that is no known option.
void ReportBadOption(const char *argument);
// Sets the defaults, then takes the arguments after argument 0 in order,
// reporting each unknown option. 1 when "-H" or "-?" asked for the usage
// text (already written; later arguments are not looked at), else 0.
int ParseCommandLine(int argc, char **argv, CommandLine *line);
// The settings search of start-up: "kovex.ini" in the current directory,
// and only when it is not there, the one in the program's directory
// (path_buffer, START_NAME_SIZE bytes, receives that path; a directory too
// long for it is taken into a larger buffer from the pool), and only when
// that is not there either, "kovex/kovex.ini" in the user's configuration
// directory. Returns the result of the load that decided (1 read, 0 not
// there, -1 unreadable).
int LoadStartupSettings(const char *argument0, char *path_buffer, ScratchPool *pool);
