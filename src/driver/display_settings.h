// The display settings: the four attributes of the topic window and the
// system-line text, carried over from the settings store to the viewer once,
// when the navigation loop starts.
#pragma once

void ApplyDisplaySettings();
