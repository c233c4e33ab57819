// The web pages of a document: what --html writes and refuses to write, and
// the pages opened in a real browser, clicked through and measured.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "authoring/browser.h"
#include "authoring/html_export.h"
#include "document/document.h"
#include "platform/heap.h"
#include "support/run_command.h"
#include "support/encodings.h"
#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

// The absolute path matters to its callers: file URLs need one, and a symbolic link with a
// relative target would be resolved from the directory that holds the link.
std::string Here() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
}

// The text in more is appended as it stands, unquoted, so it can carry options; it has to begin
// with a blank, as in " --force".
CommandRun Export(const std::string &out, const std::string &document, const std::string &more = "") {
  return RunCommand("LC_ALL=C.UTF-8 " + ShellQuote(KOVEX_BINARY) + " --html " + ShellQuote(out) + " " +
                    ShellQuote(document) + more);
}

// A directory that cannot be opened gives an empty set, the same as one without files. Leaving out
// names that begin with a dot drops the entries for the directory itself and its parent, and the
// set makes comparisons independent of the order readdir gives.
std::set<std::string> FilesIn(const std::string &directory) {
  std::set<std::string> names;
  DIR *listing = opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (struct dirent *entry = readdir(listing))
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  closedir(listing);
  return names;
}

TEST(HtmlExport, PageNamesAreSafeAndUniqueForEveryName) {
  // Nine topics whose names are awkward as file names: two that differ only in case, path
  // separators, the parent directory, a device name, Japanese, an empty name and one equal to a
  // fixed page. The @ line starts a topic too, the ninth, hence the number t00009 below. Main has
  // no numbered page, so eight numbered pages, index.html and topics.html make ten files.
  WriteBytes("names.txt", CrLf({"Topic:main", "<Intro>", "Topic:Intro", "Topic:intro", "Topic:a/b\\c:d",
                                "Topic:..", "Topic:CON", "Topic:" + Sjis("索引"), "Topic:", "@index"}));
  CommandRun run = Export("names", "names.txt");
  ASSERT_EQ(run.status, 0) << run.output;
  std::set<std::string> files = FilesIn("names");
  // A page per topic, the list of topics, and main's page as index.html.
  EXPECT_EQ(files.size(), 10u);
  // Only lower-case letters, digits and inner hyphens before the ending, so no name can leave the
  // directory or hide behind a dot, and names that differ here still differ on a file system that
  // ignores case.
  const std::regex safe("[a-z0-9][a-z0-9-]*\\.html");
  std::set<std::string> folded;
  for (const std::string &file : files) {
    EXPECT_TRUE(std::regex_match(file, safe)) << file;
    folded.insert(file);
  }
  EXPECT_EQ(folded.size(), files.size());
  EXPECT_EQ(files.count("index.html"), 1u);
  EXPECT_EQ(files.count("topics.html"), 1u);
  EXPECT_EQ(files.count("t00009-index.html"), 1u);  // not the fixed page of that name
}

// A document that cannot be opened: the viewer's words for it and the host's
// reason on standard error, and nothing made.
TEST(HtmlExport, ADocumentThatCannotBeOpenedIsToldAndNothingIsWritten) {
  std::remove("no_such_document.txt");
  CommandRun run = Export("never_made", "no_such_document.txt");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "ファイルをオープン出来ません: no_such_document.txt: No such file or directory\n\n");
  EXPECT_TRUE(FilesIn("never_made").empty());
}

TEST(HtmlExport, ExistingFilesAreReplacedOnlyWhenForced) {
  WriteBytes("small.txt", CrLf({"Topic:main", "text", "Topic:other"}));
  ASSERT_EQ(Export("out", "small.txt").status, 0);
  std::string page = ReadBytes("out/index.html");
  WriteBytes("outside.txt", "keep me");
  // The page has to go first, because symlink fails when the name already exists.
  std::remove("out/t00002-other.html");
  ASSERT_EQ(symlink((Here() + "/outside.txt").c_str(), "out/t00002-other.html"), 0);

  CommandRun refused = Export("out", "small.txt");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("out/index.html: error: exists; --force replaces it"), std::string::npos);
  // A refused export must leave the old page byte for byte as it was, not merely report the
  // refusal.
  EXPECT_EQ(ReadBytes("out/index.html"), page);

  CommandRun forced = Export("out", "small.txt", " --force");
  EXPECT_EQ(forced.status, 0) << forced.output;
  EXPECT_EQ(ReadBytes("outside.txt"), "keep me");  // the link was replaced, not followed
  struct stat info;
  // lstat looks at the entry itself. stat would follow a surviving link to outside.txt and report
  // a regular file, so the check below would pass for the wrong reason.
  ASSERT_EQ(lstat("out/t00002-other.html", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));

  // Status 2 is for a document that cannot be read or an argument that is missing; status 1, as
  // above, is for output that cannot be written.
  EXPECT_EQ(Export("out2", "no-such.txt").status, 2);
  EXPECT_EQ(RunCommand(ShellQuote(KOVEX_BINARY) + " --html out3").status, 2);
}

// OUTDIR as a link that another user planted in a shared sticky directory
// sent the pages wherever it pointed, and --force replaced what was there.
// Such a link is refused, with --force or without; the user's own link, and
// a link in a directory whose owner made it, are followed.
TEST(HtmlExport, AnotherUsersLinkAsTheDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user's can be made by root alone";
  const int nobody = 65534;
  std::string here = Here();
  ASSERT_EQ(mkdir("shared", 01777), 0);
  ASSERT_EQ(chmod("shared", 01777), 0);
  ASSERT_EQ(mkdir("nobodys", 0755), 0);
  ASSERT_EQ(chown("nobodys", nobody, nobody), 0);
  ASSERT_EQ(mkdir("victim", 0755), 0);
  WriteBytes("victim/index.html", "the victim's page");
  WriteBytes("linked.txt", CrLf({"Topic:main", "text"}));
  ASSERT_EQ(symlink((here + "/victim").c_str(), "shared/planted"), 0);
  ASSERT_EQ(lchown("shared/planted", nobody, nobody), 0);
  for (const char *more : {"", " --force"}) {
    SCOPED_TRACE(more);
    CommandRun run = Export("shared/planted", "linked.txt", more);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("shared/planted: error: a symbolic link of another user's; not followed"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(FilesIn("victim"), std::set<std::string>{"index.html"});
    EXPECT_EQ(ReadBytes("victim/index.html"), "the victim's page");
  }
  ASSERT_EQ(mkdir("mine", 0755), 0);
  ASSERT_EQ(symlink((here + "/mine").c_str(), "shared/own"), 0);
  ASSERT_EQ(mkdir("theirs", 0755), 0);
  ASSERT_EQ(symlink((here + "/theirs").c_str(), "nobodys/site"), 0);
  ASSERT_EQ(lchown("nobodys/site", nobody, nobody), 0);
  EXPECT_EQ(Export("shared/own", "linked.txt").status, 0);
  EXPECT_EQ(FilesIn("mine"), (std::set<std::string>{"index.html", "topics.html"}));
  EXPECT_EQ(Export("nobodys/site", "linked.txt").status, 0);
  EXPECT_EQ(FilesIn("theirs"), (std::set<std::string>{"index.html", "topics.html"}));
}

// "--html . topics.html --force" replaced the document with the list page.
// A page whose name reaches the document or its index file (under its own
// name or a hard link) is refused, and nothing is written; a symbolic link
// of that name is no document, and is replaced as itself.
TEST(HtmlExport, APageNeverReplacesTheDocumentOrItsIndexFile) {
  const std::string text = CrLf({"Title:T", "Topic:main", "text <other>", "Topic:other", "more"});
  ASSERT_EQ(mkdir("self", 0755), 0);
  const struct {
    const char *id;
    const char *document;
    const char *hard_link;  // a page name made a hard link of the document's index file, or null
    const char *refused;    // the page reported
  } cases[] = {
      {"the list page", "self/topics.html", nullptr, "self/topics.html"},
      {"the main page", "self/index.html", nullptr, "self/index.html"},
      {"a topic's page", "self/t00002-other.html", nullptr, "self/t00002-other.html"},
      {"the index file under a page's name", "self/doc.txt", "self/t00002-other.html", "self/t00002-other.html"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(RunCommand("rm -rf self && mkdir self").status, 0);
    WriteBytes(c.document, text);
    if (c.hard_link != nullptr) {
      ASSERT_EQ(RunCommand("LC_ALL=C.UTF-8 " + ShellQuote(KOVEX_BINARY) + " -M " + ShellQuote(c.document) +
                           " </dev/null >/dev/null 2>&1")
                    .status,
                0);
      ASSERT_EQ(link("self/doc.IDX", c.hard_link), 0);
    }
    std::string index = c.hard_link != nullptr ? ReadBytes("self/doc.IDX") : "";
    for (const char *more : {"", " --force"}) {
      CommandRun run = Export("self", c.document, more);
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.output.find(std::string(c.refused) + ": error: is the document or its index file; never replaced"),
                std::string::npos)
          << run.output;
      EXPECT_EQ(ReadBytes(c.document), text);
      if (c.hard_link != nullptr) { EXPECT_EQ(ReadBytes("self/doc.IDX"), index); }
    }
  }
  // A link named like the list page that points at the document is replaced,
  // not followed: the document stays.
  ASSERT_EQ(RunCommand("rm -rf self && mkdir self").status, 0);
  WriteBytes("self-doc.txt", text);
  ASSERT_EQ(symlink((Here() + "/self-doc.txt").c_str(), "self/topics.html"), 0);
  EXPECT_EQ(Export("self", "self-doc.txt", " --force").status, 0);
  EXPECT_EQ(ReadBytes("self-doc.txt"), text);
}

// Memory that runs out at any allocation of the export is given back to the
// caller (an open that found no memory, or EXPORT_NO_MEMORY), never ends the
// run from inside, and leaves no block held.
TEST(HtmlExport, MemoryThatRunsOutAnywhereIsGivenBack) {
  WriteBytes("short_of_memory.txt", CrLf({"Topic:main", "<other> and <third>", "Topic:other", "text", "Topic:third"}));
  std::remove("short_of_memory.IDX");
  long live = HeapLiveBlocks();
  HeapResetCounts();
  ASSERT_EQ(ExportHtml("short_of_memory", "short_of_memory.txt", true, nullptr), 0);
  long allocations = HeapAllocations();
  EXPECT_EQ(HeapLiveBlocks(), live);
  std::set<int> statuses;
  for (long failing = 1; failing <= allocations; ++failing) {
    OpenFailure failure{};
    HeapFailAt(failing);
    int status = ExportHtml("short_of_memory", "short_of_memory.txt", true, &failure);
    HeapFailNever();
    statuses.insert(status);
    if (status == 2) {
      EXPECT_EQ(failure.read, READ_NO_MEMORY) << failing;
    } else if (status != 0) {
      EXPECT_EQ(status, EXPORT_NO_MEMORY) << failing;
    }
    EXPECT_EQ(HeapLiveBlocks(), live) << failing;
  }
  EXPECT_EQ(statuses.count(EXPORT_NO_MEMORY), 1u);
  EXPECT_EQ(ExportHtml("short_of_memory", "short_of_memory.txt", true, nullptr), 0);
}

TEST(HtmlExport, WithoutMainTheListIsTheFirstPage) {
  WriteBytes("nomain.txt", CrLf({"Topic:first", "<second>", "Topic:second"}));
  ASSERT_EQ(Export("nomain", "nomain.txt").status, 0);
  // With no main, both topics keep their numbered pages and index.html is free to hold a copy of
  // the topic list.
  EXPECT_EQ(FilesIn("nomain"), (std::set<std::string>{"index.html", "topics.html", "t00001-first.html",
                                                      "t00002-second.html"}));
  EXPECT_EQ(ReadBytes("nomain/index.html"), ReadBytes("nomain/topics.html"));
  // A regular file stands where the output directory would have to be, so the export fails with 1.
  WriteBytes("a-file", "x");
  EXPECT_EQ(Export("a-file", "nomain.txt").status, 1);
}

// The browser, started once for the tests below; a test fails (never
// skips) when the pages or the browser cannot be had.
struct InBrowser : ::testing::Test {
  static Browser browser;
  static std::string site;
  static std::string trouble;  // why the browser cannot be used; empty when it can
  static bool tried;
  static void Prepare() {
    tried = true;
    site = Here() + "/site";
    mkdir(site.c_str(), 0700);
    WriteBytes("pages.txt", Pages());
    WriteBytes("pages-euc.txt", Encoded(ENC_EUC_JP, Utf8(Pages())));
    WriteBytes("pages-utf8.txt", Utf8(Pages()));
    CommandRun guide = Export(site + "/guide", std::string(KOVEX_SOURCE_DIR) + "/samples/guide.txt");
    CommandRun pages = Export(site + "/pages", "pages.txt");
    // Box-drawing rows read as well in Shift-JIS as in EUC-JP, so the
    // encoding is named; UTF-8 is found.
    CommandRun euc = Export(site + "/pages-euc", "pages-euc.txt", " --encoding=euc-jp");
    CommandRun utf8 = Export(site + "/pages-utf8", "pages-utf8.txt");
    if (guide.status != 0 || pages.status != 0 || euc.status != 0 || utf8.status != 0)
      trouble = "the export failed: " + guide.output + pages.output + euc.output + utf8.output;
    else if (BrowserProgram().empty()) trouble = "no headless Chromium: scripts/test.sh installs chromium-headless-shell";
    else if (!StartBrowser(&browser, Here())) trouble = "the browser did not start";
  }
  static void TearDownTestSuite() { StopBrowser(&browser); }
  void SetUp() override {
    if (!tried) Prepare();
    ASSERT_EQ(trouble, "");
  }
  static std::vector<std::string> TableRows() {
    return {"┌──────┬────┐", "│日本語│αβ│", "├──────┼────┤", "│ｶﾅ ab │表示│", "└──────┴────┘"};
  }
  static std::string Pages() {
    std::vector<std::string> lines = {"Title:" + Sjis("表と危ない文字"), "Topic:main", Sjis("<表:table>"),
                                      "<hostile>", "Topic:table"};
    for (const std::string &row : TableRows()) lines.push_back(Sjis(row));
    lines.push_back("Topic:hostile");
    lines.push_back("a <script>alert(1)</script> b");
    lines.push_back("\"><img src=x onerror=alert(2)> and \\<script\\>alert(3)\\</script\\>");
    lines.push_back("<run:@echo \"\\>\\<img src=x onerror=alert(4)\\>>");
    lines.push_back("Topic:\"><img src=x onerror=alert(5)><script>alert(6)</script>");
    lines.push_back("text");
    std::string document;
    for (const std::string &line : lines) document += line + "\r\n";
    return document;
  }
};
Browser InBrowser::browser;
std::string InBrowser::site;
std::string InBrowser::trouble;
bool InBrowser::tried = false;

TEST_F(InBrowser, ClickingALinkOpensItsTopic) {
  ASSERT_TRUE(OpenPage(&browser, "file://" + site + "/guide/index.html"));
  ASSERT_TRUE(WaitForPage(&browser, "/guide/index.html"));
  EXPECT_EQ(Evaluate(&browser, "document.querySelector('h1').textContent"), "main");
  // Scrolls the first link of the text into view and returns its centre in window coordinates, its
  // target and its label, parted by blanks. The scrolling must come before the measuring, or the
  // point could lie outside the window.
  std::string point = Evaluate(&browser,
                               "(() => { const a = document.querySelector('pre a'); a.scrollIntoView();"
                               " const r = a.getBoundingClientRect();"
                               " return (r.left + r.width / 2) + ' ' + (r.top + r.height / 2) + ' ' +"
                               " a.getAttribute('href') + ' ' + a.textContent; })()");
  double x = 0, y = 0;
  char href[256] = "", text[256] = "";
  // A %s stops at a blank, so this relies on a target and label without any; the width 255 leaves
  // room for the closing zero in 256 bytes.
  ASSERT_EQ(std::sscanf(point.c_str(), "%lf %lf %255s %255s", &x, &y, href, text), 4) << point;
  EXPECT_STREQ(text, "はじめに");
  ASSERT_TRUE(Click(&browser, x, y));
  // The address must have changed before the heading is read, or the query could still be answered
  // by the old page.
  ASSERT_TRUE(WaitForPage(&browser, std::string("/guide/") + href)) << Evaluate(&browser, "location.href");
  EXPECT_EQ(Evaluate(&browser, "document.querySelector('h1').textContent"), "intro");
  std::string shown = Evaluate(&browser, "document.querySelector('pre').innerText");
  EXPECT_NE(shown.find("はじめに"), std::string::npos) << shown;
  EXPECT_NE(shown.find("表示するビューアです。文書は Shift-JIS で書かれ"), std::string::npos) << shown;
  EXPECT_EQ(Evaluate(&browser, "document.title"), "intro - kovex 利用の手引き");
  // Next and previous follow the index order.
  EXPECT_EQ(Evaluate(&browser, "document.querySelector('a[rel=prev]').getAttribute('href')"), "index.html");
  EXPECT_EQ(Evaluate(&browser, "document.querySelector('a[rel=next]').getAttribute('href')"), "t00003-screen.html");
}

// Each row's closing character stands at its column times the width of one
// half-width cell, the columns being the viewer's for the document's
// encoding: in Shift-JIS and EUC-JP double-byte characters take two cells,
// the box-drawing and Greek ones (one column wide in Unicode) with their
// blank, half-width katakana one; in UTF-8 each character takes its East
// Asian width, the ambiguous ones a single cell, as on a terminal that
// draws them narrow.
struct ColumnSite {
  const char *site;
  Encoding encoding;
};
class InBrowserColumns : public InBrowser, public ::testing::WithParamInterface<ColumnSite> {};
INSTANTIATE_TEST_SUITE_P(Encodings, InBrowserColumns,
                         ::testing::Values(ColumnSite{"pages", ENC_SJIS}, ColumnSite{"pages-euc", ENC_EUC_JP},
                                           ColumnSite{"pages-utf8", ENC_UTF8}),
                         [](const ::testing::TestParamInfo<ColumnSite> &info) {
                           return std::string(info.param.site).substr(std::string(info.param.site).find('-') + 1);
                         });

TEST_P(InBrowserColumns, ColumnsOfWideTextStayInPlace) {
  const ColumnSite &c = GetParam();
  std::string page = std::string("/") + c.site + "/t00002-table.html";
  ASSERT_TRUE(OpenPage(&browser, "file://" + site + page));
  ASSERT_TRUE(WaitForPage(&browser, page));
  EXPECT_EQ(Evaluate(&browser, "document.characterSet"), "UTF-8");
  EXPECT_EQ(Evaluate(&browser, "document.querySelector('h1').textContent"), "table");
  EXPECT_EQ(Evaluate(&browser, "document.querySelector('pre').innerText.split('\\n')[1].replace(/ /g, '')"),
            "│日本語│αβ│");
  // The text must be drawn in the CJK monospace font the page asks for first.
  std::string fonts = PlatformFontsOf(&browser, "pre");
  ASSERT_NE(fonts.find("\"familyName\":\"IPAGothic\""), std::string::npos)
      << "fonts-ipafont-gothic is not installed, or not used: " << fonts;
  std::string measured = Evaluate(&browser, R"((() => {
    const pre = document.querySelector('pre');
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(100);
    pre.appendChild(probe);
    const cell = probe.getBoundingClientRect().width / 100;
    pre.removeChild(probe);
    const left = pre.getBoundingClientRect().left + parseFloat(getComputedStyle(pre).paddingLeft);
    const out = [cell.toFixed(3)];
    const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
    let last = null;
    const ends = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let i = 0; i < node.data.length; ++i) {
        if (node.data[i] === '\n') { ends.push(last); last = null; }
        else if (node.data[i] !== ' ') last = [node, i];
      }
    }
    for (const [node, i] of ends) {
      const range = document.createRange();
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      out.push((range.getBoundingClientRect().left - left).toFixed(3));
    }
    return out.join(' ');
  })())");
  std::vector<double> values;
  for (size_t at = 0; at < measured.size();) {
    size_t end = measured.find(' ', at);
    values.push_back(std::atof(measured.substr(at, end - at).c_str()));
    at = end == std::string::npos ? measured.size() : end + 1;
  }
  std::vector<std::string> rows = TableRows();
  ASSERT_EQ(values.size(), rows.size() + 1) << measured;
  double cell = values[0];
  EXPECT_GT(cell, 4.0);
  for (size_t row = 0; row < rows.size(); ++row) {
    // The columns before the closing box character, which ends the row.
    std::string bytes = Encoded(c.encoding, rows[row].substr(0, rows[row].size() - 3));
    size_t column = TextColumnsIn(c.encoding, bytes.data(), bytes.size(), 1);
    EXPECT_NEAR(values[row + 1], column * cell, 1.0) << rows[row] << " (column " << column << ")";
  }
}

TEST_F(InBrowser, MarkUpInTheDocumentShowsAsText) {
  std::string named_page;  // the page of the topic whose name is mark-up
  // Found by number, since the rest of the file name is made from a topic name that is itself
  // mark-up.
  for (const std::string &file : FilesIn(site + "/pages"))
    if (file.compare(0, 7, "t00004-") == 0) named_page = file;
  // The three places where document text reaches a page: the body of a topic, the list of names,
  // and the heading and title of the topic named with mark-up.
  for (const std::string &page : {std::string("t00003-hostile.html"), std::string("topics.html"), named_page}) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(OpenPage(&browser, "file://" + site + "/pages/" + page));
    ASSERT_TRUE(WaitForPage(&browser, "/pages/" + page));
    // Counts elements instead of watching for an alert, so a tag that got through is caught even
    // if its script did not run. String makes the count text, as the answer is compared with text.
    EXPECT_EQ(Evaluate(&browser, "String(document.querySelectorAll('script, img, iframe, object').length)"), "0");
    EXPECT_EQ(Evaluate(&browser, "String(document.querySelectorAll('[onerror], [onload]').length)"), "0");
  }
  ASSERT_TRUE(OpenPage(&browser, "file://" + site + "/pages/t00003-hostile.html"));
  ASSERT_TRUE(WaitForPage(&browser, "/pages/t00003-hostile.html"));
  std::string shown = Evaluate(&browser, "document.querySelector('pre').innerText");
  EXPECT_NE(shown.find("a <script>alert(1)</script> b"), std::string::npos) << shown;
  // The backslashes of the source are gone: they only mark the brackets as plain text.
  EXPECT_NE(shown.find("\"><img src=x onerror=alert(2)> and <script>alert(3)</script>"), std::string::npos) << shown;
  // The command is shown, named in its title, and not a link.
  EXPECT_EQ(Evaluate(&browser, "document.querySelector('.command').title"),
            "command, not run here: echo \"><img src=x onerror=alert(4)>");
  // Neither the command nor the bracketed words that name no topic may become links.
  EXPECT_EQ(Evaluate(&browser, "String(document.querySelectorAll('pre a').length)"), "0");
  EXPECT_EQ(Evaluate(&browser, "document.querySelector('a[rel=next]').textContent"),
            "next: \"><img src=x onerror=alert(5)><script>alert(6)</script>");
}

}  // namespace
