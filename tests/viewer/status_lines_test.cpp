#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings/settings_store.h"
#include "viewer/status_lines.h"
#include "viewer/look.h"
#include "viewer/window.h"
#include "viewer_fixture.h"

#include "support/encodings.h"
#include "support/shift_jis.h"
#include "support/test_files.h"

namespace {

const std::string OPEN_FAILED = Sjis("ファイルをオープン出来ません...");
const std::string EXPORTING = Sjis("ファイルへトピックを書き出します....");


struct StatusLines : ::testing::Test {
  // Copied into strings when the fixture is constructed, before a test can change the texts.
  std::string saved_title = TitleText();
  std::string saved_system = SystemLineText();
  Capture capture;
  ScreenModel screen;
  // Each test exports in a directory of its own, since the tests may run
  // side by side and the export goes to the current directory.
  std::filesystem::path saved_directory;
  std::filesystem::path directory;
  void SetUp() override {
    ResetSettings();
    // A writable array, since mkdtemp replaces the X characters in place.
    char name[] = "/tmp/kovex-export-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory = name;
    saved_directory = std::filesystem::current_path();
    std::filesystem::current_path(directory);
  }
  void TearDown() override {
    SetTitle(saved_title.c_str());
    SetSystemLine(saved_system.c_str());
    FreeSettings();
    // The process must leave the directory before it is removed.
    std::filesystem::current_path(saved_directory);
    std::filesystem::remove_all(directory);
  }
};

TEST_F(StatusLines, TitleLine) {
  DrawTitleLine("Sample", "main");
  screen.Play(capture.Take());
  EXPECT_STREQ(TitleText(), "Sample");
  EXPECT_EQ(screen.Row(0), " Sample :[main]");
  for (int col = 0; col < 80; ++col) EXPECT_TRUE(screen.reverse[0][col]) << col;
  // A null title keeps the one set before, and only the topic name changes.
  DrawTitleLine(nullptr, "other");
  screen.Play(capture.Take());
  EXPECT_EQ(screen.Row(0), " Sample :[other]");
}

TEST_F(StatusLines, LongTitleIsBoundedAndClipped) {
  std::string name(200, 'n');
  DrawTitleLine(std::string(120, 't').c_str(), name.c_str());
  std::string written = capture.Take();
  screen.Play(written);
  EXPECT_EQ(screen.Row(0), " " + std::string(79, 't'));
  // The text is cut before it is sent: one blank and 79 letters fill the 80 columns, so a run of
  // 80 would mean that the terminal was left to clip it.
  EXPECT_EQ(written.find(std::string(80, 't')), std::string::npos);
}

TEST_F(StatusLines, SystemLine) {
  DrawSystemLine(nullptr);
  screen.Play(capture.Take());
  std::string expected = SystemLineText();
  // The model's rows come without trailing blanks, so the expected text is trimmed too.
  expected = expected.substr(0, expected.find_last_not_of(' ') + 1);
  EXPECT_EQ(screen.Row(23), expected);
  EXPECT_TRUE(screen.reverse[23][79]);
  // more than 80 bytes with a lead byte at 79: 79 columns
  std::string text = std::string(79, 's') + "\x82\xa0" + "tail";
  // These are 85 bytes. Column 79 would show only the first half of a double-byte character, so it
  // stays blank, while the stored text keeps its full length.
  DrawSystemLine(text.c_str());
  screen.Play(capture.Take());
  EXPECT_EQ(screen.Row(23), std::string(79, 's'));
  EXPECT_EQ(std::string(SystemLineText()), text);
}

TEST_F(StatusLines, ExportAppendsDisplayTextWithCrLf) {
  Topic *topic = MakeTopic("main", {"first <link>", "", "\x82\xa0 last"});
  ExportTopic(topic);
  std::string written = capture.Take();
  EXPECT_NE(written.find(EXPORTING), std::string::npos);
  screen.Play(written);
  // "KOVEX.OUT に 3 行を書き足しました" until the next key.
  EXPECT_EQ(screen.Row(23), "KOVEX.OUT \x82\xC9 3 \x8Ds\x82\xF0\x8F\x91\x82\xAB\x91\xAB\x82\xB5\x82\xDC\x82\xB5\x82\xBD");
  EXPECT_TRUE(ReleaseSystemMessage());
  ExportTopic(topic);
  EXPECT_EQ(ReadBytes("KOVEX.OUT"), "first <link>\r\n\r\n\x82\xa0 last\r\nfirst <link>\r\n\r\n\x82\xa0 last\r\n");
  FreeTopic(topic);
}

// The export's encoding and line ends, from a document in each encoding
// to a UTF-8 and a Shift-JIS terminal: by default the document's own bytes
// with CR LF, as before; a character the locale cannot hold is a "?".
TEST_F(StatusLines, ExportEncodingAndLineEndSettings) {
  struct Case {
    Encoding document;
    const char *codeset;
    const char *encoding_setting;  // null: not set
    const char *line_end_setting;
    std::string line;              // in the document's encoding
    std::string expected;          // the file's bytes for two lines of it
  };
  const std::string sjis = Encoded(ENC_SJIS, "天ぷら ┌─┐ ｶﾅ"), euc = Encoded(ENC_EUC_JP, "天ぷら ┌─┐ ｶﾅ"),
                    utf8 = "天ぷら ┌─┐ ｶﾅ";
  const Case cases[] = {
      {ENC_SJIS, "UTF-8", nullptr, nullptr, sjis, sjis + "\r\n" + sjis + "\r\n"},
      {ENC_SJIS, "UTF-8", "document", "crlf", sjis, sjis + "\r\n" + sjis + "\r\n"},
      {ENC_SJIS, "UTF-8", "locale", "lf", sjis, utf8 + "\n" + utf8 + "\n"},
      {ENC_SJIS, "UTF-8", "LOCALE", "LF", sjis, utf8 + "\n" + utf8 + "\n"},
      {ENC_SJIS, "UTF-8", "document", "lf", sjis, sjis + "\n" + sjis + "\n"},
      {ENC_SJIS, "UTF-8", "locale", nullptr, sjis, utf8 + "\r\n" + utf8 + "\r\n"},
      {ENC_SJIS, "SJIS", "locale", nullptr, sjis, sjis + "\r\n" + sjis + "\r\n"},
      {ENC_EUC_JP, "UTF-8", nullptr, nullptr, euc, euc + "\r\n" + euc + "\r\n"},
      {ENC_EUC_JP, "UTF-8", "locale", "lf", euc, utf8 + "\n" + utf8 + "\n"},
      {ENC_EUC_JP, "SJIS", "locale", "crlf", euc, sjis + "\r\n" + sjis + "\r\n"},
      {ENC_UTF8, "UTF-8", nullptr, "lf", utf8, utf8 + "\n" + utf8 + "\n"},
      {ENC_UTF8, "UTF-8", "locale", nullptr, utf8, utf8 + "\r\n" + utf8 + "\r\n"},
      {ENC_UTF8, "SJIS", "locale", nullptr, utf8, sjis + "\r\n" + sjis + "\r\n"},
      // An emoji has no Shift-JIS form; a stray byte is no character.
      {ENC_UTF8, "SJIS", "locale", "lf", "a\xf0\x9f\x8d\xa4" "b\xff" "c", "a?b?c\na?b?c\n"},
      {ENC_SJIS, "UTF-8", "locale", "lf", "a\x85\x40" "b", "a?b\na?b\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(EncodingName(c.document)) + " " + c.codeset + " " +
                 (c.encoding_setting ? c.encoding_setting : "-") + " " + (c.line_end_setting ? c.line_end_setting : "-"));
    FreeSettings();
    ResetSettings();
    if (c.encoding_setting != nullptr) AddSetting("ExportEncoding", c.encoding_setting);
    if (c.line_end_setting != nullptr) AddSetting("ExportLineEnd", c.line_end_setting);
    SetDocumentEncoding(c.document);
    OutUseCodeset(c.codeset);
    std::remove("KOVEX.OUT");
    Topic *topic = MakeTopic("main", {c.line, c.line});
    ExportTopic(topic);
    FreeTopic(topic);
    OutUseCodeset("UTF-8");
    SetDocumentEncoding(ENC_SJIS);
    capture.Take();
    EXPECT_EQ(ReadBytes("KOVEX.OUT"), c.expected);
  }
}

TEST_F(StatusLines, ExportOfEmptyTopicCreatesFile) {
  Topic *topic = MakeTopic("none", {});
  ExportTopic(topic);
  // A topic without lines still creates the file, with no bytes in it.
  EXPECT_TRUE(std::ifstream("KOVEX.OUT").good());
  EXPECT_EQ(ReadBytes("KOVEX.OUT"), "");
  FreeTopic(topic);
}

TEST_F(StatusLines, ExportToSettingName) {
  AddSetting("WriteFile", "export-test.txt");
  Topic *topic = MakeTopic("main", {"one"});
  ExportTopic(topic);
  EXPECT_EQ(ReadBytes("export-test.txt"), "one\r\n");
  // The name from the setting replaces the default one; the export does not write both files.
  EXPECT_FALSE(std::ifstream("KOVEX.OUT").good());
  FreeTopic(topic);
}

TEST_F(StatusLines, ExportFailureStaysOnSystemLine) {
  AddSetting("WriteFile", "no-such-directory/x/out.txt");
  Topic *topic = MakeTopic("main", {"one"});
  ExportTopic(topic);
  screen.Play(capture.Take());
  // Missing directories are not created. Unlike after a success, the guide does not return, so the
  // reader can see the error.
  EXPECT_EQ(screen.Row(23), OPEN_FAILED);
  EXPECT_TRUE(screen.reverse[23][0]);
  FreeTopic(topic);
}

}  // namespace
