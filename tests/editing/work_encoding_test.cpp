// The UTF-8 work file and its way back, byte for byte: the topic below holds
// the codes a plain round trip through Unicode would change (twins of NEC,
// NEC-selected IBM and IBM forms, bytes with no Unicode form), and each edit
// is checked against the exact Shift-JIS bytes that must come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editing/work_encoding.h"
#include "platform/heap.h"
#include "support/test_files.h"

namespace {

using Lines = std::vector<std::string>;

// The topic, one Shift-JIS line each (CR LF ends), with its work form.
const Lines TOPIC = {
    "A\x81\xE6" "B",                    // A∵B, the JIS code of "because"
    "\x87\x9A NEC",                     // ∵ NEC special character
    "\xFA\x5B IBM",                     // ∵ IBM extension
    "\x81\xCA \xEE\xF9 \xFA\x54",       // ¬ in its JIS, NEC-selected IBM and IBM codes
    "\xB6\xC0\xB6\xC5",                 // half-width katakana
    "C:\\dir ~home",                    // 0x5C and 0x7E
    "\xF0\x40\xF9\xFC",                 // user-defined characters, first and last
    "x\x85\x40y\x80z",                  // a pair and a byte with no Unicode form
    "\x87\x54\xED\x40\xFB\xFC",         // Ⅰ (NEC), 纊 and 髙 (NEC-selected and IBM)
};
const Lines WORK = {
    "A∵B", "∵ NEC", "∵ IBM", "￢ ￢ ￢", "ｶﾀｶﾅ", "C:\\dir ~home", "\xEE\x80\x80\xEE\x9D\x97", "x\xEF\xBF\xBDy\xEF\xBF\xBDz",
    "Ⅰ纊髙",
};

std::string Join(const Lines &lines, const std::string &end) {
  std::string text;
  for (const std::string &line : lines) text += line + end;
  return text;
}

std::string Bytes(const WorkBytes &bytes) { return std::string(bytes.bytes == nullptr ? "" : bytes.bytes, bytes.length); }

struct Back {
  WorkOutcome outcome;
  std::string sjis;
  WorkRefusal refusal;
};

Back TakeBack(const std::string &topic, const std::string &edited, const char *line_end = "\r\n") {
  WorkBytes sjis{nullptr, 0, 0};
  Back back{WORK_FAILED, "", WorkRefusal{0, 0, false}};
  back.outcome = TakeWorkText(ENC_SJIS, topic.data(), topic.size(), edited.data(), edited.size(), line_end, &sjis, &back.refusal);
  back.sjis = Bytes(sjis);
  FreeWorkBytes(&sjis);
  return back;
}

std::string MakeWork(const std::string &topic) {
  WorkBytes work{nullptr, 0, 0};
  EXPECT_EQ(MakeWorkText(ENC_SJIS, topic.data(), topic.size(), &work), 0);
  std::string text = Bytes(work);
  FreeWorkBytes(&work);
  return text;
}

TEST(WorkEncoding, WorkFileIsPlainUtf8WithLineFeeds) {
  EXPECT_EQ(MakeWork(Join(TOPIC, "\r\n")), Join(WORK, "\n"));
  // LF ends, and a last line without one, give the same lines.
  EXPECT_EQ(MakeWork("a\nb\r\nc"), "a\nb\nc\n");
  EXPECT_EQ(MakeWork(""), "");
  // A lead byte at the end of a line, or before a byte that is no trail
  // byte, stands alone; the byte after it is kept.
  EXPECT_EQ(MakeWork("\x81\r\n\x81 x\r\n"), "\xEF\xBF\xBD\n\xEF\xBF\xBD x\n");
}

struct BackCase {
  const char *name;
  std::function<void(Lines &)> edit;    // applied to the work lines
  std::function<void(Lines &)> expect;  // applied to the topic's lines
};

const BackCase BACK_CASES[] = {
    {"one line changed at its end keeps the IBM code before the change",
     [](Lines &w) { w[2] += "!"; }, [](Lines &t) { t[2] += "!"; }},
    {"the middle one of three twins replaced, both others keep their codes",
     [](Lines &w) { w[3] = "￢ x ￢"; }, [](Lines &t) { t[3] = "\x81\xCA x \xFA\x54"; }},
    {"a twin typed anew takes the JIS code",
     [](Lines &w) { w[1] += " ∵"; }, [](Lines &t) { t[1] += " \x81\xE6"; }},
    {"a line's first character changed keeps the unmapped bytes after it",
     [](Lines &w) { w[7] = "X\xEF\xBF\xBDy\xEF\xBF\xBDz"; }, [](Lines &t) { t[7] = "X\x85\x40y\x80z"; }},
    {"both ends changed: the unmapped bytes between come back in order",
     [](Lines &w) { w[7] = "X\xEF\xBF\xBDY\xEF\xBF\xBDZ"; }, [](Lines &t) { t[7] = "X\x85\x40Y\x80Z"; }},
    {"an unmapped byte the user deleted is gone",
     [](Lines &w) { w[7] = "x\xEF\xBF\xBDyz"; }, [](Lines &t) { t[7] = "x\x85\x40yz"; }},
    {"half-width katakana added",
     [](Lines &w) { w[4] += "ｱ"; }, [](Lines &t) { t[4] += "\xB1"; }},
    {"backslash, tilde and yen sign typed",
     [](Lines &w) { w[5] = "C:\\usr ~home \\~¥"; }, [](Lines &t) { t[5] = "C:\\usr ~home \\~\\"; }},
    {"a user-defined character typed",
     [](Lines &w) { w[6] += "\xEE\x80\x81"; }, [](Lines &t) { t[6] += "\xF0\x41"; }},
    {"NEC and IBM kanji keep their codes around a change",
     [](Lines &w) { w[8] = "Ⅰ・纊髙"; }, [](Lines &t) { t[8] = "\x87\x54\x81\x45\xED\x40\xFB\xFC"; }},
    {"a line inserted", [](Lines &w) { w.insert(w.begin() + 1, "新しい行"); },
     [](Lines &t) { t.insert(t.begin() + 1, "\x90\x56\x82\xB5\x82\xA2\x8D\x73"); }},
    {"lines deleted", [](Lines &w) { w.erase(w.begin() + 2, w.begin() + 4); },
     [](Lines &t) { t.erase(t.begin() + 2, t.begin() + 4); }},
    {"a line moved keeps its bytes, unmapped ones included",
     [](Lines &w) { std::rotate(w.begin(), w.begin() + 7, w.begin() + 8); },
     [](Lines &t) { std::rotate(t.begin(), t.begin() + 7, t.begin() + 8); }},
    {"everything rewritten", [](Lines &w) { w = {"全部", "new"}; },
     [](Lines &t) { t = {"\x91\x53\x95\x94", "new"}; }},
    {"everything deleted", [](Lines &w) { w.clear(); }, [](Lines &t) { t.clear(); }},
};

TEST(WorkEncoding, EditsComeBackByteForByte) {
  const std::string topic = Join(TOPIC, "\r\n");
  for (const BackCase &c : BACK_CASES) {
    Lines work = WORK, expected = TOPIC;
    c.edit(work);
    c.expect(expected);
    // The editor's own habits change nothing: a byte order mark, DOS line
    // ends, no newline at the end.
    const std::string edited = Join(work, "\n");
    const std::string habits[] = {edited, "\xEF\xBB\xBF" + edited, Join(work, "\r\n"),
                                  edited.empty() ? edited : edited.substr(0, edited.size() - 1)};
    for (const std::string &form : habits) {
      Back back = TakeBack(topic, form);
      EXPECT_EQ(back.outcome, WORK_CHANGED) << c.name;
      EXPECT_EQ(back.sjis, Join(expected, "\r\n")) << c.name;
    }
  }
}

TEST(WorkEncoding, UnchangedTextIsRecognisedThroughTheEditorsHabits) {
  const std::string topic = Join(TOPIC, "\r\n");
  const std::string edited = Join(WORK, "\n");
  for (const std::string &form : {edited, "\xEF\xBB\xBF" + edited, Join(WORK, "\r\n"), edited.substr(0, edited.size() - 1)}) {
    Back back = TakeBack(topic, form);
    EXPECT_EQ(back.outcome, WORK_UNCHANGED);
    EXPECT_EQ(back.sjis, "");
  }
  // A change undone counts as none, however the lines were compared.
  Lines moved = WORK;
  std::swap(moved[0], moved[1]);
  std::swap(moved[0], moved[1]);
  EXPECT_EQ(TakeBack(topic, Join(moved, "\n")).outcome, WORK_UNCHANGED);
  EXPECT_EQ(TakeBack("", "").outcome, WORK_UNCHANGED);
  // A CR that ends every line's text is the text's own, not DOS line ends,
  // and the editor's DOS ends come on top of it.
  const std::string crs = "a\r\r\nb\r\r\n";
  EXPECT_EQ(MakeWork(crs), "a\r\nb\r\n");
  EXPECT_EQ(TakeBack(crs, "a\r\nb\r\n").outcome, WORK_UNCHANGED);
  EXPECT_EQ(TakeBack(crs, "a\r\r\nb\r\r\n").outcome, WORK_UNCHANGED);
  // Some lines only in CR LF: the editor's habit too, line by line.
  EXPECT_EQ(TakeBack("a\r\nb\r\nc\r\n", "a\nb\r\nc\n").outcome, WORK_UNCHANGED);
  EXPECT_EQ(TakeBack("a\r\r\nb\r\n", "a\r\r\nb\n").outcome, WORK_UNCHANGED);
  EXPECT_EQ(TakeBack("a\r\r\nb\r\n", "a\r\nb\r\n").outcome, WORK_UNCHANGED);
}

TEST(WorkEncoding, LineEnds) {
  struct Case {
    const char *name;
    std::string topic, edited;
    const char *line_end;
    std::string expected;
  } cases[] = {
      {"LF document: a new line ends like the document", "a\nb\n", "a\nnew\nb\n", "\n", "a\nnew\nb\n"},
      {"mixed ends: each old line keeps its own", "a\r\nb\nc\r\n", "a\nB\nc\nd\n", "\r\n", "a\r\nB\nc\r\nd\r\n"},
      {"the topic's last line had no end: a change keeps it so", "a\r\nb", "a\nc\n", "\r\n", "a\r\nc"},
      {"a line added after it gives it an end", "a\r\nb", "a\nb\nd", "\r\n", "a\r\nb\r\nd\r\n"},
      {"lines added to an empty topic", "", "x\ny", "\r\n", "x\r\ny\r\n"},
      // DOS lines among LF lines (pasted, read in from a DOS file, or a
      // line whose end the editor turned into CR LF): the CR is that line's
      // end, not its text, and gives no second CR.
      {"DOS lines pasted into a DOS topic", "a\r\nb\r\n", "a\nx\r\ny\r\nb\n", "\r\n", "a\r\nx\r\ny\r\nb\r\n"},
      {"DOS lines pasted into an LF topic", "a\nb\n", "a\nx\r\nb\n", "\n", "a\nx\nb\n"},
      {"a changed line that the editor ended in CR LF", "a\r\nb\r\n", "A\r\nb\n", "\r\n", "A\r\nb\r\n"},
      {"an old line whose text ends in a CR keeps it when changed", "a\r\r\nb\r\n", "aX\r\nb\np\r\n", "\r\n",
       "aX\r\r\nb\r\np\r\n"},
      {"and a DOS end on top of that CR", "a\r\r\nb\r\n", "aX\r\r\nb\n", "\r\n", "aX\r\r\nb\r\n"},
  };
  for (const Case &c : cases) {
    Back back = TakeBack(c.topic, c.edited, c.line_end);
    EXPECT_EQ(back.outcome, WORK_CHANGED) << c.name;
    EXPECT_EQ(back.sjis, c.expected) << c.name;
  }
  EXPECT_EQ(TakeBack("a\r\nb", "a\nb\n").outcome, WORK_UNCHANGED);
}

TEST(WorkEncoding, CharacterWithNoShiftJisFormIsRefused) {
  const std::string topic = Join(TOPIC, "\r\n");
  struct Case {
    const char *name;
    std::function<void(Lines &)> edit;
    int32_t line;
    uint32_t character;
    bool not_utf8;
  } cases[] = {
      {"euro sign in a changed line", [](Lines &w) { w[2] += "€"; }, 3, 0x20AC, false},
      {"emoji in a new line", [](Lines &w) { w.insert(w.begin() + 4, "ok 😀"); }, 5, 0x1F600, false},
      {"U+FFFD typed in a new line", [](Lines &w) { w.push_back("\xEF\xBF\xBD"); }, 10, 0xFFFD, false},
      {"one U+FFFD more than the line had", [](Lines &w) { w[7] += "\xEF\xBF\xBD"; }, 8, 0xFFFD, false},
      {"a byte that is no UTF-8", [](Lines &w) { w[0] = "A\xFF"; }, 1, 0xFF, true},
      {"half a character", [](Lines &w) { w[0] = "A\xE2\x88"; }, 1, 0xE2, true},
  };
  for (const Case &c : cases) {
    Lines work = WORK;
    c.edit(work);
    for (const std::string &form : {Join(work, "\n"), "\xEF\xBB\xBF" + Join(work, "\r\n")}) {
      Back back = TakeBack(topic, form);
      EXPECT_EQ(back.outcome, WORK_REFUSED) << c.name;
      EXPECT_EQ(back.sjis, "") << c.name;
      EXPECT_EQ(back.refusal.line, c.line) << c.name;
      EXPECT_EQ(back.refusal.character, c.character) << c.name;
      EXPECT_EQ(back.refusal.not_utf8, c.not_utf8) << c.name;
    }
  }
}

// A line with bytes that have no Unicode form holds U+FFFD in the work
// file. Joined with a line next to it, or with the word moved to a line
// changed or added in the same place, the U+FFFD takes back those bytes:
// the old lines changed or removed there hand theirs on in order. Only a
// U+FFFD with nothing left to take is refused.
TEST(WorkEncoding, UnmappedBytesFollowTheirTextWithinAChange) {
  const std::string topic = CrLf({"start", "odd \x85\x40 byte", "next line", "\x80 and \x85\x41", "end"});
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char *name;
    Lines edited;
    std::string expected;  // empty: refused
  } cases[] = {
      {"joined with the next line",
       {"start", "odd " + fffd + " byte next line", fffd + " and " + fffd, "end"},
       CrLf({"start", "odd \x85\x40 byte next line", "\x80 and \x85\x41", "end"})},
      {"joined with the line before",
       {"start odd " + fffd + " byte", "next line", fffd + " and " + fffd, "end"},
       CrLf({"start odd \x85\x40 byte", "next line", "\x80 and \x85\x41", "end"})},
      {"three lines joined into one",
       {"start", "odd " + fffd + " byte next line " + fffd + " and " + fffd, "end"},
       CrLf({"start", "odd \x85\x40 byte next line \x80 and \x85\x41", "end"})},
      {"the word moved to the next line",
       {"start", "odd byte", "next " + fffd + " line", fffd + " and " + fffd, "end"},
       CrLf({"start", "odd byte", "next \x85\x40 line", "\x80 and \x85\x41", "end"})},
      {"the word moved to a new line",
       {"start", "odd byte", "new " + fffd, "next line", fffd + " and " + fffd, "end"},
       CrLf({"start", "odd byte", "new \x85\x40", "next line", "\x80 and \x85\x41", "end"})},
      {"a word moved back from a later line",
       {"start", "odd " + fffd + " " + fffd + " byte", "next line!", "and " + fffd, "end"},
       CrLf({"start", "odd \x85\x40 \x80 byte", "next line!", "and \x85\x41", "end"})},
      {"but not past a line left alone",
       {"start", "odd " + fffd + " " + fffd + " byte", "next line", "and " + fffd, "end"}, ""},
      {"one U+FFFD more than the place had", {"start", "odd " + fffd + fffd + " byte", "next line", fffd + " and " + fffd, "end"}, ""},
      {"a U+FFFD typed where no line with such bytes changed",
       {"start", "odd " + fffd + " byte", "next line", fffd + " and " + fffd, "end " + fffd}, ""},
  };
  for (const Case &c : cases) {
    Back back = TakeBack(topic, Join(c.edited, "\n"));
    if (c.expected.empty()) {
      EXPECT_EQ(back.outcome, WORK_REFUSED) << c.name;
      EXPECT_EQ(back.refusal.character, 0xFFFDu) << c.name;
    } else {
      EXPECT_EQ(back.outcome, WORK_CHANGED) << c.name;
      EXPECT_EQ(back.sjis, c.expected) << c.name;
    }
  }
}

// Twins of one text in a row beside a changed line: the one the user left
// alone keeps its code, whichever of the two was changed, also where the
// beginning and the end of the topic changed too (so no trimming of equal
// ends settles it).
TEST(WorkEncoding, TwinLinesInARowKeepTheOneLeftAlone) {
  const Lines topic = {"start", "1", "\x87\x9A", "\xFA\x5B", "\x87\x9A", "3", "end"};
  const Lines work = {"start", "1", "∵", "∵", "∵", "3", "end"};
  struct Case {
    size_t changed;  // which of the twins becomes "x"
  } cases[] = {{2}, {3}, {4}};
  for (const Case &c : cases) {
    Lines edited = work, expected = topic;
    edited[1] = expected[1] = "one";
    edited[5] = expected[5] = "three";
    edited[c.changed] = expected[c.changed] = "x";
    Back back = TakeBack(Join(topic, "\r\n"), Join(edited, "\n"));
    EXPECT_EQ(back.outcome, WORK_CHANGED) << c.changed;
    EXPECT_EQ(back.sjis, Join(expected, "\r\n")) << c.changed;
  }
}

// A large topic rewritten past the point where the line diff is worth its
// cost: lines the user kept, in place or sorted elsewhere, still come back as
// their own bytes, the twins' codes included.
TEST(WorkEncoding, RewrittenLargeTopicKeepsTheLinesLeftAlone) {
  Lines topic, work;
  for (int i = 0; i < 30000; ++i) {
    std::string number = std::to_string(i);
    topic.push_back(number + (i % 2 == 0 ? " \xFA\x5B" : " \x87\x9A") + (i % 7 == 0 ? "\x85\x40" : ""));
    work.push_back(number + " ∵" + (i % 7 == 0 ? "\xEF\xBF\xBD" : ""));
  }
  const std::string original = Join(topic, "\r\n");
  ASSERT_EQ(MakeWork(original), Join(work, "\n"));

  Lines edited = work, expected = topic;
  for (size_t i = 0; i < edited.size(); ++i)
    if (i % 1000 != 0) {
      edited[i] = "r" + std::to_string(i);
      expected[i] = edited[i];
    }
  Back back = TakeBack(original, Join(edited, "\n"));
  EXPECT_EQ(back.outcome, WORK_CHANGED);
  EXPECT_TRUE(back.sjis == Join(expected, "\r\n"));

  Lines sorted_work = work, sorted_topic;
  std::sort(sorted_work.begin(), sorted_work.end());
  for (const std::string &line : sorted_work) sorted_topic.push_back(topic[std::stoul(line)]);
  back = TakeBack(original, Join(sorted_work, "\n"));
  EXPECT_EQ(back.outcome, WORK_CHANGED);
  EXPECT_TRUE(back.sjis == Join(sorted_topic, "\r\n"));
}

}  // namespace

namespace {

// Every allocation of either way, made to fail in turn: the work text is -1
// and empty, the way back WORK_FAILED with nothing in `sjis`, and no block
// is left behind; past the last one both complete.
TEST(WorkEncoding, EachFailedAllocationFailsCleanly) {
  const std::string topic = Join(TOPIC, "\r\n");
  Lines work = WORK;
  work[3] = "￢ x ￢";
  // A line with unmapped bytes joined to the one before: its runs are handed on.
  work[6] += work[7];
  work.erase(work.begin() + 7);
  work.insert(work.begin() + 2, "new");
  const std::string edited = Join(work, "\n");
  for (long n = 1;; ++n) {
    HeapResetCounts();
    long live = HeapLiveBlocks();
    HeapFailAt(n);
    WorkBytes made{nullptr, 0, 0};
    int make = MakeWorkText(ENC_SJIS, topic.data(), topic.size(), &made);
    FreeWorkBytes(&made);
    WorkBytes sjis{nullptr, 0, 0};
    WorkRefusal refusal{0, 0, false};
    WorkOutcome back = TakeWorkText(ENC_SJIS, topic.data(), topic.size(), edited.data(), edited.size(), "\r\n", &sjis, &refusal);
    bool failed_one = HeapAllocations() >= n;
    HeapFailNever();
    if (back != WORK_CHANGED) { EXPECT_EQ(sjis.bytes, nullptr) << n; }
    FreeWorkBytes(&sjis);
    EXPECT_EQ(HeapLiveBlocks(), live) << n;
    if (!failed_one) {
      EXPECT_EQ(make, 0);
      EXPECT_EQ(back, WORK_CHANGED);
      break;
    }
    EXPECT_TRUE(make == -1 || back == WORK_FAILED) << n;
  }
}

}  // namespace

namespace {

// The way there and back for a topic in each encoding the work file is made
// from: lines the user left alone come back byte for byte (a byte that is no
// character of the encoding among them), the changed line in the topic's
// encoding.
TEST(WorkEncodingPerDocument, UntouchedLinesComeBackByteForByte) {
  struct Case {
    Encoding encoding;
    Lines topic;          // in the encoding, CR LF ends
    size_t changed;       // the line the edit replaces
    std::string written;  // the user's UTF-8 for it
    std::string back;     // its bytes in the encoding
  };
  const Case cases[] = {
      {ENC_SJIS,
       {"\x93\x56\x82\xd5\x82\xe7", "\x87\x9a \xfa\x5b", "x\x85\x40y", "\xb6\xc5 kana"},
       0, "天丼", "\x93\x56\x98\xa5"},
      {ENC_EUC_JP,
       {"\xc5\xb7\xa4\xd7\xa4\xe9", "\x8e\xb6\x8e\xc5 kana", "\x8f\xb0\xa1 hojo", "x\xa4y stray", "\xad\xa1 one"},
       0, "天丼", "\xc5\xb7\xd0\xa7"},
      {ENC_EUC_JP,
       {"\xc5\xb7\xa4\xd7\xa4\xe9", "\x8e\xb6\x8e\xc5 kana", "x\xa4y stray"},
       1, "ｶﾅ！", "\x8e\xb6\x8e\xc5\xa1\xaa"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(EncodingName(c.encoding)) + " line " + std::to_string(c.changed));
    std::string topic = Join(c.topic, "\r\n");
    WorkBytes work{nullptr, 0, 0};
    ASSERT_EQ(MakeWorkText(c.encoding, topic.data(), topic.size(), &work), 0);
    std::string text = Bytes(work);
    FreeWorkBytes(&work);
    // Unchanged, it is the topic itself.
    WorkBytes same{nullptr, 0, 0};
    WorkRefusal refusal{0, 0, false};
    EXPECT_EQ(TakeWorkText(c.encoding, topic.data(), topic.size(), text.data(), text.size(), "\r\n", &same, &refusal),
              WORK_UNCHANGED);
    FreeWorkBytes(&same);
    // One line rewritten.
    Lines edited;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
      edited.push_back(text.substr(from, end - from));
    ASSERT_EQ(edited.size(), c.topic.size());
    edited[c.changed] = c.written;
    std::string edited_text = Join(edited, "\n");
    WorkBytes back{nullptr, 0, 0};
    ASSERT_EQ(TakeWorkText(c.encoding, topic.data(), topic.size(), edited_text.data(), edited_text.size(), "\r\n",
                           &back, &refusal),
              WORK_CHANGED);
    Lines expected = c.topic;
    expected[c.changed] = c.back;
    EXPECT_EQ(Bytes(back), Join(expected, "\r\n"));
    FreeWorkBytes(&back);
  }
}

}  // namespace
