// The display settings read from the store into the viewer's look: a setting
// that is missing leaves the built-in value, and so does a buffer that
// cannot be had, since the built-in look is a complete one.
#include "driver/display_settings.h"

#include <cstdint>

#include "base/pool.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "settings/settings_store.h"
#include "text/sjis.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/window.h"

static constexpr uint16_t VALUE_SIZE = 128;

void ApplyDisplaySettings() {
  ScratchPool *pool = NewPool();
  char *value = PoolAlloc(pool, VALUE_SIZE + 1);
  // Without the buffer the built-in look stays: it is a complete one.
  if (value == nullptr) {
    FreePool(pool);
    return;
  }
  if (GetSetting("TitleLineColor", value, VALUE_SIZE) != nullptr)
    SetTitleLineColor(static_cast<int16_t>(ParseNumber(value, 0) & 0xFFFF));
  if (GetSetting("SystemLineColor", value, VALUE_SIZE) != nullptr)
    SetSystemLineColor(static_cast<int16_t>(ParseNumber(value, 0) & 0xFFFF));
  if (GetSetting("TextColor", value, VALUE_SIZE) != nullptr)
    SetTextColor(static_cast<int16_t>(ParseNumber(value, 0) & 0xFFFF));
  if (GetSetting("HighLightColor", value, VALUE_SIZE) != nullptr)
    SetHighLightColor(static_cast<int16_t>(ParseNumber(value, 0) & 0xFFFF));
  if (GetSetting("SearchColor", value, VALUE_SIZE) != nullptr)
    SetSearchColor(static_cast<int16_t>(ParseNumber(value, 0) & 0xFFFF));
  if (GetSetting("SystemLine", value, VALUE_SIZE) != nullptr) SetSystemLine(value);
  // Colour only when asked for, and never against the user's NO_COLOR.
  bool colors = GetSetting("Colors", value, VALUE_SIZE) != nullptr && ParseNumber(value, 0) != 0;
  SetColorMode(colors && EnvironmentValue("NO_COLOR") == nullptr);
  // The alternate screen unless the setting says 0.
  SetAlternateScreen(GetSetting("AlternateScreen", value, VALUE_SIZE) == nullptr || ParseNumber(value, 0) != 0);
  // Long lines cut at the window's edge unless the setting says 1; the
  // sideways keys by a column unless it says "half".
  SetWindowWraps(GetSetting("Wrap", value, VALUE_SIZE) != nullptr && ParseNumber(value, 0) != 0);
  SetHalfWindowStep(GetSetting("HorizontalStep", value, VALUE_SIZE) != nullptr && NamesEqual(value, "half"));
  // The mouse only when asked for: with it on, a plain drag no longer
  // selects text in most terminals.
  TermMouseReports(GetSetting("Mouse", value, VALUE_SIZE) != nullptr && ParseNumber(value, 0) != 0);
  FreePool(pool);
}
