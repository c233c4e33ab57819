#include "driver/encoding_choice.h"

#include <cstring>

#include "base/shown_texts.h"
#include "driver/long_options.h"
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
