#include "platform/command_text.h"

#include <cstring>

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

CommandCheck CommandForHost(const char *sjis, size_t count, HostCommand *command) {
  command->text = nullptr;
  command->refused_at = command->refused_length = 0;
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
