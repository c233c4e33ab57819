// The title line and the system line that frame the window, and the export
// of the topic on view to a file.
#pragma once

#include "document/topic_records.h"

void DrawTitleLine(const char *title, const char *topic_name);  // title may be null
void DrawSystemLine(const char *text);                           // text may be null
void ExportTopic(Topic *topic);
