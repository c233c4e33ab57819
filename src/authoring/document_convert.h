// A document written anew in another encoding, with the index file its new
// bytes need: every offset of an index is a byte of the document, so the old
// index file would send each topic to the wrong place.
#pragma once

#include "text/encoding.h"

// Exit statuses of the conversion.
constexpr int CONVERT_DONE = 0;
constexpr int CONVERT_REFUSED = 1;     // nothing written: a character, a name, a file in the way
constexpr int CONVERT_UNREADABLE = 2;  // the document cannot be read

// Writes the document (read as `from`, or as detected when `from` is null)
// in the encoding `to` under `output_name`, keeping its line ends byte for
// byte, and beside it the index file the viewer would look for. Nothing is
// written when a character has no form in `to` or a byte is no character
// (the line and column are told), when the output or its index file exists
// and `force` is not given, or when either name reaches the document or its
// index file. Messages go to standard output as the check writes its own.
// Returns one of the statuses above.
int ConvertDocument(const char *document_name, const Encoding *from, Encoding to, const char *output_name,
                    bool force);
