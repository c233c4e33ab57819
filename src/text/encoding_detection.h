// The encoding a document's first bytes look like.
#pragma once

#include <cstddef>

#include "text/encoding.h"

// The encoding a document is most likely in, from its first bytes (at most
// DETECTION_SAMPLE_BYTES are looked at; a character cut by the sample's end
// counts for nothing). A byte-order mark, or text that is well-formed UTF-8
// with a character of three or four bytes in it, is UTF-8 (UTF-8 with a few
// stray bytes too, when the other two read it worse). Otherwise the reading
// with fewer ill-formed bytes wins, EUC-JP only when it reads the sample
// nearly cleanly (an eighth as many ill-formed bytes as characters of more
// than one byte at most); when EUC-JP and Shift-JIS read it
// equally well, it is EUC-JP only when that reading looks like Japanese text
// (a quarter of its characters or more are kana or punctuation of JIS X
// 0208's first rows, or half-width kana after SS2), since half-width kana in
// Shift-JIS read as EUC-JP pair for pair. Anything else, plain ASCII and an empty sample included, is
// Shift-JIS.
Encoding DetectEncoding(const char *sample, size_t length);
