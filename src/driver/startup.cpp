// Start-up and shut-down: the banner, the command line, the settings search
// and the order in which everything is released at the end.
#include "driver/startup.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/file_names.h"
#include "base/messages.h"
#include "base/reserve.h"
#include "document/document.h"
#include "driver/encoding_choice.h"
#include "driver/long_options.h"
#include "editing/kept_edits.h"
#include "driver/navigation.h"
#include "driver/run_end.h"
#include "platform/lifecycle.h"
#include "platform/output.h"
#include "platform/program_path.h"
#include "platform/terminal.h"
#include "settings/settings_store.h"
#include "text/block_scan.h"
#include "text/sjis.h"
#include "viewer/held_messages.h"
#include "viewer/keyboard.h"
#include "viewer/look.h"
#include "viewer/screen.h"

static const char SETTINGS_NAME[] = "kovex.ini";
// The settings file's place in the user's configuration directory.
static const char USER_SETTINGS_NAME[] = "kovex/kovex.ini";
// The limit the design gives the program's directory in the name buffer.
static const size_t DIRECTORY_LIMIT = 255;

void PrintBanner() { OutMessage(MSG_BANNER); }

void PrintUsage() { OutMessage(MSG_USAGE); }

// The option as typed comes from the host: it is written as it is.
// The viewer would draw over it at once: it waits for a key first.
void ReportBadOption(const char *argument) {
  OutFormatHost(MSG_BAD_OPTION, argument);
  HoldMessages();
}

int ParseCommandLine(int argc, char **argv, CommandLine *line) {
  line->index_name = "";
  line->document_name = "";
  line->first_topic = "main";
  line->write_index = false;
  line->topic_given = false;
  bool options_ended = false;  // after "--" even a name that begins with "-" is a document's
  for (int i = 1; i < argc; ++i) {
    const char *argument = argv[i];
    if (!options_ended && std::strcmp(argument, END_OF_OPTIONS) == 0) {
      options_ended = true;
      continue;
    }
    if (options_ended || argument[0] != '-') {
      line->document_name = argument;
      continue;
    }
    switch (FoldByte(static_cast<unsigned char>(argument[1]))) {
      case 'T':
        line->first_topic = argument + 2;
        line->topic_given = true;
        break;
      case 'I': line->index_name = argument + 2; break;
      case 'M': line->write_index = true; break;
      case '?':
      case 'H': PrintUsage(); return 1;
      default: ReportBadOption(argument); break;
    }
  }
  return 0;
}

// A settings file that is passed over for the next place, with the word
// for the first screen that says which and why; false for any other result,
// which decides the search.
static bool PassedOver(int result, const char *path) {
  switch (result) {
    case SETTINGS_OTHER_OWNER: PostSystemNotice(MSG_SETTINGS_NOT_OWNED); return true;
    case SETTINGS_SHARED: PostSystemNotice(MSG_SETTINGS_WRITABLE); return true;
    case SETTINGS_NOT_A_FILE: PostSystemNoticeWith(MSG_NOT_A_FILE_IGNORED, path); return true;
    case SETTINGS_FOREIGN_LINK: PostSystemNoticeWith(MSG_FOREIGN_LINK_IGNORED, path); return true;
    default: return false;
  }
}

int LoadStartupSettings(const char *argument0, char *path_buffer, ScratchPool *pool) {
  // Anyone may leave a file in the directory the user happens to stand in
  // (a shared one above all): it is read only when it is the user's, and
  // otherwise passed over for the next place, with a word on the first screen.
  int result = LoadOwnSettingsFile(SETTINGS_NAME);
  if (PassedOver(result, SETTINGS_NAME)) result = 0;
  if (result != 0) return result;
  const char *program = ProgramPath(argument0);
  char *path = path_buffer;
  if (ProgramDirectory(path, DIRECTORY_LIMIT, program) != 0) {
    // A directory longer than the design's limit is still searched, from a
    // buffer that holds any path of the host.
    path = PoolAlloc(pool, static_cast<uint16_t>(HOST_PATH_SIZE + sizeof SETTINGS_NAME));
    if (path != nullptr && ProgramDirectory(path, HOST_PATH_SIZE - 1, program) != 0) path = nullptr;
  }
  if (path != nullptr) {
    std::strcat(path, SETTINGS_NAME);
    result = LoadSettingsFile(path);
    if (PassedOver(result, path)) result = 0;
    if (result != 0) return result;
  }
  // An installed program's directory is shared by every user: each one's own
  // settings come last, from the user's configuration directory.
  char *user_path = PoolAlloc(pool, static_cast<uint16_t>(HOST_PATH_SIZE));
  if (user_path == nullptr || !UserConfigPath(user_path, HOST_PATH_SIZE, USER_SETTINGS_NAME)) return 0;
  result = LoadSettingsFile(user_path);
  return PassedOver(result, user_path) ? 0 : result;
}

// A terminal that cannot draw the screen would show its sequences as
// garbage: the user is told, and starts with Enter or leaves with q. Keys
// from a pipe wait for nothing, so scripts that pipe keys go on as before.
// False when the user leaves.
static bool StartOnPlainTerminal() {
  if (TermDrawsSequences() || !TermIsTerminal()) return true;
  OutFormatHost(MSG_NEEDS_ANSI_TERMINAL, TermTypeName());
  OutMessage(MSG_START_ANYWAY);
  TermRaw();
  for (;;) {
    int16_t key = ReadKey();
    if (key == 0x0D) return true;
    if (key == 'q' || key == KEY_INPUT_END) {
      OutMessage("\n");
      return false;
    }
  }
}

// The setting "Resume" with a value other than 0 opens a document where the
// reader left it.
static bool ResumeAsked() {
  char value[16];
  return GetSetting("Resume", value, sizeof value) != nullptr && ParseNumber(value, 0) != 0;
}

int RunProgram(int argc, char **argv) {
  AskScanForm(ScanFormFromEnvironment());
  TermIgnoreWriteSignals();
  OutUseLocale();
  int wrong = TakeSettingOptions(&argc, argv);
  if (wrong != 0) return wrong;
  // A long option asks for a run of its own, whose output is for people and
  // programs to read: no banner comes before it, and a wrong one ends the
  // run before anything is opened.
  int long_option = DecidingLongOption(argc, argv);
  if (long_option > 0) return RunLongOption(argc, argv, long_option);
  ScratchPool *pool = NewPool();
  // Room for any path the host takes, and the extension a derived name adds.
  char *index_name = PoolAlloc(pool, PATH_SIZE + 8);
  char *settings_path = PoolAlloc(pool, SETTINGS_PATH_SIZE);
  PrintBanner();
  if (index_name == nullptr || settings_path == nullptr) EndRun(END_NO_MEMORY);
  if (argc < 2) {
    PrintUsage();
    FreePool(pool);
    EndRun(END_QUIETLY);
  }
  CommandLine line{"", "", "main", false, false};
  if (ParseCommandLine(argc, argv, &line) != 0) {
    FreePool(pool);
    EndRun(END_QUIETLY);
  }
  // "-Tname" alone, or options and "--" with nothing after: no open of an
  // empty name, whose error would name nothing.
  if (line.document_name[0] == '\0') {
    FreePool(pool);
    EndRun(END_NO_DOCUMENT_NAME);
  }
  // A path the host would refuse is refused here, before anything is opened,
  // and never cut to a shorter name that might be another file.
  if (std::strlen(line.document_name) >= PATH_SIZE || std::strlen(line.index_name) >= PATH_SIZE) {
    FreePool(pool);
    EndRun(END_NAME_TOO_LONG);
  }
  std::strcpy(index_name, line.index_name);
  DeriveFileName(index_name, PATH_SIZE + 8, ".IDX", line.document_name);

  // The document is opened before the settings are read. Without an index
  // file it is scanned by the first topic's lookup, in the encoding the
  // settings decide, and no further than that topic before its first screen.
  OpenFailure failure;
  Document *document = OpenDocument(line.document_name, index_name, &failure, true);
  if (document == nullptr) {
    FreePool(pool);
    EndRun(EndOfOpen(&failure), line.document_name, failure.host_error);
  }
  // The document's word on its index comes before the settings' words.
  ShowDocumentNews(document);
  ResetSettings();
  LoadStartupSettings(argv[0], settings_path, pool);
  FixDocumentEncoding(document);
  // Typed at the host, so in its encoding; the document's names are in its own.
  std::string first_topic = HostTextInDocument(line.first_topic);
  BuildKeyBindings();
  if (!StartOnPlainTerminal()) {
    CloseDocument(document);
    FreeSettings();
    FreeKeyBindings();
    FreePool(pool);
    OutFlush();
    return 0;
  }
  // After an edit the loop hands back another document than it was given.
  document = RunNavigation(document, first_topic.c_str(), !line.topic_given && ResumeAsked());

  if (line.write_index && SaveIndexFile(document, index_name) != 0) EndRun(END_INDEX_NOT_WRITTEN, index_name, errno);
  CloseDocument(document);
  ResetScreen();
  ForgetKeptEdits();
  FreeSettings();
  FreeKeyBindings();
  ReleaseReserve();
  FreePool(pool);
  OutFlush();
  return 0;
}
