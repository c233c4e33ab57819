// The parse of lines in EUC-JP and UTF-8: mark-up after characters whose
// last byte is a Shift-JIS lead byte, hotspot columns and tab stops counted
// in display columns, and a hotspot's display length in bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/line_parser.h"
#include "document/text_format.h"
#include "document/topic_records.h"
#include "support/parse_line.h"
#include "text/encoding.h"

namespace {

std::string In(Encoding encoding, const std::string &utf8) {
  if (encoding == ENC_UTF8) return utf8;
  iconv_t cd = iconv_open(EncodingConverterName(encoding), "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char *in = const_cast<char *>(utf8.data()), *to = &out[0];
  size_t in_left = utf8.size(), out_left = out.size();
  iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

struct EncodingParse : ::testing::TestWithParam<Encoding> {
  void SetUp() override { SetDocumentEncoding(GetParam()); }
  void TearDown() override { SetDocumentEncoding(ENC_SJIS); }
};

TEST_P(EncodingParse, HotspotsAndTabsByColumns) {
  Encoding e = GetParam();
  // あ in UTF-8 ends in 0x82 and 漢 in EUC-JP in 0xC1: Shift-JIS lead bytes,
  // after which a Shift-JIS walk would take the "<" for a trail byte.
  struct Case {
    std::string source, display;
    std::vector<std::pair<int, std::string>> spots;  // column, target
  } cases[] = {
      {"あ<天ぷら:tempura>", "あ<天ぷら>", {{3, "tempura"}}},
      {"漢<味噌汁>と<b:c>", "漢<味噌汁>と<b>", {{3, "味噌汁"}, {13, "c"}}},
      // A tab stops at column 8 however many bytes come before it.
      {"ｱ漢\tx<y>", "ｱ漢     x<y>", {{10, "y"}}},
      {"\\<not\\> 漢", "<not> 漢", {}},
  };
  for (const Case &c : cases) {
    std::string source = In(e, c.source);
    std::vector<char> buffer(LINE_BUFFER_SIZE, '\x7f');
    std::memcpy(buffer.data(), source.c_str(), source.size() + 1);
    Chain hotspots;
    InitChain(&hotspots);
    ASSERT_EQ(ParseLine(&hotspots, 0, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()), In(e, c.display)) << c.source;
    size_t i = 0;
    for (Chain *at = hotspots.link; at != END_MARK; at = at->link, ++i) {
      Hotspot *spot = RecordOf<Hotspot>(at);
      ASSERT_LT(i, c.spots.size()) << c.source;
      EXPECT_EQ(spot->column, c.spots[i].first) << c.source;
      EXPECT_EQ(std::string(spot->target), In(e, c.spots[i].second)) << c.source;
      EXPECT_EQ(HotspotDisplayLength(spot), std::strlen(spot->text)) << c.source;
    }
    EXPECT_EQ(i, c.spots.size()) << c.source;
    FreeChain(&hotspots);
  }
}

TEST_P(EncodingParse, AHotspotTabWidensByColumns) {
  Encoding e = GetParam();
  std::string source = In(e, "漢<a\tb:t>");
  std::vector<char> buffer(LINE_BUFFER_SIZE, '\x7f');
  std::memcpy(buffer.data(), source.c_str(), source.size() + 1);
  Chain hotspots;
  InitChain(&hotspots);
  ASSERT_EQ(ParseLine(&hotspots, 0, buffer.data()), 0);
  Hotspot *spot = RecordOf<Hotspot>(hotspots.link);
  // "a" at column 3, the tab to column 8, then "b": six bytes of display.
  EXPECT_EQ(spot->column, 3);
  EXPECT_EQ(HotspotDisplayLength(spot), 6u);
  FreeChain(&hotspots);
}

INSTANTIATE_TEST_SUITE_P(Encodings, EncodingParse, ::testing::Values(ENC_EUC_JP, ENC_UTF8),
                         [](const ::testing::TestParamInfo<Encoding> &info) {
                           return info.param == ENC_UTF8 ? std::string("utf8") : std::string("euc_jp");
                         });

}  // namespace
