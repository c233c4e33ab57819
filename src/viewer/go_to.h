// Go to a topic by name: the name is read on the input line, where Tab
// completes it from the index's names (a second Tab, when several names
// remain, shows them in the topic list); Enter goes to the topic of that
// name, and a name the index does not have leaves a message and the topic.
#pragma once

#include <cstddef>

#include "base/chain.h"
#include "document/document.h"

// The longest prefix that the names beginning with `typed` share, compared
// as names are and cut to a whole character, spelt as the first such name
// spells it, into `completed` (size bytes); the number of such names (then
// `completed` is `typed` itself when there are none).
long CompleteName(Chain *index, const char *typed, char *completed, size_t size);

// The command on the topic on view: the topic to show next.
Topic *RunGoTo(Document *document, Topic *current);
