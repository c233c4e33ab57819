// Shared pieces of the fuzz targets: inputs that the code under test reads as
// files are written to one scratch file per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the bytes to this process's scratch file and returns its path.
const char *WriteScratchFile(const uint8_t *data, size_t size, const char *suffix = "");
