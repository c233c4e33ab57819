#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace {

const int PAUSE = KEY_FEED_TIMEOUT;  // no byte within the decoder's wait

// Feeds the bytes (PAUSE where the terminal sends nothing for a while) and
// gives the console bytes the decoder hands out. At the end the input goes
// quiet, as it does when the user stops typing.
std::vector<int> Decode(const std::vector<int> &input, bool esc_then_key = false) {
  KeyDecoder decoder;
  KeyDecoderReset(&decoder);
  decoder.esc_then_key = esc_then_key;
  std::vector<int> out;
  auto take_all = [&] {
    for (int b = KeyDecoderTake(&decoder); b >= 0; b = KeyDecoderTake(&decoder)) out.push_back(b);
  };
  for (int byte : input) {
    if (byte == PAUSE) {
      if (KeyDecoderWait(&decoder) < 0) continue;  // nobody waits: nothing happens
    }
    KeyDecoderFeed(&decoder, byte);
    take_all();
  }
  if (KeyDecoderWait(&decoder) >= 0) {
    KeyDecoderFeed(&decoder, KEY_FEED_TIMEOUT);
    take_all();
  }
  return out;
}

std::vector<int> Bytes(const std::string &text) {
  std::vector<int> bytes;
  for (char c : text) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

struct DecodeCase {
  const char *id;
  std::string input;
  std::vector<int> expected;
};

TEST(KeyDecoder, TerminalSequences) {
  const DecodeCase cases[] = {
      // plain bytes pass; Backspace's 0x7F is 8; a typed NUL is Ctrl+@
      {"plain", "aQ\r\t", {'a', 'Q', 13, 9}},
      {"ctrl-c", "\x03", {3}},
      {"backspace", "\x7f", {8}},
      {"nul", std::string("\0x", 2), {0, 3, 'x'}},
      // xterm and all: CSI cursor keys
      {"csi-up", "\x1b[A", {0, 0x48}},
      {"csi-down", "\x1b[B", {0, 0x50}},
      {"csi-right", "\x1b[C", {0, 0x4D}},
      {"csi-left", "\x1b[D", {0, 0x4B}},
      // application cursor mode (SS3)
      {"ss3-up", "\x1bOA", {0, 0x48}},
      {"ss3-down", "\x1bOB", {0, 0x50}},
      {"ss3-home", "\x1bOH", {0, 0x47}},
      {"ss3-end", "\x1bOF", {0, 0x4F}},
      {"xterm-home", "\x1b[H", {0, 0x47}},
      {"xterm-end", "\x1b[F", {0, 0x4F}},
      // VT220, Linux console, tmux/screen
      {"vt-home", "\x1b[1~", {0, 0x47}},
      {"vt-insert", "\x1b[2~", {0, 0x52}},
      {"vt-delete", "\x1b[3~", {0, 0x53}},
      {"vt-end", "\x1b[4~", {0, 0x4F}},
      {"vt-pgup", "\x1b[5~", {0, 0x49}},
      {"vt-pgdn", "\x1b[6~", {0, 0x51}},
      // rxvt
      {"rxvt-home", "\x1b[7~", {0, 0x47}},
      {"rxvt-end", "\x1b[8~", {0, 0x4F}},
      {"rxvt-ctrl-pgup", "\x1b[5^", {0, 0x84}},
      {"rxvt-ctrl-pgdn", "\x1b[6^", {0, 0x76}},
      {"rxvt-ctrl-home", "\x1b[7^", {0, 0x77}},
      {"rxvt-ctrl-end", "\x1b[8^", {0, 0x75}},
      {"rxvt-ctrl-left", "\x1bOd", {0, 0x73}},
      {"rxvt-ctrl-right", "\x1bOc", {0, 0x74}},
      // xterm ";5" Ctrl modifier
      {"xterm-ctrl-pgup", "\x1b[5;5~", {0, 0x84}},
      {"xterm-ctrl-pgdn", "\x1b[6;5~", {0, 0x76}},
      {"xterm-ctrl-home", "\x1b[1;5H", {0, 0x77}},
      {"xterm-ctrl-end", "\x1b[1;5F", {0, 0x75}},
      {"xterm-ctrl-left", "\x1b[1;5D", {0, 0x73}},
      {"xterm-ctrl-right", "\x1b[1;5C", {0, 0x74}},
      // tmux/screen Ctrl on the VT220 forms
      {"tmux-ctrl-home", "\x1b[1;5~", {0, 0x77}},
      {"tmux-ctrl-end", "\x1b[4;5~", {0, 0x75}},
      // function keys: SS3 (xterm), CSI numbers, Linux console
      {"f1-ss3", "\x1bOP", {0, 0x3B}},
      {"f4-ss3", "\x1bOS", {0, 0x3E}},
      {"f1-rxvt", "\x1b[11~", {0, 0x3B}},
      {"f1-linux", "\x1b[[A", {0, 0x3B}},
      {"f5-linux", "\x1b[[E", {0, 0x3F}},
      {"f5", "\x1b[15~", {0, 0x3F}},
      {"f10", "\x1b[21~", {0, 0x44}},
      // unknown sequences are consumed whole and give nothing
      {"unknown-shift-up", "\x1b[1;2Ax", {'x'}},
      {"unknown-long", "\x1b[200;3;4~q", {'q'}},
      {"unknown-final", "\x1b[xq", {'q'}},
      {"unknown-ss3", "\x1bOxq", {'q'}},
      {"unknown-linux", "\x1b[[Zq", {'q'}},
      // Esc at once followed by a byte that opens no sequence (Alt+key): one
      // key without a code of its own, the byte taken with it
      {"alt-letter", "\x1bq", {0, 0}},
      {"alt-letters", "\x1bx\x1bQy", {0, 0, 0, 0, 'y'}},
      {"alt-control", "\x1b\x03", {0, 0}},
      {"alt-high-byte", "\x1b\xe9" "a", {0, 0, 'a'}},
      {"esc-esc", "\x1b\x1b", {27, 27}},
      {"esc-then-sequence", "\x1b\x1b[B", {27, 0, 0x50}},
      // a control byte inside a sequence abandons it and counts as a key
      {"abandoned", "\x1b[1\x03", {3}},
      // a burst of several keys in one read
      {"burst", "\x1b[B\x1b[B\x1b[6~q\x1bOA\x7f", {0, 0x50, 0, 0x50, 0, 0x51, 'q', 0, 0x48, 8}},
      {"burst-nul", std::string("\x1b[A\0\x1b[B", 7), {0, 0x48, 0, 3, 0, 0x50}},
  };
  for (const DecodeCase &c : cases) EXPECT_EQ(Decode(Bytes(c.input)), c.expected) << c.id;
}

// Mouse reports among keys: each is one report, in its place among the
// keys; what a report holds comes out as "b<button> p<press> m<motion>
// r<row> c<column>", a report cut short or malformed gives nothing and
// eats no key after it.
TEST(KeyDecoder, MouseReports) {
  struct MouseCase {
    const char *id;
    std::string input;
    std::vector<std::string> expected;  // keys as "k<byte>", reports as above
  };
  const MouseCase cases[] = {
      {"sgr-left-press", "\x1b[<0;10;5M", {"b0 p1 m0 r4 c9"}},
      {"sgr-left-release", "\x1b[<0;10;5m", {"b0 p0 m0 r4 c9"}},
      {"sgr-wheel", "\x1b[<64;1;1M\x1b[<65;2;3M", {"b3 p1 m0 r0 c0", "b4 p1 m0 r2 c1"}},
      {"sgr-modifiers-kept-out", "\x1b[<20;3;3M", {"b0 p1 m0 r2 c2"}},  // Ctrl+Shift
      {"sgr-drag", "\x1b[<32;4;4M", {"b0 p1 m1 r3 c3"}},
      {"sgr-right", "\x1b[<2;4;4M", {"b2 p1 m0 r3 c3"}},
      {"sgr-beyond-the-key-limit", "\x1b[<0;4000;3000M", {"b0 p1 m0 r2999 c3999"}},
      {"sgr-among-keys", "a\x1b[<0;1;1Mb", {"k97", "b0 p1 m0 r0 c0", "k98"}},
      {"legacy", "\x1b[M \x2a\x25", {"b0 p1 m0 r4 c9"}},
      {"legacy-release", "\x1b[M#\x2a\x25q", {"b5 p0 m0 r4 c9", "k113"}},
      {"legacy-far-cell", "\x1b[M`\xff\xe0", {"b3 p1 m0 r191 c222"}},
      {"sgr-two-fields", "\x1b[<0;1Mq", {"k113"}},
      {"sgr-stray-byte", "\x1b[<0;1 2;3Mq", {"k113"}},  // consumed up to its final byte
      {"sgr-control-inside", "\x1b[<0;1\x03", {"k3"}},
      {"sgr-cut-short", "\x1b[<0;1;", {}},
  };
  for (const MouseCase &c : cases) {
    KeyDecoder decoder;
    KeyDecoderReset(&decoder);
    std::vector<std::string> out;
    auto take_all = [&] {
      for (int b = KeyDecoderTake(&decoder); b >= 0; b = KeyDecoderTake(&decoder)) {
        if (b != KEY_DECODED_MOUSE) {
          out.push_back("k" + std::to_string(b));
          continue;
        }
        const MouseReport &m = decoder.mouse;
        out.push_back("b" + std::to_string(m.button) + " p" + std::to_string(m.press) + " m" +
                      std::to_string(m.motion) + " r" + std::to_string(m.row) + " c" + std::to_string(m.column));
      }
    };
    for (unsigned char byte : c.input) {
      KeyDecoderFeed(&decoder, byte);
      take_all();
    }
    if (KeyDecoderWait(&decoder) >= 0) {
      KeyDecoderFeed(&decoder, KEY_FEED_TIMEOUT);
      take_all();
    }
    EXPECT_EQ(out, c.expected) << c.id;
  }
}

TEST(KeyDecoder, LoneEscapeIsTimed) {
  // Esc and then silence is the Esc key; the decoder asks for a short wait.
  KeyDecoder decoder;
  KeyDecoderReset(&decoder);
  EXPECT_EQ(KeyDecoderWait(&decoder), -1);
  KeyDecoderFeed(&decoder, 0x1B);
  EXPECT_EQ(KeyDecoderTake(&decoder), -1);
  int wait = KeyDecoderWait(&decoder);
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 100);
  KeyDecoderFeed(&decoder, KEY_FEED_TIMEOUT);
  EXPECT_EQ(KeyDecoderTake(&decoder), 27);
  EXPECT_EQ(KeyDecoderTake(&decoder), -1);
  EXPECT_EQ(KeyDecoderWait(&decoder), -1);

  EXPECT_EQ(Decode({0x1B}), std::vector<int>{27});
  EXPECT_EQ(Decode({0x1B, PAUSE, '[', 'A'}), (std::vector<int>{27, '[', 'A'}));
  // a sequence cut short by silence is dropped whole, and the next key counts
  EXPECT_EQ(Decode({0x1B, '[', '1', PAUSE, 'q'}), std::vector<int>{'q'});
  EXPECT_EQ(Decode({0x1B, '[', '2', '$', PAUSE, 'j'}), std::vector<int>{'j'});
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
  // Bytes of one sequence arriving in separate reads without a pause.
  EXPECT_EQ(Decode({0x1B, '[', '6', '~'}), (std::vector<int>{0, 0x51}));
  EXPECT_EQ(Decode({0x1B, PAUSE}), std::vector<int>{27});
}

// Where Esc only backs out (the input line, the lists), Esc and a printable
// byte that opens no sequence are both keys; the sequences and the Alt of a
// control byte stay as they are.
TEST(KeyDecoder, EscapeThenAKeyWhereEscOnlyBacksOut) {
  const struct {
    const char *id;
    std::vector<int> input;
    std::vector<int> alone;    // as the view reads them
    std::vector<int> backing;  // as the input line reads them
  } cases[] = {
      {"letter", {0x1B, 'q'}, {0, 0}, {27, 'q'}},
      {"blank", {0x1B, ' '}, {0, 0}, {27, ' '}},
      {"first byte of a UTF-8 character", {0x1B, 0xE3, 0x81, 0x82}, {0, 0, 0x81, 0x82}, {27, 0xE3, 0x81, 0x82}},
      {"cursor key", {0x1B, '[', 'A'}, {0, 0x48}, {0, 0x48}},
      {"application cursor key", {0x1B, 'O', 'B'}, {0, 0x50}, {0, 0x50}},
      {"control byte", {0x1B, 0x0E}, {0, 0}, {0, 0}},
      {"Delete byte", {0x1B, 0x7F}, {0, 0}, {0, 0}},
      {"Esc twice and a letter", {0x1B, 0x1B, 'x'}, {27, 0, 0}, {27, 27, 'x'}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Decode(c.input), c.alone);
    EXPECT_EQ(Decode(c.input, true), c.backing);
  }
}

TEST(KeyDecoder, EscapeWaitIsKeptWithinItsBounds) {
  KeyDecoder decoder;
  KeyDecoderReset(&decoder);
  KeyDecoderFeed(&decoder, 0x1B);
  EXPECT_EQ(KeyDecoderWait(&decoder), KEY_ESCAPE_WAIT_DEFAULT);
  const int cases[][2] = {{5, 5}, {4, 5}, {0, 5}, {-20, 5}, {200, 200}, {50, 50}, {1000000, KEY_ESCAPE_WAIT_MOST}};
  for (const auto &c : cases) {
    KeyDecoderSetEscapeWait(&decoder, c[0]);
    EXPECT_EQ(KeyDecoderWait(&decoder), c[1]) << c[0];
  }
  KeyDecoderFeed(&decoder, KEY_FEED_TIMEOUT);
  EXPECT_EQ(KeyDecoderWait(&decoder), -1);  // nothing open: no wait at all
}

}  // namespace
