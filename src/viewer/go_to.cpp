// Go to a topic: the input line with its own history, and completion from
// the index's names, which shares the fold of the name comparison so that a
// completed name finds the topic its prefix matched.
#include "viewer/go_to.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/shown_texts.h"
#include "document/text_format.h"
#include "text/names.h"
#include "text/sjis.h"
#include "document/topic_index.h"
#include "viewer/input_line.h"
#include "viewer/kept_histories.h"
#include "viewer/status_lines.h"
#include "viewer/topic_list.h"


long CompleteName(Chain *index, const char *typed, char *completed, size_t size) {
  const char *first = nullptr;
  size_t shared = 0;
  long count = 0;
  for (IndexEntry *e = FirstIndexEntry(index); e != nullptr; e = NextIndexEntry(index, e)) {
    if (!NameBeginsWith(e->name, typed)) continue;
    ++count;
    if (first == nullptr) {
      first = e->name;
      shared = std::strlen(first);
      continue;
    }
    shared = SameNameStart(DocumentEncoding(), first, e->name, shared);
  }
  if (first == nullptr) {
    std::snprintf(completed, size, "%s", typed);
    return 0;
  }
  size_t whole = shared;
  if (whole > size - 1) whole = size - 1;
  std::memcpy(completed, first, whole);
  completed[whole] = '\0';
  return count;
}

Topic *RunGoTo(Document *document, Topic *current) {
  InputLine line;
  StartInput(&line);
  bool tab_gave_nothing = false;  // the last key was a Tab that changed nothing
  for (;;) {
    InputResult result = RunInputLine(&line, KeptHistory(GOTO_HISTORY), InDocumentEncoding(MSG_GOTO_PROMPT), true, current);
    if (result == INPUT_CANCELLED) return current;
    if (result == INPUT_TAB) {
      char completed[INPUT_SIZE];
      long count = CompleteName(DocumentIndex(document), line.text, completed, sizeof completed);
      bool longer = std::strlen(completed) > line.length;
      if (longer) SetInputText(&line, completed);
      if (!longer && count > 1 && tab_gave_nothing) return RunTopicList(document, current, line.text);
      tab_gave_nothing = !longer;
      continue;
    }
    tab_gave_nothing = false;
    if (line.length == 0) return current;
    KeepInHistory(GOTO_HISTORY, line.text);
    if (SerchIndex(DocumentIndex(document), line.text) == 0) {
      HoldSystemMessageWith(InDocumentEncoding(MSG_GOTO_NOT_FOUND), line.text);
      return current;
    }
    return FindTopic(document, line.text);
  }
}
