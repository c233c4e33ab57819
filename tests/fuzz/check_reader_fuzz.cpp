// An arbitrary file read by the check's reader, with the widest steps the
// host has and with the narrow ones: every piece, every line it passes over
// and every link it stores are those of the reading piece by piece with the
// store's own per-line rules (tests/support/reference_check_reading.h).
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "support/reference_check_reading.h"
#include "text/block_scan.h"
#include "text/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = WriteScratchFile(data, size);
  if (path == nullptr) return 0;
  // The first byte, when there is one, tells how often a piece is asked for
  // without a parse, as a line outside a topic is.
  size_t unparsed_every = size > 0 ? data[0] % 8 : 0;
  for (ScanForm form : {SCAN_WIDE, SCAN_SSE2, SCAN_PLAIN}) {
    UseScanForm(form);
    CheckReadingTally tally;
    if (!CompareCheckReading(path, unparsed_every, &tally).empty()) std::abort();
  }
  UseScanForm(ChosenScanForm());
  return 0;
}
