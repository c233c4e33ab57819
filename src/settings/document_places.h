// The places kept for each document between runs: its marks and where the
// reader left it, in the state file "state" (state_files.h), one entry per
// document keyed by its absolute path, the entry written last first.
//
// The file is text, one record a line, fields parted by one blank, bytes
// that could part or end a field (blanks, control bytes, "%") written as
// "%" and two hexadecimal digits:
//   kovex state 1
//   document /home/me/manual.txt
//   last 1234 40 0 52 6 Name%20of%20topic
//   mark a 1234 40 0 52 6 Name%20of%20topic
// A line of another keyword is passed over and kept, for what a later
// version adds.
#pragma once

#include <cstddef>

#include "base/place.h"
#include "settings/state_files.h"

constexpr int MARK_COUNT = 52;  // a to z, A to Z
// How many documents' entries the file keeps; the ones written longest ago go.
constexpr int DOCUMENTS_KEPT = 500;

// The slot of the mark a key names, -1 for a key that names none.
int MarkSlot(int key);

struct DocumentPlaces {
  Place last;                // where the reader left the document
  Place marks[MARK_COUNT];   // by MarkSlot
};

void InitDocumentPlaces(DocumentPlaces *places);
void FreeDocumentPlaces(DocumentPlaces *places);

// The document's entry from the file's bytes (its places empty when it has
// none). False when the bytes are not a state file: nothing is taken then.
bool ParseDocumentPlaces(const char *bytes, size_t size, const char *document, DocumentPlaces *places);
// The file's new bytes in a heap block (zero-terminated; the size in
// `*size`): the document's entry first, then the other documents' entries
// of the old bytes (null for none), as far as DOCUMENTS_KEPT. Null when
// memory runs out.
char *ComposeStateFile(const char *old_bytes, size_t old_size, const char *document,
                       const DocumentPlaces *places, size_t *size);

// What reading the file gave: STATE_READ with the places taken (or none for
// the document), otherwise why it was passed over; `broken` is set when the
// file was read but is not one of ours.
StateRead LoadDocumentPlaces(const char *document, DocumentPlaces *places, bool *broken);
// The document's entry written over the one in the file as it is now (the
// other documents' entries are kept unless the file cannot be trusted).
// 0 done, -1 when it could not be written.
int SaveDocumentPlaces(const char *document, const DocumentPlaces *places);
