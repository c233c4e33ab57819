// The long options: --help and --version answer and end with status 0;
// --check and --html hand the document to the author tools.
#include "driver/long_options.h"

#include <cstring>

#include "authoring/document_check.h"
#include "authoring/html_export.h"
#include "base/messages.h"
#include "platform/output.h"

#ifndef KOVEX_VERSION
#define KOVEX_VERSION "0"
#endif


bool IsLongOption(const char *argument) {
  for (const char *name : {"--help", "--version", "--check", "--html"})
    if (std::strcmp(argument, name) == 0) return true;
  return false;
}

// What a long option given the wrong arguments prints; the status is that of
// a document that cannot be read.
static int ReportLongUsage(const char *usage) {
  OutMessage("usage: kovex ");
  OutMessage(usage);
  OutMessage("\n");
  OutFlush();
  return 2;
}

int RunLongOption(int argc, char **argv) {
  const char *option = argv[1];
  int status = 0;
  if (std::strcmp(option, "--check") == 0) {
    if (argc != 3) return ReportLongUsage("--check DOCUMENT");
    status = CheckDocument(argv[2]);
  } else if (std::strcmp(option, "--html") == 0) {
    bool force = argc == 5 && std::strcmp(argv[4], "--force") == 0;
    if (argc != 4 && !force) return ReportLongUsage("--html OUTDIR DOCUMENT [--force]");
    status = ExportHtml(argv[2], argv[3], force);
  } else if (std::strcmp(option, "--help") == 0) {
    // The texts themselves, not start-up's printers: start-up calls this
    // module, and this module stays below it.
    OutMessage(MSG_USAGE);
    OutMessage(MSG_LONG_OPTIONS);
  } else if (std::strcmp(option, "--version") == 0) {
    OutMessage("kovex " KOVEX_VERSION "\n");
    OutMessage(MSG_BANNER);
  }
  OutFlush();
  return status;
}
