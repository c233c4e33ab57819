#include "platform/command_text.h"

#include <cstring>
#include <string>

#include "platform/code_conversion.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "text/sjis.h"

bool ShellSyntaxTrail(unsigned char trail) {
  // The trail bytes run from 0x40 up: of the ASCII ones among them, these
  // quote, substitute or pipe. The brackets, braces, "^", "~" and "@" only
  // shape words (a glob, a brace list) and never start another command.
  return trail == '\\' || trail == '`' || trail == '|';
}

// The character at `at`: 2 for a lead byte with its trail byte, else 1.
static size_t CharacterLength(const unsigned char *text, size_t at, size_t count) {
  return IsLeadByte(text[at]) && at + 1 < count && IsTrailByte(text[at + 1]) ? 2 : 1;
}

static CommandCheck Refuse(HostCommand *command, size_t at, size_t length, CommandCheck why) {
  HeapFree(command->text);
  command->text = nullptr;
  command->refused_at = at;
  command->refused_length = length;
  return why;
}

// The line in another encoding than Shift-JIS on one side: converted from
// the document's encoding to the terminal's, whole.
static CommandCheck ForHostFromDocument(const char *line, size_t count, HostCommand *command) {
  const char *sjis = line;  // in the document's encoding
  Encoding document = DocumentEncoding(), terminal = OutTerminalEncoding();
  // Outside Shift-JIS no ASCII byte is inside a character, so the shell
  // reads the line as shown; into Shift-JIS, it is checked as above.
  std::string converted;
  size_t at = 0;
  if (!ConvertText(document, terminal, sjis, count, &converted)) {
    // The first character without a form is the one refused.
    for (std::string one; at < count; at += CharacterAt(document, sjis, count, at).bytes) {
      size_t bytes = CharacterAt(document, sjis, count, at).bytes;
      if (!ConvertText(document, terminal, sjis + at, bytes, &one)) break;
    }
    return Refuse(command, at, at < count ? CharacterAt(document, sjis, count, at).bytes : 0, COMMAND_NO_FORM);
  }
  if (terminal == ENC_SJIS) {
    for (size_t i = 0; i < converted.size();) {
      TextCharacter character = CharacterAt(ENC_SJIS, converted.data(), converted.size(), i);
      if (character.bytes == 2 && ShellSyntaxTrail(static_cast<unsigned char>(converted[i + 1])))
        return Refuse(command, 0, count, COMMAND_SHELL_TRAIL);
      i += character.bytes;
    }
  }
  HeapFree(command->text);
  command->text = static_cast<char *>(HeapAlloc(converted.size() + 1));
  if (command->text == nullptr) return COMMAND_NO_MEMORY;
  std::memcpy(command->text, converted.c_str(), converted.size() + 1);
  return COMMAND_READY;
}

CommandCheck CommandForHost(const char *sjis, size_t count, HostCommand *command) {
  command->text = nullptr;
  command->refused_at = command->refused_length = 0;
  if (DocumentEncoding() != ENC_SJIS || OutTerminalEncoding() == ENC_EUC_JP)
    return ForHostFromDocument(sjis, count, command);
  const unsigned char *text = reinterpret_cast<const unsigned char *>(sjis);
  bool pass = OutPassThrough();
  // Three bytes of UTF-8 at most for one byte of Shift-JIS.
  size_t room = pass ? count + 1 : 3 * count + 1;
  command->text = static_cast<char *>(HeapAlloc(room));
  if (command->text == nullptr) return COMMAND_NO_MEMORY;
  if (pass) {
    for (size_t at = 0; at < count;) {
      size_t length = CharacterLength(text, at, count);
      if (length == 2 && ShellSyntaxTrail(text[at + 1])) return Refuse(command, at, 2, COMMAND_SHELL_TRAIL);
      at += length;
    }
    std::memcpy(command->text, sjis, count);
    command->text[count] = '\0';
    return COMMAND_READY;
  }
  size_t taken = 0, written = 0;
  if (ConvertCodes(SJIS_TO_UTF8, sjis, count, command->text, &taken, &written) != 0)
    return Refuse(command, 0, count > 0 ? CharacterLength(text, 0, count) : 0, COMMAND_NO_FORM);
  if (taken < count) return Refuse(command, taken, CharacterLength(text, taken, count), COMMAND_NO_FORM);
  command->text[written] = '\0';
  return COMMAND_READY;
}

void FreeHostCommand(HostCommand *command) {
  HeapFree(command->text);
  command->text = nullptr;
}
