// An arbitrary settings file, then every key the program reads, at the sizes
// its readers use: the value always comes back terminated inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "settings/settings_store.h"

static const struct {
  const char *key;
  uint16_t size;
} READ_KEYS[] = {
    {"TitleLineColor", 128}, {"SystemLineColor", 128}, {"TextColor", 128}, {"HighLightColor", 128},
    {"SystemLine", 128}, {"WriteFile", 127}, {"Editor", 13}, {"EXIT_KEY", 80},
    {"MAIN_TOPIC_KEY", 80}, {"PREVIOS_TOPIC_KEY", 80}, {"NEXT_TOPIC_KEY", 80},
    {"ENTER_HOTSPOT_KEY", 80}, {"SYSTEM_KEY", 80}, {"RETURN_TOPIC_KEY", 80},
    {"LEFT_SCROLL_KEY", 80}, {"RIGHT_SCROLL_KEY", 80}, {"PREVIOS_HOTSPOT_KEY", 80},
    {"NEXT_HOTSPOT_KEY", 80}, {"PAGE_UP_KEY", 80}, {"PAGE_DOWN_KEY", 80}, {"PAGE_TOP_KEY", 80},
    {"PAGE_END_KEY", 80}, {"WIN_TOP_HOTSPOT_KEY", 80}, {"WIN_END_HOTSPOT_KEY", 80},
    {"WRITE_FILE_TOPIC_KEY", 80}, {"EDIT_TOPIC_KEY", 80},
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = WriteScratchFile(data, size, ".ini");
  if (path == nullptr) return 0;
  ResetSettings();
  if (LoadSettingsFile(path) != 1) std::abort();
  char buffer[129];
  for (const auto &read : READ_KEYS) {
    std::memset(buffer, 0x55, sizeof buffer);
    if (GetSetting(read.key, buffer, read.size) != nullptr) {
      if (buffer[read.size - 1] != '\0') std::abort();
      if (buffer[read.size] != 0x55) std::abort();  // exactly size bytes written
    }
  }
  FreeSettings();
  return 0;
}
