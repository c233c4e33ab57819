#include "platform/lifecycle.h"

#include <cstdlib>

#include "platform/output.h"
#include "platform/terminal.h"

void ExitProgram(int status) {
  static bool leaving = false;
  if (!leaving) {
    leaving = true;
    OutFlush();
    TermRestore();
  }
  std::exit(status);
}
