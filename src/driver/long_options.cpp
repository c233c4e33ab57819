// The long options: --help and --version answer and end with status 0;
// --check and --html hand the document to the author tools, --text writes a
// topic for a pipe. A long option no one knows ends the run before anything
// is opened, with status 2, the GNU convention for a wrong command line.
#include "driver/long_options.h"

#include <cstring>

#include "authoring/document_check.h"
#include "authoring/document_convert.h"
#include "authoring/html_export.h"
#include "base/messages.h"
#include "driver/run_end.h"
#include "driver/encoding_choice.h"
#include "driver/topic_text.h"
#include "platform/output.h"
#include "text/sjis.h"

#ifndef KOVEX_VERSION
#define KOVEX_VERSION "0"
#endif

static const int STATUS_WRONG_COMMAND_LINE = 2;

template <size_t N>
static bool Names(const char *const (&names)[N], const char *argument) {
  for (const char *name : names)
    if (std::strcmp(argument, name) == 0) return true;
  return false;
}

// The options whose operands follow them: only as the first argument.
static const char *const RUNS[] = {"--check", "--html", "--text", "--convert"};

static const char CONVERT_PREFIX[] = "--convert=";

static bool StartsWith(const char *argument, const char *prefix) {
  return std::strncmp(argument, prefix, std::strlen(prefix)) == 0;
}

// The option's name without its "=VALUE": the run it decides.
static bool IsRun(const char *argument) {
  return Names(RUNS, argument) || StartsWith(argument, CONVERT_PREFIX);
}


bool IsLongOption(const char *argument) {
  return argument[0] == '-' && argument[1] == '-' && argument[2] != '\0';
}

// "-H" or "-?" in any case and with anything after it: the short option
// that ends the parsing at once.
static bool IsShortHelp(const char *argument) {
  unsigned char letter = FoldByte(static_cast<unsigned char>(argument[1]));
  return argument[0] == '-' && (letter == 'H' || letter == '?');
}

int DecidingLongOption(int argc, char **argv) {
  if (argc > 1 && IsRun(argv[1])) return 1;
  for (int i = 1; i < argc; ++i) {
    const char *argument = argv[i];
    if (std::strcmp(argument, END_OF_OPTIONS) == 0 || IsShortHelp(argument)) return 0;
    if (IsLongOption(argument)) return i;
  }
  return 0;
}

// A wrong command line: the message (one "%s", the argument as typed), the
// way to the help, standard error, status 2.
static int ReportWrongOption(const char *format, const char *argument) {
  OutToErrorStream(true);
  OutFormatHost(format, argument);
  OutMessage(MSG_SEE_HELP);
  OutFlush();
  return STATUS_WRONG_COMMAND_LINE;
}

// An option given the wrong operands.
static int ReportLongUsage(const char *usage) {
  OutToErrorStream(true);
  OutMessage("usage: kovex ");
  OutMessage(usage);
  OutMessage("\n");
  OutFlush();
  return STATUS_WRONG_COMMAND_LINE;
}

// --text [-TNAME] DOCUMENT, the two in either order.
static int RunText(int argc, char **argv) {
  static const char USAGE[] = "--text [-TNAME] DOCUMENT";
  const char *document = nullptr;
  const char *topic = "main";
  for (int i = 2; i < argc; ++i) {
    const char *argument = argv[i];
    if (argument[0] == '-' && FoldByte(static_cast<unsigned char>(argument[1])) == 'T') {
      topic = argument + 2;
    } else if (argument[0] != '-' && document == nullptr) {
      document = argument;
    } else {
      return ReportLongUsage(USAGE);
    }
  }
  if (document == nullptr) return ReportLongUsage(USAGE);
  return WriteTopicText(document, topic);
}

// The operands of --check and --convert: `wanted` names in order, with
// --force anywhere among them where `force` is given. False when they are
// not so.
static bool TakeOperands(int argc, char **argv, const char **names, int wanted, bool *force) {
  int found = 0;
  for (int i = 2; i < argc; ++i) {
    const char *argument = argv[i];
    if (force != nullptr && std::strcmp(argument, "--force") == 0) {
      *force = true;
    } else if (found < wanted) {
      names[found++] = argument;
    } else {
      return false;
    }
  }
  return found == wanted;
}

// --convert=ENCODING [--encoding=NAME] DOCUMENT OUTPUT [--force]
static int RunConvert(int argc, char **argv) {
  static const char USAGE[] = "--convert=ENCODING [--encoding=NAME] DOCUMENT OUTPUT [--force]";
  Encoding to;
  if (!ParseEncodingName(argv[1] + std::strlen(CONVERT_PREFIX), &to)) return ReportWrongOption(MSG_BAD_ENCODING, argv[1]);
  const char *names[2];
  bool force = false;
  if (!TakeOperands(argc, argv, names, 2, &force)) return ReportLongUsage(USAGE);
  Encoding from;
  bool given = EncodingOption(&from);
  return ConvertDocument(names[0], given ? &from : nullptr, to, names[1], force);
}

int RunLongOption(int argc, char **argv, int at) {
  const char *option = argv[at];
  int status = 0;
  if (at == 1 && std::strcmp(option, "--check") == 0) {
    const char *name;
    if (!TakeOperands(argc, argv, &name, 1, nullptr)) return ReportLongUsage("--check [--encoding=NAME] DOCUMENT");
    Encoding encoding;
    bool given = EncodingOption(&encoding);
    status = CheckDocument(name, given ? &encoding : nullptr);
    if (status == CHECK_NO_MEMORY) EndRun(END_NO_MEMORY);
  } else if (at == 1 && StartsWith(option, CONVERT_PREFIX)) {
    status = RunConvert(argc, argv);
  } else if (at == 1 && std::strcmp(option, "--html") == 0) {
    bool force = argc == 5 && std::strcmp(argv[4], "--force") == 0;
    if (argc != 4 && !force) return ReportLongUsage("--html OUTDIR DOCUMENT [--force]");
    OpenFailure failure{READ_OK, 0, false};
    Encoding encoding;
    bool given = EncodingOption(&encoding);
    status = ExportHtml(argv[2], argv[3], force, &failure, given ? &encoding : nullptr);
    if (status == EXPORT_NO_MEMORY) EndRun(END_NO_MEMORY);
    if (failure.read == READ_NO_MEMORY) EndRun(EndOfOpen(&failure));
    if (failure.read != READ_OK) {
      // The viewer's words for the open, and an empty line that ends the report.
      WriteEnd(EndOfOpen(&failure), argv[3], failure.host_error);
      OutMessage("\n");
    }
  } else if (at == 1 && std::strcmp(option, "--text") == 0) {
    status = RunText(argc, argv);
  } else if (IsRun(option)) {
    return ReportWrongOption(MSG_LONG_OPTION_NOT_FIRST, option);
  } else if (std::strcmp(option, "--help") == 0) {
    // The texts themselves, not start-up's printers: start-up calls this
    // module, and this module stays below it.
    OutMessage(MSG_USAGE);
    OutMessage(MSG_LONG_OPTIONS);
  } else if (std::strcmp(option, "--version") == 0) {
    OutMessage("kovex " KOVEX_VERSION "\n");
    OutMessage(MSG_BANNER);
  } else {
    return ReportWrongOption(MSG_BAD_OPTION, option);
  }
  OutFlush();
  return status;
}
