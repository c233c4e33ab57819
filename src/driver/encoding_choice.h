// The document's encoding, fixed once at start-up from what its first bytes
// look like, the "Encoding" setting and the --encoding option (the option
// over the setting over the look), with the "AmbiguousWidth" setting; and
// text from the host (the -T value, the settings file's values) put into it.
#pragma once

#include <string>

#include "document/document.h"

// Fixes the encoding for the document (and every one the run opens after
// it), takes the ambiguous width, and converts the settings' values from the
// settings file's encoding to the document's.
void FixDocumentEncoding(const Document *document);
// The same for a run that reads no settings file (--text): the option, or
// the look of the bytes.
void FixToolEncoding(const Document *document);
// Text in the locale's encoding, in the document's; as given when it has no
// form there.
std::string HostTextInDocument(const char *text);
