// The marks are drawn over the window as it stands, each match cut to whole
// characters where the window cuts its line.
#include "viewer/search_marks.h"

#include "document/text_format.h"
#include "document/topic_lines.h"
#include "text/sjis.h"
#include "viewer/hotspot_selection.h"
#include "viewer/look.h"
#include "viewer/screen.h"
#include "viewer/window.h"

static SearchMatch match;
static bool active = false;       // the match is current: marked, and the next search starts from it
static bool marks_shown = false;  // its marks are on the screen

void SetSearchMatch(const SearchMatch &found) {
  match = found;
  active = true;
  marks_shown = false;
}

const SearchMatch *SearchMatchIn(const Topic *topic) { return active && match.topic == topic ? &match : nullptr; }

// The look of a match: underlined over the text's own attribute, or in the
// colour set for matches; the current match bold as well. Over the current
// hotspot the hotspot's reverse video stays and the match is underlined on
// it whatever the colour, so that both still show.
static void MarkPiece(Topic *topic, LineIndex line, long from, long to, bool current, bool on_hotspot) {
  if (from >= to) return;
  uint8_t style = current ? STYLE_BOLD : 0;
  uint8_t attribute = TextColor();
  if (on_hotspot) {
    attribute = HighLightColor();
    style |= STYLE_UNDERLINE;
  } else if (HasSearchColor()) {
    attribute = SearchColor();
  } else {
    style |= STYLE_UNDERLINE;
  }
  DrawWindowStyled(topic, line, from, to - from, attribute, style);
}

// One match, split where the current hotspot's highlight begins and ends.
static void MarkMatch(Topic *topic, LineIndex line, long column, long length, bool hotspot_shown,
                      LineIndex hotspot_line, long hotspot_from, long hotspot_to) {
  bool current = line == match.line && column == match.column;
  long end = column + length;
  if (!hotspot_shown || hotspot_line != line || hotspot_to <= column || hotspot_from >= end) {
    MarkPiece(topic, line, column, end, current, false);
    return;
  }
  long inside_from = hotspot_from > column ? hotspot_from : column;
  long inside_to = hotspot_to < end ? hotspot_to : end;
  MarkPiece(topic, line, column, inside_from, current, false);
  MarkPiece(topic, line, inside_from, inside_to, current, true);
  MarkPiece(topic, line, inside_to, end, current, false);
}

void DrawSearchMarks(Topic *topic) {
  if (!active || match.topic != topic) return;
  LineIndex hotspot_line = -1;
  long hotspot_from = 0, hotspot_length = 0;
  bool hotspot_shown = HotspotDrawnAt(topic, &hotspot_line, &hotspot_from, &hotspot_length);
  // Every Line the window shows any of; the window's drawing cuts each
  // match to what shows of it.
  TextPlace first, end;
  WindowSpan(topic, &first, &end);
  Chain *at = topic->first_shown;
  for (LineIndex line = topic->top_line; line <= end.line && at->link != END_MARK; ++line) {
    at = at->link;
    if (line == end.line && end.column == 0) break;
    const char *text = DisplayText(topic, at);
    // Every place a match begins is marked, overlapping ones too, as `n`
    // steps to each and the count counts each; the current match last, so
    // that its look is whole over a neighbour that overlaps it.
    long length, current_length = 0;
    for (long found = 0; (found = FindInDisplay(match.text, text, found, &length)) >= 0;
         found += static_cast<long>(CharacterBytes(text + found))) {
      if (line == match.line && found == match.column) current_length = length;
      else MarkMatch(topic, line, found, length, hotspot_shown, hotspot_line, hotspot_from, hotspot_from + hotspot_length);
    }
    if (current_length > 0)
      MarkMatch(topic, line, match.column, current_length, hotspot_shown, hotspot_line, hotspot_from,
                hotspot_from + hotspot_length);
  }
  marks_shown = true;
}

void EndSearchMarks(Topic *topic) {
  if (!active) return;
  active = false;
  if (!marks_shown || match.topic != topic) return;
  marks_shown = false;
  DrawWindow(topic);
  HighlightHotspot(topic);
}
