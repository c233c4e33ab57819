// The navigation loop: shows one topic after another through the view loop
// and acts on how each view ends (links, back steps, the main topic, next and
// previous, commands, the shell, the edit), until the user leaves.
#pragma once

#include "document/document.h"

// Returns the document open at the end: after an edit, another one than the
// document passed in. Ends the program with status 1 when the first name is
// not in the index, or when no topic can be shown after an edit.
// With `resume`, the document opens where the reader left it last time
// (when that topic is still there), otherwise at the first name.
Document *RunNavigation(Document *document, const char *first_name, bool resume = false);

// Puts what the document has come to know where the next screen shows it:
// its title on the title line (one without a title leaves the line's title
// as it was), and a scan that replaced its index on the system line, once.
void ShowDocumentNews(Document *document);
