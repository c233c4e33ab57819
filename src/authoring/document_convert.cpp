// The whole document is read into memory and converted in one pass by the
// host's converter, which stops at the first sequence it cannot take: the
// bytes of line ends are ASCII in all three encodings and pass as they are,
// so the line ends stay whatever they were. Where it stops, the character
// there is told by line and column before anything is written, so a refused
// conversion leaves no half-written file. The index file is then made from
// a scan of the file just written, as -M would make it.
#include "authoring/document_convert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_names.h"
#include "document/document.h"
#include "platform/code_conversion.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "text/encoding_detection.h"
#include "text/utf8.h"

namespace {

void Report(const char *path, const std::string &text) {
  OutHost(path);
  OutSequence(text.c_str());
}

// The whole file, read through the check every read of a document makes.
bool ReadWhole(const char *path, std::string *bytes, FileIdentity *identity) {
  ReadRefusal refusal;
  int handle = FileOpenReadChecked(path, &refusal);
  if (handle < 0) {
    const char *reason = std::strerror(errno);
    Report(path, ": error: the document cannot be read: ");
    if (refusal == READ_NOT_A_FILE) OutSequence("not a regular file");
    else if (refusal == READ_FOREIGN_LINK) OutSequence("a symbolic link of another user's, not followed");
    else OutHost(reason);
    OutSequence("\n");
    return false;
  }
  bool known = FileIdentityOfHandle(handle, identity) == 0;
  char chunk[65536];
  int64_t got;
  while ((got = FileRead(handle, chunk, sizeof chunk)) > 0) bytes->append(chunk, static_cast<size_t>(got));
  FileClose(handle);
  if (got < 0 || !known) {
    Report(path, ": error: the document cannot be read\n");
    return false;
  }
  return true;
}

// Line and column (both from 1, the column in bytes as the check counts
// them) of the byte at `at`.
void PlaceOf(const std::string &bytes, size_t at, long *line, long *column) {
  *line = 1;
  size_t start = 0;
  for (size_t i = 0; i < at; ++i)
    if (bytes[i] == '\n') {
      ++*line;
      start = i + 1;
    }
  *column = static_cast<long>(at - start) + 1;
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The character at `at` as a reader would name it: U+XXXX where it has a
// Unicode form, its bytes in hexadecimal otherwise.
std::string CharacterName(Encoding encoding, const std::string &bytes, size_t at, size_t length) {
  char text[64];
  uint32_t code = 0;
  if (encoding == ENC_UTF8) {
    DecodeUtf8(reinterpret_cast<const unsigned char *>(bytes.data()) + at, length, &code);
  } else {
    char utf8[16];
    size_t taken, written;
    if (ConvertEncoding(encoding, ENC_UTF8, bytes.data() + at, length, utf8, &taken, &written) != 0 ||
        taken != length ||
        DecodeUtf8(reinterpret_cast<const unsigned char *>(utf8), written, &code) == 0)
      code = 0;
  }
  std::string hex;
  for (size_t i = 0; i < length; ++i) hex += (i == 0 ? "" : " ") + Hex(static_cast<unsigned char>(bytes[at + i]));
  if (code == 0) return "the bytes " + hex;
  std::snprintf(text, sizeof text, "U+%04X", code);
  return std::string(text) + " (" + hex + ")";
}

// The converted bytes, or false after telling where the conversion stopped.
bool Convert(const char *path, const std::string &bytes, size_t start, Encoding from, Encoding to,
             std::string *converted) {
  size_t count = bytes.size() - start;
  converted->resize(3 * count + 1);
  size_t taken = 0, written = 0;
  if (ConvertEncoding(from, to, bytes.data() + start, count, &(*converted)[0], &taken, &written) != 0) {
    Report(path, std::string(": error: this host cannot convert from ") + EncodingName(from) + " to " +
                     EncodingName(to) + "\n");
    return false;
  }
  converted->resize(written);
  if (taken == count) return true;
  size_t at = start + taken;
  long line, column;
  PlaceOf(bytes, at, &line, &column);
  TextCharacter character = CharacterAt(from, bytes.data(), bytes.size(), at);
  std::string where = ":" + std::to_string(line) + ": error: ";
  if (!character.valid)
    Report(path, where + "byte " + Hex(static_cast<unsigned char>(bytes[at])) + " at column " +
                     std::to_string(column) + " is no character of " + EncodingName(from) +
                     "; nothing written (--check tells every such byte)\n");
  else
    Report(path, where + CharacterName(from, bytes, at, character.bytes) + " at column " + std::to_string(column) +
                     " has no form in " + EncodingName(to) + "; nothing written\n");
  return false;
}

// A name that must not be written: it reaches the document or its index
// file, whatever the names, or (without --force) something stands there.
bool MayWrite(const char *name, const FileIdentity &document, const FileIdentity *document_index, bool force) {
  FileIdentity there;
  if (FileIdentityOfName(name, &there) == 0 &&
      (SameFileIdentity(&there, &document) || (document_index != nullptr && SameFileIdentity(&there, document_index)))) {
    Report(name, ": error: is the document or its index file; never replaced\n");
    return false;
  }
  if (!force && NameTaken(name)) {
    Report(name, ": error: exists; --force replaces it\n");
    return false;
  }
  if (IsDirectory(name)) {
    Report(name, ": error: is a directory\n");
    return false;
  }
  return true;
}

bool WriteNew(const char *name, const std::string &bytes) {
  if (NameTaken(name) && FileDelete(name) != 0) {
    Report(name, ": error: cannot be replaced\n");
    return false;
  }
  int handle = FileCreateNew(name);
  if (handle < 0) {
    Report(name, ": error: cannot be written\n");
    return false;
  }
  if (FileWrite(handle, bytes.data(), bytes.size()) != 0 || FileSyncClose(handle) != 0) {
    Report(name, ": error: the write failed\n");
    FileDelete(name);
    return false;
  }
  return true;
}

}  // namespace

int ConvertDocument(const char *document_name, const Encoding *from, Encoding to, const char *output_name,
                    bool force) {
  std::string bytes;
  FileIdentity document_id;
  if (!ReadWhole(document_name, &bytes, &document_id)) {
    OutFlush();
    return CONVERT_UNREADABLE;
  }
  Encoding source = from != nullptr ? *from : DetectEncoding(bytes.data(), bytes.size());
  if (source == to) {
    Report(document_name, std::string(": error: the document is in ") + EncodingName(to) +
                              " already; nothing written (--encoding=NAME says what it is in)\n");
    OutFlush();
    return CONVERT_REFUSED;
  }
  // A byte-order mark is no part of the text: no reader needs one.
  size_t start = source == ENC_UTF8 ? Utf8BomBytes(bytes.data(), bytes.size()) : 0;
  char document_index[PATH_SIZE] = "", output_index[PATH_SIZE] = "";
  DeriveFileName(document_index, sizeof document_index, ".IDX", document_name);
  DeriveFileName(output_index, sizeof output_index, ".IDX", output_name);
  FileIdentity index_id;
  const FileIdentity *index_known = FileIdentityOfName(document_index, &index_id) == 0 ? &index_id : nullptr;
  std::string converted;
  bool fine = Convert(document_name, bytes, start, source, to, &converted);
  fine = fine && MayWrite(output_name, document_id, index_known, force);
  fine = fine && MayWrite(output_index, document_id, index_known, force);
  if (fine && std::strcmp(output_name, output_index) == 0) {
    Report(output_name, ": error: its index file would have the same name\n");
    fine = false;
  }
  if (!fine || !WriteNew(output_name, converted)) {
    OutFlush();
    return CONVERT_REFUSED;
  }
  Document *document = OpenDocument(output_name, nullptr);
  if (document == nullptr || SaveIndexFile(document, output_index) != 0) {
    Report(output_index, ": error: the index file cannot be written\n");
    if (document != nullptr) CloseDocument(document);
    OutFlush();
    return CONVERT_REFUSED;
  }
  CloseDocument(document);
  Report(output_name, std::string(": ") + EncodingName(to) + " from " + EncodingName(source) + ", " +
                          std::to_string(converted.size()) + " bytes; index file ");
  OutHost(output_index);
  OutSequence("\n");
  OutFlush();
  return CONVERT_DONE;
}
