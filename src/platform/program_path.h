// Where the running program lives: the path it was started by when that
// names a directory, else the host's own record of the executable. The
// second settings search looks in that directory.
#pragma once

#include <cstddef>

#include "platform/files.h"

// argument0 itself when it holds a "/" (or when the host keeps no record of
// the executable); otherwise the executable's path as the host records it
// (/proc/self/exe), held in static storage until the next call.
const char *ProgramPath(const char *argument0);

// The path of `name` (such as "kovex/kovex.ini") in the user's configuration
// directory: $XDG_CONFIG_HOME when it holds an absolute path, else
// $HOME/.config. False when neither gives a directory or the path would not
// fit in `size` bytes; the destination is then left unfinished.
bool UserConfigPath(char *destination, size_t size, const char *name);

// The same in the user's state directory, for what the program keeps between
// runs: $XDG_STATE_HOME when it holds an absolute path, else
// $HOME/.local/state.
bool UserStatePath(char *destination, size_t size, const char *name);
