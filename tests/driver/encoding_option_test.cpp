// --encoding= in any place before "--", in the viewer's run and in --text,
// and a name no encoding has; --text with a Japanese -T from a UTF-8 host.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <string>

#include "support/run_binary.h"
#include "support/test_files.h"

namespace {

std::string Here() {
  char path[4096];
  return getcwd(path, sizeof path) != nullptr ? path : ".";
}

const char DOC[] = "Topic:main\nはじめに <味噌汁>\nTopic:味噌汁\nだしを取る\n";

std::string Euc(const std::string &utf8) {
  iconv_t cd = iconv_open("EUC-JP", "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char *in = const_cast<char *>(utf8.data()), *to = &out[0];
  size_t in_left = utf8.size(), out_left = out.size();
  iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

TEST(EncodingOption, TextRunsReadEachEncodingAndTakeAJapaneseTopicName) {
  WriteBytes("enc_u8.txt", DOC);
  WriteBytes("enc_euc.txt", Euc(DOC));
  for (const char *name : {"enc_u8.txt", "enc_euc.txt"}) {
    BinaryRun run = RunKovex(Here(), {"--text", "-T味噌汁", name});
    EXPECT_EQ(run.status, 0) << name << run.output;
    EXPECT_EQ(run.output, "だしを取る\n") << name;
  }
  // Read as another encoding than the bytes, the name is found no more.
  BinaryRun forced = RunKovex(Here(), {"--encoding=sjis", "--text", "-T味噌汁", "enc_u8.txt"});
  EXPECT_EQ(forced.status, 1) << forced.output;
  BinaryRun later = RunKovex(Here(), {"--text", "-T味噌汁", "enc_euc.txt", "--encoding=euc-jp"});
  EXPECT_EQ(later.output, "だしを取る\n");
}

TEST(EncodingOption, ANameNoEncodingHasEndsWithStatusTwo) {
  WriteBytes("enc_u8.txt", DOC);
  BinaryRun run = RunKovex(Here(), {"enc_u8.txt", "--encoding=latin1"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("[--encoding=latin1]"), std::string::npos) << run.output;
  // After "--" it is a document's name like any other.
  BinaryRun ended = RunKovex(Here(), {"--", "--encoding=utf-8"});
  EXPECT_EQ(ended.status, 1) << ended.output;
}

}  // namespace
