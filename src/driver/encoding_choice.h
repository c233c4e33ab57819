// The document's encoding, fixed once at start-up from what its first bytes
// look like, the "Encoding" setting and the --encoding option (the option
// over the setting over the look), with the "AmbiguousWidth" setting; and
// text from the host (the -T value, the settings file's values) put into it.
#pragma once

#include <string>

#include "document/document.h"

// The long options that only set something (--encoding=NAME), taken from
// any place before a "--" argument and removed from the arguments, so that
// every run, the viewer's and the tools', sees the rest as it would without
// them. 0, or 2 after telling on standard error that one is wrong.
int TakeSettingOptions(int *argc, char **argv);
// The encoding --encoding named; false when none was given.
bool EncodingOption(Encoding *encoding);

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
