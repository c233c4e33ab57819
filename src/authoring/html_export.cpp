// The pages are built from the viewer's own records: the index as the viewer
// opens it (its index file, else a scan), each topic as the topic loader
// builds it, and every text through the output layer's UTF-8 forms, so a page
// shows what the terminal shows. A double-byte character whose form is one
// column wide is followed by a blank, as on the terminal, and its form is
// held to one half-width cell; the page's font makes the wide forms exactly
// two cells, so the columns of a table drawn with box characters stay put.
#include "authoring/html_export.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/chain.h"
#include "base/file_names.h"
#include "base/name_table.h"
#include "base/reserve.h"
#include "document/document.h"
#include "document/text_format.h"
#include "document/topic_index.h"
#include "document/topic_lines.h"
#include "document/topic_loading.h"
#include "document/topic_records.h"
#include "platform/files.h"
#include "platform/output.h"
#include "text/sjis.h"

namespace {

const char LIST_PAGE[] = "topics.html";
const char MAIN_PAGE[] = "index.html";
const size_t NAME_PART_LIMIT = 48;  // bytes of a page name taken from the topic name

// A page's file name is made again from its place and name whenever it is
// needed: kept for each of 200,000 topics, the names were a heap block each.
struct PageEntry {
  const IndexEntry *entry;
  bool first_of_name;  // a lookup by this name reaches this entry
};

// A page as it is written: its text goes to the file whenever a stretch of
// it has gathered, so a page of a topic of any length holds only that much.
const size_t PAGE_STRETCH = 64 * 1024;
struct PageOut {
  int handle;
  std::string html;
  bool failed;
};

void Drain(PageOut *out, bool all) {
  if (!all && out->html.size() < PAGE_STRETCH) return;
  if (!out->failed && !out->html.empty() && FileWrite(out->handle, out->html.data(), out->html.size()) != 0)
    out->failed = true;
  out->html.clear();
}

// HTML text of UTF-8: every character that mark-up could take is escaped.
// The runs between those characters go in whole.
void AppendEscaped(std::string *html, const char *utf8, size_t length) {
  size_t run = 0;
  for (size_t i = 0; i < length; ++i) {
    const char *entity;
    switch (utf8[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    html->append(utf8 + run, i - run);
    *html += entity;
    run = i + 1;
  }
  html->append(utf8 + run, length - run);
}
void AppendEscaped(std::string *html, const std::string &utf8) { AppendEscaped(html, utf8.data(), utf8.size()); }

// Text from the document, in its encoding, shown as the terminal shows it,
// escaped.
std::string Escaped(const char *text, size_t length) {
  std::string html;
  AppendEscaped(&html, OutConvertUtf8In(DocumentEncoding(), text, length));
  return html;
}
std::string Escaped(const char *text) { return Escaped(text, std::strlen(text)); }

// Bytes of one character at `at`, as the output layer takes them: a
// character of the document's encoding, or one byte that is none.
size_t CharacterLength(const unsigned char *at, const unsigned char *end) {
  return CharacterAt(DocumentEncoding(), reinterpret_cast<const char *>(at), static_cast<size_t>(end - at), 0).bytes;
}

// Display text from `from` to `to`, each character in its terminal form;
// a form one column wide that stands for a double-byte character goes into a
// cell of one half-width column, followed by its blank.
void AppendDisplayText(std::string *html, const char *text, size_t from, size_t to) {
  static const char NARROW_OPEN[] = "<span class=\"n\">";
  static const char NARROW_CLOSE[] = "</span> ";
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  const bool sjis = DocumentEncoding() == ENC_SJIS;
  // A Shift-JIS document's pairs take their forms here, and go into the page
  // a stretch at a time.
  char gathered[2048];
  size_t used = 0;
  size_t at = from;
  while (at < to) {
    if (used > sizeof gathered - 64) {
      html->append(gathered, used);
      used = 0;
    }
    size_t length = CharacterLength(bytes + at, bytes + to);
    if (sjis && length == 2) {
      // A pair's form holds no byte that mark-up could take.
      size_t made = OutPairUtf8(bytes[at], bytes[at + 1], gathered + used);
      if (made > 1 && gathered[used + made - 1] == ' ') {
        char form[8];
        std::memcpy(form, gathered + used, made - 1);
        std::memcpy(gathered + used, NARROW_OPEN, sizeof NARROW_OPEN - 1);
        used += sizeof NARROW_OPEN - 1;
        std::memcpy(gathered + used, form, made - 1);
        used += made - 1;
        std::memcpy(gathered + used, NARROW_CLOSE, sizeof NARROW_CLOSE - 1);
        used += sizeof NARROW_CLOSE - 1;
      } else {
        used += made;
      }
      at += 2;
      continue;
    }
    html->append(gathered, used);
    used = 0;
    // A run of printable ASCII is its own form.
    size_t run = at;
    while (run < to && bytes[run] >= 0x20 && bytes[run] < 0x7F) ++run;
    if (run > at) {
      AppendEscaped(html, text + at, run - at);
      at = run;
      continue;
    }
    std::string form = OutConvertUtf8In(DocumentEncoding(), text + at, length);
    // A character of two columns whose form takes one is followed by the
    // blank that keeps its columns; one that takes a single column (in a
    // UTF-8 document, by its East Asian width) is held to one cell, however
    // wide the font draws it.
    if (length >= 2 && form.size() > 1 && form.back() == ' ') {
      form.pop_back();
      *html += NARROW_OPEN;
      AppendEscaped(html, form);
      *html += NARROW_CLOSE;
    } else if (DocumentEncoding() == ENC_UTF8 && length >= 2 &&
               CharacterColumns(ENC_UTF8, text, to, at, AmbiguousColumns()) == 1) {
      *html += NARROW_OPEN;
      AppendEscaped(html, form);
      *html += "</span>";
    } else {
      AppendEscaped(html, form);
    }
    at += length;
  }
  html->append(gathered, used);
}

// A page name from the topic's place in the index and its name: only small
// letters, digits and "-", the same on every file system whatever it folds,
// and never one of the fixed pages' names. The place makes it unique.
std::string PageFile(size_t place, const char *name) {
  static const char HEX[] = "0123456789abcdef";
  // "t", the place, "-", the name's part (a byte may take two letters past
  // the limit) and ".html".
  char file[24 + 1 + NAME_PART_LIMIT + 2 + 6];
  int length = std::snprintf(file, 24, "t%05zu", place + 1);
  size_t at = length > 0 ? static_cast<size_t>(length) : 0;
  size_t part_start = at + 1;
  size_t end = part_start;
  for (const unsigned char *from = reinterpret_cast<const unsigned char *>(name); *from != 0; ++from) {
    if (end - part_start >= NAME_PART_LIMIT) break;
    unsigned char b = *from;
    if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
      file[end++] = static_cast<char>(b);
    } else if (b >= 'A' && b <= 'Z') {
      file[end++] = static_cast<char>(b - 'A' + 'a');
    } else {
      file[end++] = HEX[b >> 4];
      file[end++] = HEX[b & 15];
    }
  }
  if (end > part_start) {
    file[at] = '-';
    at = end;
  }
  std::memcpy(file + at, ".html", 5);
  return std::string(file, at + 5);
}

struct Site {
  std::vector<PageEntry> pages;  // in index order
  NameTable first_of_name;       // each name's first page
  size_t main_place = SIZE_MAX;  // the page that is index.html, if any
};

std::string FileOf(const Site &site, size_t place) {
  return place == site.main_place ? std::string(MAIN_PAGE) : PageFile(place, site.pages[place].entry->name);
}

// The pages' names, as the name table asks for them.
struct PageNames {
  const std::vector<PageEntry> *pages;
  const char *operator()(uint32_t place, size_t *length) const {
    const char *name = (*pages)[place].entry->name;
    *length = std::strlen(name);
    return name;
  }
};

// The page a lookup by that name reaches, as the viewer's index lookup does.
const PageEntry *FindPage(const Site &site, const char *name) {
  size_t length = std::strlen(name);
  uint32_t place = FindName(site.first_of_name, name, length, NameKeyOf(name, length), PageNames{&site.pages});
  return place == NO_NAME ? nullptr : &site.pages[place];
}

const char STYLE[] =
    "body{margin:1em;background:#fff;color:#111}"
    "nav{font-family:sans-serif;margin:.5em 0}nav a{margin-right:1em}"
    "h1{font-size:1.2em;font-family:sans-serif}"
    // A CJK monospace face whose wide glyphs are exactly two half-width cells.
    "pre,.topics{font-family:\"IPAGothic\",\"IPA\\30B4\\30B7\\30C3\\30AF\",\"Noto Sans Mono CJK JP\","
    "\"VL Gothic\",monospace;font-size:16px;line-height:1.25;font-variant-ligatures:none;"
    "font-kerning:none;letter-spacing:0}"
    "pre{white-space:pre;overflow-x:auto}"
    ".n{display:inline-block;width:1ch;white-space:pre}"
    ".command{text-decoration:underline dotted;cursor:help}"
    ".missing{text-decoration:underline wavy}";

std::string PageHead(const std::string &title) {
  return "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
         // The pages need no script and load nothing from elsewhere.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "img-src 'none'; script-src 'none'\">\n"
         "<title>" + title + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
}

std::string Navigation(const Site &site, size_t place) {
  const std::vector<PageEntry> &pages = site.pages;
  std::string html = "<nav>";
  if (place > 0)
    html += "<a rel=\"prev\" href=\"" + FileOf(site, place - 1) + "\">previous: " +
            Escaped(pages[place - 1].entry->name) + "</a>";
  html += "<a href=\"" + std::string(LIST_PAGE) + "\">topics</a>";
  html += "<a href=\"" + std::string(MAIN_PAGE) + "\">main</a>";
  if (place + 1 < pages.size())
    html += "<a rel=\"next\" href=\"" + FileOf(site, place + 1) + "\">next: " +
            Escaped(pages[place + 1].entry->name) + "</a>";
  return html + "</nav>\n";
}

// One Line of a topic, with its hotspots (those of this line, in column
// order) as links, commands and missing links.
void AppendLine(std::string *html, const char *text, const std::vector<const Hotspot *> &spots,
                const Site &site) {
  size_t length = std::strlen(text);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  size_t at = 0;
  for (const Hotspot *spot : spots) {
    size_t begin = static_cast<size_t>(spot->column);
    if (begin < at || begin >= length) continue;
    // The viewer marks the hotspot's text over the line from its column.
    size_t end = begin;
    size_t wanted = begin + std::strlen(spot->text);
    while (end < wanted && end < length) end += CharacterLength(bytes + end, bytes + length);
    AppendDisplayText(html, text, at, begin);
    if (spot->target[0] == '@') {
      *html += "<span class=\"command\" title=\"command, not run here: " + Escaped(spot->target + 1) + "\">";
    } else if (const PageEntry *page = FindPage(site, spot->target)) {
      *html += "<a href=\"" + FileOf(site, static_cast<size_t>(page - site.pages.data())) + "\">";
    } else {
      *html += "<span class=\"missing\" title=\"no such topic: " + Escaped(spot->target) + "\">";
    }
    AppendDisplayText(html, text, begin, end);
    *html += spot->target[0] != '@' && FindPage(site, spot->target) != nullptr ? "</a>" : "</span>";
    at = end;
  }
  AppendDisplayText(html, text, at, length);
  *html += "\n";
}

void TopicPage(PageOut *out, const Topic *topic, const Site &site, size_t place) {
  const std::vector<PageEntry> &pages = site.pages;
  std::string name = Escaped(pages[place].entry->name);
  std::string title = name + (DocumentTitle()[0] != '\0' ? " - " + Escaped(DocumentTitle()) : "");
  std::string &html = out->html;
  html += PageHead(title);
  html += Navigation(site, place);
  if (DocumentTitle()[0] != '\0') html += "<p class=\"document\">" + Escaped(DocumentTitle()) + "</p>\n";
  html += "<h1>" + name + "</h1>\n<pre>";
  const Chain *spot_link = topic->hotspots.link;
  LineIndex line_index = 0;
  for (const Chain *at = topic->lines.link; at != END_MARK; at = at->link, ++line_index) {
    std::vector<const Hotspot *> spots;
    while (spot_link != END_MARK && RecordOf<Hotspot>(const_cast<Chain *>(spot_link))->line == line_index) {
      spots.push_back(RecordOf<Hotspot>(const_cast<Chain *>(spot_link)));
      spot_link = spot_link->link;
    }
    AppendLine(&html, RecordOf<Line>(const_cast<Chain *>(at))->text, spots, site);
    Drain(out, false);
  }
  html += "</pre>\n";
  html += Navigation(site, place);
  html += "</body>\n</html>\n";
}

void ListPage(PageOut *out, const Site &site) {
  std::string title = DocumentTitle()[0] != '\0' ? Escaped(DocumentTitle()) : "topics";
  std::string &html = out->html;
  html += PageHead(title + " - topics");
  html += "<nav><a href=\"" + std::string(MAIN_PAGE) + "\">main</a></nav>\n<h1>" + title + "</h1>\n<ol class=\"topics\">\n";
  for (size_t place = 0; place < site.pages.size(); ++place) {
    html += "<li><a href=\"" + FileOf(site, place) + "\">" + Escaped(site.pages[place].entry->name) + "</a></li>\n";
    Drain(out, false);
  }
  html += "</ol>\n</body>\n</html>\n";
}

std::string JoinPath(const char *directory, const std::string &file) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + file;
}

void ReportPath(const std::string &path, const char *what) {
  OutHost(path.c_str());
  OutSequence(what);
}

// Every page is made in the directory opened once, by its name alone, so no
// name on the way can be swapped for a link between one page and the next.
// `make` puts the page's text into the PageOut it is given.
template <typename Make>
int WritePage(int directory, const char *out_directory, const std::string &file, bool force, Make make) {
  int handle = FileCreateAt(directory, file.c_str(), force);
  if (handle < 0) {
    ReportPath(JoinPath(out_directory, file), ": error: cannot be written\n");
    return -1;
  }
  PageOut out{handle, std::string(), false};
  out.html.reserve(PAGE_STRETCH + LINE_BUFFER_SIZE * 16);
  make(&out);
  Drain(&out, true);
  FileClose(handle);
  if (out.failed) {
    ReportPath(JoinPath(out_directory, file), ": error: the write failed\n");
    return -1;
  }
  return 0;
}

// The directory the pages go into, made when nothing stands under its name:
// a link there is followed only under the rule every read follows (files.h),
// so another user's link in a shared directory sends no page elsewhere. The
// handle, or -1 after the message.
int OpenOutDirectory(const char *out_directory) {
  if (!NameTaken(out_directory) && MakeDirectory(out_directory) != 0) {
    ReportPath(out_directory, ": error: the directory cannot be made\n");
    return -1;
  }
  ReadRefusal refusal;
  int directory = DirectoryOpen(out_directory, &refusal);
  if (directory >= 0) return directory;
  if (refusal == READ_FOREIGN_LINK)
    ReportPath(out_directory, ": error: a symbolic link of another user's; not followed\n");
  else if (refusal == READ_NOT_A_FILE)
    ReportPath(out_directory, ": error: not a directory\n");
  else
    ReportPath(out_directory, ": error: the directory cannot be opened\n");
  return -1;
}

}  // namespace

int ExportHtml(const char *out_directory, const char *document_name, bool force, OpenFailure *failure,
               const Encoding *encoding) {
  char index_name[4096] = "";
  DeriveFileName(index_name, sizeof index_name, ".IDX", document_name);
  Document *document = OpenDocument(document_name, index_name, failure);
  if (document == nullptr) return 2;
  // The topics are loaded and their names compared by the encoding the
  // document is read as.
  SetDocumentEncoding(encoding != nullptr ? *encoding : document->found_encoding);
  Site site;
  std::vector<PageEntry> &pages = site.pages;
  bool main_given = false;
  size_t entries = 0;
  for (const Chain *at = DocumentIndex(document)->link; at != END_MARK; at = at->link) ++entries;
  if (!StartNameTable(&site.first_of_name, entries)) {
    CloseDocument(document);
    return EXPORT_NO_MEMORY;
  }
  pages.reserve(entries);
  for (const Chain *at = DocumentIndex(document)->link; at != END_MARK; at = at->link) {
    const IndexEntry *entry = RecordOf<IndexEntry>(const_cast<Chain *>(at));
    size_t length = std::strlen(entry->name);
    // The page is named in the table before it is pushed: the table asks for
    // the names of the pages already there only.
    uint32_t place = static_cast<uint32_t>(pages.size());
    bool first = AddName(&site.first_of_name, entry->name, length, NameKeyOf(entry->name, length), place,
                         PageNames{&pages}) == place;
    if (first && !main_given && NamesEqual(entry->name, "main")) {
      site.main_place = place;
      main_given = true;
    }
    pages.push_back(PageEntry{entry, first});
  }
  // The files the export writes: the list, index.html when no topic is it,
  // and a page for each topic.
  size_t fixed = main_given ? 1 : 2;
  size_t file_count = fixed + pages.size();
  auto file_name = [&](size_t i) {
    return i == 0 ? std::string(LIST_PAGE) : i < fixed ? std::string(MAIN_PAGE) : FileOf(site, i - fixed);
  };

  int status = 0;
  int directory = OpenOutDirectory(out_directory);
  if (directory < 0) status = 1;
  FileIdentity document_id, index_id;
  bool document_known = StreamIdentity(document->file, &document_id) == 0;
  bool index_known = FileIdentityOfName(index_name, &index_id) == 0;
  // Each name is looked at once; the few that stand already are looked at
  // again below.
  std::vector<size_t> standing;
  for (size_t i = 0; i < file_count && directory >= 0; ++i) {
    FileIdentity page;
    if (FileIdentityAt(directory, file_name(i).c_str(), &page) == 0) standing.push_back(i);
  }
  for (size_t k = 0; k < standing.size() && status == 0; ++k) {
    // The document and its index file are never replaced, whatever name
    // reaches them, --force or not: the pages would stand in their place
    // with no backup.
    FileIdentity page;
    std::string file = file_name(standing[k]);
    if (FileIdentityAt(directory, file.c_str(), &page) != 0) continue;
    if ((document_known && SameFileIdentity(&page, &document_id)) ||
        (index_known && SameFileIdentity(&page, &index_id))) {
      ReportPath(JoinPath(out_directory, file), ": error: is the document or its index file; never replaced\n");
      status = 1;
    }
  }
  if (status == 0 && !force) {
    // Nothing is written while anything would be replaced.
    for (size_t i : standing) {
      std::string file = file_name(i);
      FileIdentity page;
      if (FileIdentityAt(directory, file.c_str(), &page) != 0) continue;
      ReportPath(JoinPath(out_directory, file), ": error: exists; --force replaces it\n");
      status = 1;
    }
  }
  if (status == 0) {
    auto list = [&](PageOut *out) { ListPage(out, site); };
    if (WritePage(directory, out_directory, LIST_PAGE, force, list) != 0) status = 1;
    if (!main_given && WritePage(directory, out_directory, MAIN_PAGE, force, list) != 0) status = 1;
    for (size_t place = 0; place < pages.size() && status == 0; ++place) {
      Topic *topic = LoadTopicFile(document->file, pages[place].entry->offset, pages[place].entry->name);
      // A page walks the whole hotspot chain.
      if (topic == nullptr || !LinkAllHotspots(topic)) {
        if (topic != nullptr) FreeTopic(topic);
        status = EXPORT_NO_MEMORY;
        break;
      }
      auto page = [&](PageOut *out) { TopicPage(out, topic, site, place); };
      if (WritePage(directory, out_directory, FileOf(site, place), force, page) != 0) status = 1;
      FreeTopic(topic);
    }
  }
  if (directory >= 0) FileClose(directory);
  FreeNameTable(&site.first_of_name);
  CloseDocument(document);
  OutFlush();
  return status;
}
