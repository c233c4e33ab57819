// Every test program takes the block scanner's form that the environment
// asks for (KOVEX_SCAN_FORM=plain in the test command's run of the plain
// form), as the program does at its start: the tests link no driver.
#include <cstdlib>

#include "text/block_scan.h"

namespace {

const bool asked = [] {
  AskScanForm(std::getenv("KOVEX_SCAN_FORM"));
  return true;
}();

}  // namespace
