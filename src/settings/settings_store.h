// The settings store: key=value lines of the settings file, read once at
// start-up, and looked up by key (without regard to case) from then on.
#pragma once

#include <cstdint>

#include "base/chain.h"

struct Setting {
  Chain link;   // next Setting, in file order
  char *key;    // own heap copy
  char *value;  // own heap copy
};

// The head of the Setting records, in file order, to walk through; the store
// alone changes it.
const Chain *SettingRecords();
void ResetSettings();
// 1 read, 0 nothing there (access test fails), -1 there but not readable,
// or one of the refusals below.
int LoadSettingsFile(const char *path);
// The results of a file that is there but not trusted, and so not read.
constexpr int SETTINGS_OTHER_OWNER = -2;  // another user owns it
constexpr int SETTINGS_SHARED = -3;       // its group or every user may write it
// And the results of any place: a name that is no file to read, whose open
// would wait or read what no one wrote as settings (a FIFO, a device, a
// directory), and a link another user planted (files.h has the rule).
constexpr int SETTINGS_NOT_A_FILE = -4;
constexpr int SETTINGS_FOREIGN_LINK = -5;
// LoadSettingsFile for a place that others may plant a file in (the current
// directory): the file is read only when it is the user's (or root's) and
// no one else may write it; otherwise one of the two results above.
int LoadOwnSettingsFile(const char *path);
void ParseSettingsLine(char *line);
Setting *AddSetting(const char *key, const char *value);
Setting *FindSetting(const char *key);
// The buffer (exactly size bytes written: the value cut to size - 1 bytes,
// zero-filled) when the key exists; null, buffer untouched, when it does not.
char *GetSetting(const char *key, char *buffer, uint16_t size);
void FreeSettings();
// True when the settings file read was UTF-8: it begins with a byte-order
// mark (which is no part of its first line), or it is well-formed UTF-8
// with a character of more than one byte. Otherwise it is Shift-JIS, as
// settings files always were.
bool SettingsAreUtf8();
// The value of a record, replaced by a copy of the text (kept as it was
// when memory for the copy ran out).
void ReplaceSettingValue(Setting *record, const char *value);
