// Work on threads over a view of a file (StreamViewAt), with the bus fault
// of bytes that are gone caught: another program may cut the file short
// while it is viewed, and the host then faults the reading thread, which
// must end that part as a failed read, not end the program.
#pragma once

#include "platform/text_stream.h"

// RunWorkers(work, parts, count, threads) with a fault inside `view` ending
// the part that met it: faulted[i] is set for such a part, the others are
// left as they are. The work must hold no lock and no memory of its own
// while it reads the view, for a fault leaves it where it stands. The
// program's own action for the fault signal is set aside for the run and
// back when it returns; a fault outside the view goes to that action.
// False, with nothing run, when there was no memory for the run.
bool RunGuardedOverView(const StreamView &view, void (*work)(void *part), void *const *parts, int count, int threads,
                        bool *faulted);
