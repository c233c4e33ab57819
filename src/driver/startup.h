// Start-up, command line and shut-down.
#pragma once

#include "base/pool.h"

// Runs the whole program; returns the exit status of a normal end (the
// status-1 ends leave through ExitProgram).
int RunProgram(int argc, char **argv);

// The settings path buffer: the program's directory within the design's
// limit and "kovex.ini".
constexpr unsigned SETTINGS_PATH_SIZE = 512;

// What the command line asks for. The names point into the arguments
// themselves, so no value is ever cut.
struct CommandLine {
  const char *index_name;     // "-I" value; empty when none was given
  const char *document_name;  // the last argument not beginning with "-"
  const char *first_topic;    // "-T" value; "main" when none was given
  bool write_index;           // "-M" was given
  bool topic_given;           // "-T" was given: it wins over the last position
};

// Writes the banner line.
void PrintBanner();
// Writes the usage text.
void PrintUsage();
// Writes the message for an argument that is no known option.
void ReportBadOption(const char *argument);
// Sets the defaults, then takes the arguments after argument 0 in order,
// reporting each unknown option; every argument after a "--" is a document
// name. 1 when "-H" or "-?" asked for the usage
// text (already written; later arguments are not looked at), else 0.
int ParseCommandLine(int argc, char **argv, CommandLine *line);
// The settings search of start-up: "kovex.ini" in the current directory
// when it is the user's own (another user's, or one others may write, is
// passed over with a notice for the first screen), and only when it is not
// there, the one in the program's directory
// (path_buffer, SETTINGS_PATH_SIZE bytes, receives that path; a directory too
// long for it is taken into a larger buffer from the pool), and only when
// that is not there either, "kovex/kovex.ini" in the user's configuration
// directory. Returns the result of the load that decided (1 read, 0 not
// there, -1 unreadable).
int LoadStartupSettings(const char *argument0, char *path_buffer, ScratchPool *pool);
