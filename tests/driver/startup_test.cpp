#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/pool.h"
#include "driver/startup.h"
#include "platform/heap.h"
#include "platform/output.h"
#include "settings/settings_store.h"
#include "viewer/look.h"

#include "support/run_binary.h"
#include "support/run_command.h"
#include "support/shift_jis.h"

namespace {
// The texts as a UTF-8 terminal shows them.
const std::string BANNER = "Taskelo for DOS汎用 Version 1.3\n";
// Two uses depend on this exact text: after the banner it must end the output, and under "--help"
// it must begin it, with the long options following.
const std::string USAGE =
    "usage: [-Option ..] FileName\n"
    " Option:\n"
    " -T????????? 最初の表示するトピックを指定します(指定しなければ\"main\")\n"
    " -I????????? IndexFileの名前を指定します(指定しなければ\"*.Idx\")\n"
    " -M          Indexファイルを作成します\n"
    " -H          このメッセージの表示\n";
// Takes the argument as it should be displayed, which may differ from what was passed: ESC is
// expected as "?". The result is UTF-8, so a comparison with in-process output needs Sjis() around
// it.
std::string BadOption(const std::string &argument) { return "オプション[" + argument + "]の意味を解釈できません！\n"; }

using ProgramRun = BinaryRun;

// Runs the program with the arguments under a UTF-8 locale, standard input
// empty, and gives what it wrote to standard output and its exit status.
ProgramRun RunBinary(const std::vector<std::string> &arguments, const char *locale = "C.UTF-8") {
  // The program's path takes the place of argv[0], so the given arguments start at index 1.
  std::vector<std::string> argv{KOVEX_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCollected(argv, locale);
}

// The output is the whole expected text, compared for equality, so an extra message fails a case
// as surely as a lacking one.
struct BinaryCase {
  const char *id;
  std::vector<std::string> arguments;
  std::string output;
  int status;
};

TEST(StartupBinary, UsageCases) {
  // Arguments are taken from left to right and help ends the parsing. In "two-bad-options", "-"
  // and "-Zq" each add a message before "-?" adds the usage; in "help-stops-parsing", "-X" comes
  // after "-H" and so gets no message. Help asked for by a short option ends with status 1, the
  // same as no arguments.
  const BinaryCase cases[] = {
      {"no-arguments", {}, BANNER + USAGE, 1},
      {"help", {"-H"}, BANNER + USAGE, 1},
      {"help-small", {"-h"}, BANNER + USAGE, 1},
      {"question-mark", {"-?"}, BANNER + USAGE, 1},
      {"help-with-more-letters", {"-Hxyz"}, BANNER + USAGE, 1},
      {"help-stops-parsing", {"doc.txt", "-H", "-X"}, BANNER + USAGE, 1},
      {"bad-option-then-help", {"-X", "-tIntro", "-H"}, BANNER + BadOption("-X") + USAGE, 1},
      {"two-bad-options", {"-", "-Zq", "-?"}, BANNER + BadOption("-") + BadOption("-Zq") + USAGE, 1},
      {"control-byte-in-option", {"-\x1B[2J", "-h"}, BANNER + BadOption("-?[2J") + USAGE, 1},
      // Typed in a UTF-8 terminal: shown as typed, not as Shift-JIS turned to UTF-8.
      {"utf-8-in-option", {"-ほげ", "-h"}, BANNER + BadOption("-ほげ") + USAGE, 1},
  };
  for (const BinaryCase &c : cases) {
    SCOPED_TRACE(c.id);
    ProgramRun run = RunBinary(c.arguments);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.status, c.status);
  }
}

// The long options print no banner: their output is for people and programs.
TEST(StartupBinary, HelpAndVersion) {
  ProgramRun help = RunBinary({"--help"});
  EXPECT_EQ(help.status, 0);
  ASSERT_EQ(help.output.compare(0, USAGE.size(), USAGE), 0) << help.output;
  for (const char *option : {"--help", "--version", "--check [--encoding=NAME] DOCUMENT", "--convert=ENCODING", "--html OUTDIR DOCUMENT [--force]"})
    EXPECT_NE(help.output.find(std::string("\n ") + option), std::string::npos) << option;

  ProgramRun version = RunBinary({"--version", "ignored.txt"});
  EXPECT_EQ(version.output, std::string("kovex ") + KOVEX_VERSION + "\n" + BANNER);
  EXPECT_EQ(version.status, 0);
}

// Long options as GNU programs take them: --help and --version from any
// place before "--", the ones with operands only first, and a wrong one
// ends the run on standard error with status 2 before anything is opened.
TEST(StartupBinary, LongOptionsInAnyPlaceBeforeTheEndOfOptions) {
  const std::string see_help = "使い方は kovex --help で表示されます\n";
  const std::string missing = ShellQuote(::testing::TempDir() + "kovex_no_such_document.txt");
  const struct {
    const char *id;
    std::string arguments;
    std::string output;  // standard output; a prefix of it for the help
    std::string errors;
    int status;
  } cases[] = {
      {"help-after-the-document", missing + " --help", USAGE, "", 0},
      {"help-among-short-options", "-Tintro " + missing + " -M --help", USAGE, "", 0},
      {"version-after-the-document", missing + " --version",
       std::string("kovex ") + KOVEX_VERSION + "\n" + BANNER, "", 0},
      {"unknown-first", "--foo", "", BadOption("--foo") + see_help, 2},
      {"unknown-after-the-document", missing + " --foo -Tx", "", BadOption("--foo") + see_help, 2},
      {"spelled-otherwise", "--HELP -h", "", BadOption("--HELP") + see_help, 2},
      {"operands-not-first", missing + " --check", "", "オプション[--check]は最初の引数にしか置けません\n" + see_help, 2},
      // A "-H" still ends the parsing at once: what follows is not looked at.
      {"short-help-first", "-H --version", BANNER + USAGE, "", 1},
      {"short-help-before-unknown", "-h --foo", BANNER + USAGE, "", 1},
      {"text-without-document", "--text -Tmain", "", "usage: kovex --text [-TNAME] DOCUMENT\n", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    CommandRun run = RunCommand("LC_ALL=C.UTF-8 " + ShellQuote(KOVEX_BINARY) + " " + c.arguments + " </dev/null");
    if (c.output == USAGE) {
      EXPECT_EQ(run.output.compare(0, USAGE.size(), USAGE), 0) << run.output;
      EXPECT_NE(run.output.find("\n --text [-TNAME] DOCUMENT"), std::string::npos);
    } else {
      EXPECT_EQ(run.output, c.output);
    }
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.status, c.status);
  }
}

// After "--" every argument is a document's name, a long option's spelling
// included, and nothing after it is taken for an option.
TEST(StartupBinary, EndOfOptionsMakesTheRestDocuments) {
  CommandRun run = RunCommand("LC_ALL=C.UTF-8 " + ShellQuote(KOVEX_BINARY) + " -- --help </dev/null");
  EXPECT_EQ(run.output.compare(0, BANNER.size(), BANNER), 0);
  EXPECT_NE((run.output + run.errors).find("--help: No such file or directory"), std::string::npos)
      << run.output << run.errors;
  EXPECT_EQ(run.status, 1);
}

// The locale "C" names no UTF-8 character set, yet the expected bytes are the same as under
// C.UTF-8.
TEST(StartupBinary, UnknownLocaleStillConvertsToUtf8) {
  ProgramRun run = RunBinary({}, "C");
  EXPECT_EQ(run.output, BANNER + USAGE);
  EXPECT_EQ(run.status, 1);
}

TEST(StartupBinary, MissingDocumentEndsWithStatusOne) {
  ProgramRun run = RunBinary({"-Tx", (::testing::TempDir() + "kovex_no_such_document.txt")});
  EXPECT_EQ(run.output, BANNER);  // the message is on standard error
  EXPECT_EQ(run.status, 1);
}

// The errors that end the run: on standard error after the banner on
// standard output, each line ended, naming what failed, with the next step
// on the lines after it where there is one; the statuses as they were.
TEST(StartupBinary, ErrorsThatEndTheRunSayWhatToDoOnStandardError) {
  char pattern[] = "/tmp/kovex-ends-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string here = pattern;
  WriteBytes(here + "/seven.txt",
             "Title:Seven\r\nTopic:main\r\nm\r\n@alpha\r\na\r\nTopic:beta\r\nb\r\nHidden:notes\r\nn\r\n"
             "Topic:gamma\r\ng\r\nTopic:delta\r\nd\r\nTopic:epsilon\r\ne\r\nTopic:zeta\r\nz\r\n");
  WriteBytes(here + "/nomain.txt", "Topic:first\r\n1\r\nTopic:second\r\n2\r\n");
  WriteBytes(here + "/plain.txt", "just text\r\nwith no marker line\r\n");
  ASSERT_EQ(mkdir((here + "/folder").c_str(), 0755), 0);
  const std::string choose = "-T名前 で最初のトピックを選べます。文書の検査は kovex --check ";
  const std::string no_name =
      "文書のファイル名が指定されていません\nusage: [-Option ..] FileName\n使い方は kovex --help で表示されます\n";
  const struct {
    const char *id;
    std::string arguments;
    std::string errors;
  } cases[] = {
      {"topic not found", "-Tnone seven.txt",
       "トピック[none]が見つかりませんでした\n文書 seven.txt のトピックは 7 個です: main, alpha, beta, gamma, "
       "delta, ...\n" + choose + "seven.txt\n"},
      {"no main topic", "nomain.txt",
       "トピック[main]が見つかりませんでした\n文書 nomain.txt のトピックは 2 個です: first, second\n" + choose +
           "nomain.txt\n"},
      {"no marker lines", "-Tintro plain.txt",
       "トピック[intro]が見つかりませんでした\n文書 plain.txt には名前のあるトピックがありません。トピックは"
       "行頭が「Topic:名前」か「@名前」の行(マーカー行)から始まります\n"},
      {"no document name", "-Tcurry", no_name},
      {"no document name after the options' end", "-M --", no_name},
      {"missing document", "missing.txt", "ファイルをオープン出来ません: missing.txt: No such file or directory\n"},
      {"directory for a document", "folder", "ファイルをオープン出来ません: folder: 通常のファイルではありません\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    CommandRun run = RunCommand("cd " + ShellQuote(here) + " && LC_ALL=C.UTF-8 " + ShellQuote(KOVEX_BINARY) + " " +
                                c.arguments + " </dev/null");
    EXPECT_EQ(run.output, BANNER);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.status, 1);
  }
  ASSERT_EQ(std::system(("rm -rf " + ShellQuote(here)).c_str()), 0);
}

struct CommandLineTest : ::testing::Test {
  CommandLine line{"junk", "junk", "junk", true, true};
  std::string captured;
  void SetUp() override { OutSetCapture(&captured); }
  void TearDown() override { OutSetCapture(nullptr); }
  std::vector<std::string> arguments;  // the names in `line` point into these
  // Keeps the strings in the fixture because the results are read after the return. The next call
  // replaces them, so names from an earlier call must not be used after it.
  int Parse(std::vector<std::string> given) {
    arguments = std::move(given);
    arguments.insert(arguments.begin(), "kovex");
    std::vector<char *> argv;
    // The pointers are taken only after "kovex" is inserted, since the insertion moves the
    // strings. For an empty argument, &argument[0] is the address of its closing null, which makes
    // it a valid empty C string.
    for (std::string &argument : arguments) argv.push_back(&argument[0]);
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &line);
  }
};

struct ParseCase {
  const char *id;
  std::vector<std::string> arguments;
  const char *index_name;
  const char *document_name;
  const char *first_topic;
  bool write_index;
};

TEST_F(CommandLineTest, Cases) {
  const ParseCase cases[] = {
      {"document-only", {"doc.txt"}, "", "doc.txt", "main", false},
      {"topic", {"-Tintro", "doc.txt"}, "", "doc.txt", "intro", false},
      {"small-letters", {"-tintro", "-ix.idx", "-m"}, "x.idx", "", "intro", true},
      {"empty-topic", {"-T", "doc.txt"}, "", "doc.txt", "", false},
      {"value-as-next-argument-is-a-document", {"-I", "x.idx"}, "", "x.idx", "main", false},
      {"m-with-more", {"-Mfoo", "doc.txt"}, "", "doc.txt", "main", true},
      {"last-document-counts", {"a.txt", "b.txt"}, "", "b.txt", "main", false},
      {"later-value-counts", {"-Ta", "-Tb", "-Ia", "-Ib"}, "b", "", "b", false},
      {"empty-argument-is-a-document", {"a.txt", ""}, "", "", "main", false},
      {"after-end-of-options-all-are-documents", {"-Tx", "--", "-Ty", "-H"}, "", "-H", "x", false},
      {"end-of-options-taken-once", {"--", "--", "-M"}, "", "-M", "main", false},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.id);
    line = CommandLine{"junk", "junk", "junk", true, true};
    EXPECT_EQ(Parse(c.arguments), 0);
    EXPECT_STREQ(line.index_name, c.index_name);
    EXPECT_STREQ(line.document_name, c.document_name);
    EXPECT_STREQ(line.first_topic, c.first_topic);
    EXPECT_EQ(line.write_index, c.write_index);
    // Only a -T of the command line keeps the last position from opening.
    bool topic_given = false;
    for (const std::string &argument : c.arguments) topic_given = topic_given || argument.rfind("-T", 0) == 0 || argument.rfind("-t", 0) == 0;
    EXPECT_EQ(line.topic_given, topic_given);
  }
  EXPECT_EQ(captured, "");
}

TEST_F(CommandLineTest, BadOptionIsReportedAndParsingGoesOn) {
  EXPECT_EQ(Parse({"-X", "doc.txt", "-Tt"}), 0);
  // In this process the output is captured as Shift-JIS, before any conversion for the terminal,
  // so the expected text is converted to match.
  EXPECT_EQ(captured, Sjis(BadOption("-X")));
  EXPECT_STREQ(line.document_name, "doc.txt");
  EXPECT_STREQ(line.first_topic, "t");
}

TEST_F(CommandLineTest, HelpAnswersOneAfterTheUsage) {
  EXPECT_EQ(Parse({"-Tx", "-?", "doc.txt"}), 1);
  // 29 is the length of this first usage line with its line feed. It is plain ASCII, so it needs
  // no conversion to Shift-JIS.
  EXPECT_EQ(captured.compare(0, 29, "usage: [-Option ..] FileName\n"), 0);
  EXPECT_STREQ(line.document_name, "");  // not looked at
}

TEST_F(CommandLineTest, LongValuesAreKeptWhole) {
  // Far longer than a usual fixed name buffer, so a shortened copy of any of the three values
  // would be noticed.
  std::string name(3000, 'n');
  EXPECT_EQ(Parse({"-T" + name, "-I" + name, name}), 0);
  for (const char *value : {line.index_name, line.document_name, line.first_topic}) EXPECT_EQ(std::string(value), name);
}

// A scratch tree: the current directory and a program directory.
struct SettingsSearchTest : ::testing::Test {
  // The process id keeps test programs running at the same time out of each other's tree.
  std::string root = ::testing::TempDir() + "kovex_search_" + std::to_string(getpid());
  std::string here = root + "/here";
  std::string program_dir = root + "/bin";
  std::string home = root + "/home";
  char saved_directory[4096];
  std::pair<bool, std::string> saved_home, saved_xdg;  // set, value
  ScratchPool *pool = nullptr;
  char *path_buffer = nullptr;

  void SetUp() override {
    HeapFailNever();
    // Has to come before the chdir below, as TearDown returns to this directory.
    ASSERT_NE(getcwd(saved_directory, sizeof saved_directory), nullptr);
    mkdir(root.c_str(), 0700);
    mkdir(here.c_str(), 0700);
    mkdir(program_dir.c_str(), 0700);
    ASSERT_EQ(chdir(here.c_str()), 0);
    // The user's own configuration directory stays out of the tests.
    SaveVariable("HOME", &saved_home);
    SaveVariable("XDG_CONFIG_HOME", &saved_xdg);
    // This directory is not created here, so no user configuration is found unless a test makes
    // one.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    pool = NewPool();
    // Receives the path that the search tried; it belongs to the pool and goes with FreePool.
    path_buffer = PoolAlloc(pool, SETTINGS_PATH_SIZE);
  }
  void TearDown() override {
    FreeSettings();
    FreePool(pool);
    RestoreVariable("HOME", saved_home);
    RestoreVariable("XDG_CONFIG_HOME", saved_xdg);
    // Leaves the tree before it is deleted; otherwise the process would stand in a removed
    // directory and getcwd would fail in the next SetUp.
    if (chdir(saved_directory) != 0) ADD_FAILURE();
    std::string remove = "rm -rf '" + root + "'";
    if (std::system(remove.c_str()) != 0) ADD_FAILURE();
  }
  // Copies the value, because the pointer from getenv may not outlast a later setenv. The flag
  // tells an unset variable from an empty one, which RestoreVariable needs to bring back the right
  // state.
  static void SaveVariable(const char *name, std::pair<bool, std::string> *saved) {
    const char *value = std::getenv(name);
    *saved = {value != nullptr, value != nullptr ? value : ""};
  }
  static void RestoreVariable(const char *name, const std::pair<bool, std::string> &saved) {
    if (saved.first) setenv(name, saved.second.c_str(), 1);
    else unsetenv(name);
  }
  static void Write(const std::string &path, const std::string &text) {
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
  // Gives "none" when no loaded file has the key, so a test can compare one string in either case.
  std::string Found() {
    char value[64];
    return GetSetting("From", value, sizeof value) != nullptr ? value : "none";
  }
};

TEST_F(SettingsSearchTest, CurrentDirectoryHidesTheProgramDirectory) {
  Write(here + "/kovex.ini", "From=here\n");
  Write(program_dir + "/kovex.ini", "From=program\n");
  // Just the directory part of the program's name matters: no file called kovex exists in
  // program_dir. The result is 1 when a file was loaded, 0 when none was found and -1 when the
  // search stopped on a failure.
  EXPECT_EQ(LoadStartupSettings((program_dir + "/kovex").c_str(), path_buffer, pool), 1);
  EXPECT_EQ(Found(), "here");
}

// A kovex.ini planted in the current directory by another user, or one that
// others may write, is passed over for the next place, and the first screen
// says why.
TEST_F(SettingsSearchTest, PlantedFileInTheCurrentDirectoryIsPassedOver) {
  const struct {
    const char *id;
    bool nobody;
    mode_t mode;
    const char *notice;
  } cases[] = {
      {"owned by nobody", true, 0644, "カレントディレクトリのkovex.iniは他のユーザーの所有なので無視しました"},
      {"writable by others", false, 0666, "カレントディレクトリのkovex.iniは他人も書き込めるので無視しました"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    Write(here + "/kovex.ini", "From=planted\n");
    // Set explicitly, since the mode that fopen gives a new file depends on the umask.
    ASSERT_EQ(chmod((here + "/kovex.ini").c_str(), c.mode), 0);
    // Giving a file away needs root, so without those rights the test fails here.
    if (c.nobody) { ASSERT_EQ(chown((here + "/kovex.ini").c_str(), 65534, 65534), 0); }
    Write(program_dir + "/kovex.ini", "From=program\n");
    EXPECT_EQ(LoadStartupSettings((program_dir + "/kovex").c_str(), path_buffer, pool), 1);
    EXPECT_EQ(Found(), "program");
    const char *notice = TakeSystemNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(Utf8(notice), c.notice);
    FreeSettings();
    // Truncating an existing file keeps its owner and mode, so the file is removed to make the
    // next Write create one that belongs to the test's user.
    std::remove((here + "/kovex.ini").c_str());
  }
  // The user's own file says nothing.
  Write(here + "/kovex.ini", "From=here\n");
  EXPECT_EQ(LoadStartupSettings((program_dir + "/kovex").c_str(), path_buffer, pool), 1);
  EXPECT_EQ(TakeSystemNotice(), nullptr);
}

TEST_F(SettingsSearchTest, ProgramDirectoryWhenTheCurrentHasNone) {
  Write(program_dir + "/kovex.ini", "From=program\n");
  EXPECT_EQ(LoadStartupSettings((program_dir + "/kovex").c_str(), path_buffer, pool), 1);
  EXPECT_EQ(Found(), "program");
  EXPECT_EQ(std::string(path_buffer), program_dir + "/kovex.ini");
}

// Names that are no settings file to read, or a link another user planted
// to a file of the user's (whose owner and modes pass): each is passed over
// for the next place, in every place, and the first screen names it. A FIFO
// used to hold the start in its open.
TEST_F(SettingsSearchTest, NoFileToReadIsPassedOverInEveryPlace) {
  Write(here + "/victims-notes.txt", "From=planted-link\n");
  const struct {
    const char *id;
    const char *kind;  // "fifo", "dir", "nobodys-link", "own-link", "dangling"
    const char *notice;  // after the file's name; null: none
    const char *found;
  } cases[] = {
      {"a FIFO", "fifo", "は通常のファイルではないので無視しました", "next"},
      {"a directory", "dir", "は通常のファイルではないので無視しました", "next"},
      {"another user's link to the user's own file", "nobodys-link",
       "は他のユーザーのシンボリックリンクなので無視しました", "next"},
      {"the user's own link", "own-link", nullptr, "planted-link"},
      {"a link to nothing", "dangling", nullptr, "next"},
  };
  const struct {
    const char *id;
    std::string file, next_file;
  } places[] = {
      {"current directory", here + "/kovex.ini", program_dir + "/kovex.ini"},
      {"program directory", program_dir + "/kovex.ini", home + "/.config/kovex/kovex.ini"},
  };
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user's can be made by root alone";
  mkdir(home.c_str(), 0700);
  mkdir((home + "/.config").c_str(), 0700);
  mkdir((home + "/.config/kovex").c_str(), 0700);
  for (const auto &place : places) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(place.id) + ": " + c.id);
      const std::string &file = place.file;
      std::string kind = c.kind;
      if (kind == "fifo") { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }
      if (kind == "dir") { ASSERT_EQ(mkdir(file.c_str(), 0700), 0); }
      if (kind == "nobodys-link" || kind == "own-link") {
        ASSERT_EQ(symlink((here + "/victims-notes.txt").c_str(), file.c_str()), 0);
      }
      if (kind == "nobodys-link") { ASSERT_EQ(lchown(file.c_str(), 65534, 65534), 0); }
      if (kind == "dangling") { ASSERT_EQ(symlink((here + "/none").c_str(), file.c_str()), 0); }
      Write(place.next_file, "From=next\n");
      EXPECT_EQ(LoadStartupSettings((program_dir + "/kovex").c_str(), path_buffer, pool), 1);
      EXPECT_EQ(Found(), c.found);
      const char *notice = TakeSystemNotice();
      if (c.notice == nullptr) {
        EXPECT_EQ(notice, nullptr);
      } else {
        ASSERT_NE(notice, nullptr);
        std::string name = &place == &places[0] ? "kovex.ini" : file;
        EXPECT_EQ(Utf8(notice), name + c.notice);
      }
      FreeSettings();
      if (kind == "dir") rmdir(file.c_str());
      else unlink(file.c_str());
      unlink(place.next_file.c_str());
    }
  }
}

TEST_F(SettingsSearchTest, NeitherPlaceHasOne) {
  EXPECT_EQ(LoadStartupSettings((program_dir + "/kovex").c_str(), path_buffer, pool), 0);
  EXPECT_EQ(Found(), "none");
}

// The lookup order: current directory, program directory, then the user's
// configuration directory ($XDG_CONFIG_HOME, else ~/.config), each only when
// every place before it has no file.
TEST_F(SettingsSearchTest, UserConfigurationDirectoryComesLast) {
  struct Case {
    const char *id;
    bool in_here, in_program, in_xdg, in_home_config;
    const char *xdg;  // XDG_CONFIG_HOME below root, null for unset, or as given when it begins with no "/"
    const char *found;
  };
  // An empty or relative XDG_CONFIG_HOME counts as unset, so ~/.config is used. An absolute one
  // replaces ~/.config even when it holds no file: "xdg-without-file-stops-there" finds nothing
  // although the home file exists.
  const Case cases[] = {
      {"here-first", true, true, true, true, "/xdg", "here"},
      {"program-before-user", false, true, true, true, "/xdg", "program"},
      {"xdg-when-neither", false, false, true, true, "/xdg", "xdg"},
      {"home-config-when-xdg-unset", false, false, true, true, nullptr, "home-config"},
      {"home-config-when-xdg-empty", false, false, true, true, "", "home-config"},
      {"relative-xdg-is-ignored", false, false, true, true, "xdg", "home-config"},
      {"xdg-without-file-stops-there", false, false, false, true, "/xdg", "none"},
      {"nowhere", false, false, false, false, nullptr, "none"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    // Removes what the case before left; -f makes missing files no error.
    std::string remove = "rm -rf '" + root + "/xdg' '" + home + "' " + here + "/kovex.ini " + program_dir + "/kovex.ini";
    ASSERT_EQ(std::system(remove.c_str()), 0);
    // Parents come before children because mkdir makes one level at a time. The directories exist
    // in every case, and just the files differ.
    for (const std::string &dir : {root + "/xdg", root + "/xdg/kovex", home, home + "/.config", home + "/.config/kovex"})
      mkdir(dir.c_str(), 0700);
    if (c.in_here) Write(here + "/kovex.ini", "From=here\n");
    if (c.in_program) Write(program_dir + "/kovex.ini", "From=program\n");
    if (c.in_xdg) Write(root + "/xdg/kovex/kovex.ini", "From=xdg\n");
    if (c.in_home_config) Write(home + "/.config/kovex/kovex.ini", "From=home-config\n");
    if (c.xdg == nullptr) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", c.xdg[0] == '/' ? (root + c.xdg).c_str() : c.xdg, 1);
    // Drops the settings of the case before, so that Found() answers from this load.
    FreeSettings();
    ResetSettings();
    LoadStartupSettings((program_dir + "/kovex").c_str(), path_buffer, pool);
    EXPECT_EQ(Found(), c.found);
  }
}

TEST_F(SettingsSearchTest, ProgramDirectoryLongerThanTheLimitIsStillSearched) {
  std::string deep = program_dir;
  // Each round adds 61 characters, a slash and 60 letters, and creates that level before going
  // deeper. Several levels are needed because a single file name may not be that long.
  while (deep.size() < 400) {
    deep += "/" + std::string(60, 'd');
    mkdir(deep.c_str(), 0700);
  }
  Write(deep + "/kovex.ini", "From=deep\n");
  EXPECT_EQ(LoadStartupSettings((deep + "/kovex").c_str(), path_buffer, pool), 1);
  EXPECT_EQ(Found(), "deep");
}

TEST_F(SettingsSearchTest, BareProgramNameUsesTheRunningExecutable) {
  // The test program runs from its build directory, which holds no settings
  // file: the search ends there, not in the current directory again.
  Write(here + "/other.ini", "From=here\n");
  EXPECT_EQ(LoadStartupSettings("kovex", path_buffer, pool), 0);
  // The path is filled in even though nothing was found there, which shows where the search ended.
  std::string searched = path_buffer;
  EXPECT_EQ(searched.front(), '/');
  // 10 is the length of "/kovex.ini".
  EXPECT_EQ(searched.substr(searched.size() - 10), "/kovex.ini");
}
}  // namespace
