// The one way out of the program. Flushes the output layer, gives the
// terminal its mode, its normal screen and its normal look back (what is on
// that screen is left as it is) and ends the process with the status. Guarded against
// re-entry.
#pragma once

[[noreturn]] void ExitProgram(int status);
