// The block scanner: every pass over whole blocks of document text takes its
// byte classes from here, 64 bytes to a word (bit i for byte i). It owns the
// rule of a piece's length, the masks of line feeds, carriage returns,
// Shift-JIS classes, stop bytes and mark-up bytes, and the walks built on
// them. Each pass comes in three forms (AVX2, SSE2 and one byte at a time)
// that give the same results; the form is chosen once for the run.
// The rules the passes stand on are in text/block_scan_rules.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/block_scan_rules.h"

// ---- Forms ----

enum ScanForm : uint8_t {
  SCAN_PLAIN,  // one byte at a time: any processor
  SCAN_SSE2,   // 16 bytes at a time: every x86-64
  SCAN_WIDE,   // 32 bytes at a time (AVX2, POPCNT)
};
// The widest form this processor and build have.
ScanForm WidestScanForm();
// The form chosen for the run: the widest, unless AskScanForm named a
// narrower one.
ScanForm ChosenScanForm();
// Narrows the run's form to the one named ("plain" or "sse2"; null or any
// other name leaves it), so that a whole test run can take the paths another
// processor would. The driver passes the environment's KOVEX_SCAN_FORM.
void AskScanForm(const char *name);
// The form the passes take now.
ScanForm ScanFormInUse();
// Test switch: the passes take this form from here on; one this processor
// lacks is taken as the widest it has. UseScanForm(ChosenScanForm()) puts
// the run's own back.
void UseScanForm(ScanForm form);

// ---- The passes ----

// The next line at `from` (no 0x1A in the `span` bytes that may be looked
// at) when it is one clean piece: its bytes through the line feed in
// `stored` and its text's in `text`. False when it is not, or when its line
// feed is not within the span.
bool CleanLineAt(const char *from, size_t span, size_t limit, size_t *stored, size_t *text);
// The first line feed, carriage return or 0x1A in [from, to), or `to`.
// Bytes up to `readable` may be looked at.
const char *FirstBreak(const char *from, const char *to, const char *readable);
// The clean pieces that the bytes from `from` up to `end` begin with, at
// most `most` of them: where each one's text ends (its line feed, or the
// carriage return just before it), counted from `from`, in `text_ends`.
// Stops before a line that is not one clean piece of `limit` (a carriage
// return inside, 0x1A, a line end not within the piece) or whose line end
// is not before `end`. Gives how many.
size_t CleanPieces(const char *from, const char *end, size_t limit, uint32_t *text_ends, size_t most);

LineStops LineStopsOf(const char *stops);
// Passes over the lines of a buffer from `start` (a line start whose first
// byte is no stop) up to `end` and gives where the walk ends: at the first
// line that begins with a stop, or that is not whole before `end`, or that
// may not fit one piece; or `end` after a last line feed.
size_t PassLines(const char *buffer, size_t start, size_t end, size_t limit, const LineStops *stops);

// The masks of `count` whole words from `bytes`, into `masks`.
void ScanBlocks(const char *bytes, size_t count, const LineStops *roles, BlockMasks *masks);
// The `words` whole words of `block` (which holds `length` bytes, so that
// the byte after a word may be looked at) into `out` from word 0 on;
// `feeds_before[0]` must be set. The bytes are taken as the document's
// encoding has them: invalid bytes and trails are Shift-JIS's alone.
void ClassLineWords(const char *block, size_t words, size_t length, const LineStops *roles, size_t piece_limit,
                    size_t parse_limit, LineWordCarry *carry, const LineWords *out);

// Where the run of plain bytes that starts at `from` (the start of a
// character) ends: at the first "<", tab or backslash (inside a hotspot
// also ":" and ">") that begins a character, or at `length`.
size_t MarkupRunEnd(const char *text, size_t from, size_t length, bool inside);
// The text holds a "<" or a tab.
bool HoldsParseByte(const char *text, size_t length);

// Passes over the quiet steps from `walk->at` on: no place of the probe, no
// stray carriage return, every line that ends in it fits a piece of `limit`
// (most steps). True at the first step that is not quiet, its masks set;
// false where the steps that fit run out.
bool ProbeToEvent(const char *block, size_t end, const NameAnchors *anchors, size_t limit, ProbeWalk *walk);
