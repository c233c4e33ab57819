// The program's own texts (base/messages.h, all Shift-JIS) where they are
// drawn on the viewer's screen beside the document's text, which the output
// layer takes in the document's encoding: the same text in that encoding.
#pragma once

#include <cstddef>

// The text in the document's encoding (text/encoding.h): the text itself
// for a Shift-JIS document, otherwise a copy made the first time it is asked
// for and kept for the run (the text as it is when it has no form there, or
// memory ran out).
const char *InDocumentEncoding(const char *own_text);
// The same for a text composed of the program's texts and ASCII, into the
// buffer (`size` bytes, the text cut on a character's edge to fit); the
// buffer, or the text itself for a Shift-JIS document.
const char *InDocumentEncodingInto(const char *own_text, char *buffer, size_t size);
