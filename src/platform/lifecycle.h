// How the program ends: the one way out, and the hold on the signals that
// would end it from outside.
#pragma once

// The one way out of the program. Flushes the output layer, gives the
// terminal its mode, its normal screen and its normal look back (what is on
// that screen is left as it is) and ends the process with the status.
// Guarded against re-entry.
[[noreturn]] void ExitProgram(int status);

// Holds back the terminating signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) while
// the document is being rewritten, so that a signal from outside cannot end
// the program between the first and the last copy; a signal that came in the
// meantime takes effect when they are let through again.
void HoldTerminatingSignals();
void ReleaseTerminatingSignals();

// The block scanner's form the environment asks for (KOVEX_SCAN_FORM), or
// null: a test run forces the plain form through it.
const char *ScanFormFromEnvironment();
