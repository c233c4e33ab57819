// What the document comes to know reaches the screen through the driver:
// its title on the title line, cut to the line's text, a document without
// one leaving the title as it was; a scan that replaced its index on the
// next screen's system line, once.
#include "driver/navigation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "support/test_files.h"
#include "viewer/look.h"

namespace {

TEST(DocumentNews, TitleLineAndRescanNotice) {
  const std::string starting_title = TitleText();
  while (TakeSystemNotice() != nullptr) {
  }

  SetTitle("previous");
  WriteBytes("untitled.txt", CrLf({"Topic:main", "x"}));
  Document *document = OpenDocument("untitled.txt", "untitled_absent.IDX");
  ASSERT_NE(document, nullptr);
  ShowDocumentNews(document);
  EXPECT_STREQ(TitleText(), "previous");
  EXPECT_EQ(TakeSystemNotice(), nullptr);
  CloseDocument(document);

  WriteBytes("titled.txt", CrLf({"Title:" + std::string(300, 'T'), "Topic:main"}));
  document = OpenDocument("titled.txt", "titled_absent.IDX");
  ASSERT_NE(document, nullptr);
  ShowDocumentNews(document);
  EXPECT_EQ(std::string(TitleText()), std::string(127, 'T'));
  CloseDocument(document);

  // An index file older than the document: the scan's title, and the notice.
  WriteBytes("older.txt", CrLf({"Title:New", "Topic:main", "main text"}));
  WriteBytes("older.IDX", "Old\r\n      12:main\r\n");
  AgeFile("older.IDX", 100);
  document = OpenDocument("older.txt", "older.IDX");
  ASSERT_NE(document, nullptr);
  ShowDocumentNews(document);
  EXPECT_STREQ(TitleText(), "New");
  const char *notice = TakeSystemNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_STREQ(notice, MSG_INDEX_RESCANNED);
  ShowDocumentNews(document);
  EXPECT_EQ(TakeSystemNotice(), nullptr);  // once
  CloseDocument(document);

  for (const char *name : {"untitled.txt", "titled.txt", "older.txt", "older.IDX"}) std::remove(name);
  SetTitle(starting_title.c_str());
}

}  // namespace
