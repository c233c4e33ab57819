// The document as a static web site: one UTF-8 page per topic, the links
// between topics as links, the text in a monospace block whose columns are
// the viewer's, a page of all topics in index order and index.html for
// "main". Nothing in the document reaches the pages but as escaped text.
#pragma once

#include "document/document.h"
#include "text/encoding.h"

// Writes the pages into the directory (made when it is missing; a symbolic
// link to one only when it is the user's or the directory owner's), every
// page made relative to the directory opened once. Existing files are never
// replaced unless `force` is set; then each one in the way is deleted first
// and written anew, never through a symbolic link. The document and its
// index file are never replaced. 0 done, 1 when a file is in the way, the
// directory is refused or a write failed, 2 when the document cannot be
// opened (with the reason in `failure`, for the caller to tell: nothing is
// written); EXPORT_NO_MEMORY when a topic found no memory, for the caller to
// end the run.
constexpr int EXPORT_NO_MEMORY = 3;
// The document is read as `encoding`, or as detected when that is null.
int ExportHtml(const char *out_directory, const char *document_name, bool force, OpenFailure *failure = nullptr,
               const Encoding *encoding = nullptr);
