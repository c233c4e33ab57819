#include "driver/encoding_choice.h"

#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "platform/code_conversion.h"
#include "platform/output.h"
#include "settings/settings_store.h"
#include "text/encoding.h"
#include "text/sjis.h"
#include "viewer/look.h"

static bool HasHighBytes(const char *text) {
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return true;
  return false;
}

static bool encoding_given = false;
static Encoding encoding_option = ENC_SJIS;

int TakeSettingOptions(int *argc, char **argv) {
  static const char ENCODING[] = "--encoding=";
  int kept = 1;
  bool ended = false;
  for (int i = 1; i < *argc; ++i) {
    const char *argument = argv[i];
    if (std::strcmp(argument, "--") == 0) ended = true;  // every later one a document's name
    if (!ended && std::strncmp(argument, ENCODING, sizeof ENCODING - 1) == 0) {
      if (!ParseEncodingName(argument + sizeof ENCODING - 1, &encoding_option)) {
        // A wrong command line, as the long options tell one: standard
        // error, the way to the help, status 2.
        OutToErrorStream(true);
        OutFormatHost(MSG_BAD_ENCODING, argument);
        OutMessage(MSG_SEE_HELP);
        OutFlush();
        return 2;
      }
      encoding_given = true;
      continue;
    }
    argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  *argc = kept;
  return 0;
}

bool EncodingOption(Encoding *encoding) {
  if (encoding_given) *encoding = encoding_option;
  return encoding_given;
}

void FixDocumentEncoding(const Document *document) {
  Encoding encoding = document->found_encoding;
  char value[32];
  if (GetSetting("Encoding", value, sizeof value) != nullptr) {
    Encoding named;
    // "auto", or a name no encoding has, leaves the look of the bytes.
    if (ParseEncodingName(value, &named)) encoding = named;
  }
  EncodingOption(&encoding);
  SetDocumentEncoding(encoding);
  if (GetSetting("AmbiguousWidth", value, sizeof value) != nullptr) SetAmbiguousColumns(ParseNumber(value, 10));
  // The viewer's own title and system line until a document or a setting
  // gives others.
  if (encoding != ENC_SJIS) {
    char shown[STATUS_TEXT_SIZE];
    SetTitle(InDocumentEncodingInto(TitleText(), shown, sizeof shown));
    SetSystemLine(InDocumentEncodingInto(SystemLineText(), shown, sizeof shown));
  }
  // A value that has no form in the document's encoding stays as written.
  Encoding file = SettingsAreUtf8() ? ENC_UTF8 : ENC_SJIS;
  if (file == encoding) return;
  for (Chain *at = SettingRecords()->link; at != END_MARK; at = at->link) {
    Setting *record = RecordOf<Setting>(at);
    if (!HasHighBytes(record->value)) continue;
    std::string converted;
    if (ConvertText(file, encoding, record->value, std::strlen(record->value), &converted))
      ReplaceSettingValue(record, converted.c_str());
  }
}

void FixToolEncoding(const Document *document) {
  Encoding encoding = document->found_encoding;
  EncodingOption(&encoding);
  SetDocumentEncoding(encoding);
}

std::string HostTextInDocument(const char *text) {
  std::string converted;
  if (!HasHighBytes(text) ||
      !ConvertText(OutTerminalEncoding(), DocumentEncoding(), text, std::strlen(text), &converted))
    return text;
  return converted;
}
