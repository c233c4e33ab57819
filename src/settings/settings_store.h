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
// 1 read, 0 nothing there (access test fails), -1 there but not readable.
int LoadSettingsFile(const char *path);
void ParseSettingsLine(char *line);
Setting *AddSetting(const char *key, const char *value);
Setting *FindSetting(const char *key);
// The buffer (exactly size bytes written: the value cut to size - 1 bytes,
// zero-filled) when the key exists; null, buffer untouched, when it does not.
char *GetSetting(const char *key, char *buffer, uint16_t size);
void FreeSettings();
