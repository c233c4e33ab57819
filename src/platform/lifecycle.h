// The one way out of the program. Flushes the output layer, gives the
// terminal its mode and its normal screen back (what is on that screen is
// left as it is) and ends the process with the status. Guarded against
// re-entry.
#pragma once

[[noreturn]] void ExitProgram(int status);
