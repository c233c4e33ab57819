// File names derived from other names, and the program's own directory.
#pragma once

#include <cstddef>

// Fills an empty target (of target_size bytes) from the source cut at the
// last "." of its own name (after the last "/", "\" or ":"; a dot that begins
// that name does not count), followed by the extension. A target that is not empty is left as it is. Cut to fit.
void DeriveFileName(char *target, size_t target_size, const char *extension, const char *source);
// The directory part of the program path, separator kept ("/", "\" or ":");
// empty when it has none. 0 done, 1 when the path is longer than the limit.
int ProgramDirectory(char *destination, size_t limit, const char *program_path);
