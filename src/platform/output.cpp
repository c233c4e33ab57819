// Placeholder until the converting output layer lands: bytes pass unchanged.
#include "platform/output.h"

#include <cstring>
#include <unistd.h>

static std::string *capture = nullptr;
void OutSetCapture(std::string *sink) { capture = sink; }
void OutSequenceBytes(const char *bytes, size_t count) {
  if (capture) capture->append(bytes, count);
  else if (write(STDOUT_FILENO, bytes, count) < 0) {}
}
void OutSequence(const char *bytes) { OutSequenceBytes(bytes, std::strlen(bytes)); }
void OutMessage(const char *sjis) { OutSequence(sjis); }
void OutText(const char *sjis, size_t count) { OutSequenceBytes(sjis, count); }
void OutFormat(const char *format, const char *argument) { (void)format; OutSequence(argument); }
void OutFlush() {}
std::string OutConvert(const char *sjis, size_t count, bool) { return std::string(sjis, count); }
bool OutPassThrough() { return false; }
