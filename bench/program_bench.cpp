// The whole-program benchmark: kovex as a person uses it, started in a 24 x 80
// pseudo-terminal whose output is played into a terminal emulator, against
// the tools such a person would otherwise use on the same text. Every figure
// is the median of RUNS runs; the programs compared take turns in every round,
// and a ratio is the median of the ratios of each round. Peak resident memory
// comes from the rusage of each run, reaped with wait4.
//
//   program_bench first RUNS LABEL KOVEX DOC IDX UTF8 INFO GREP LESS LV INFOPROG
//   program_bench topic RUNS LABEL KOVEX DOC IDX TOPIC TOPIC_BYTES GREP
//   program_bench large RUNS LABEL KOVEX DOC IDX UTF8 LV
//   program_bench html RUNS LABEL KOVEX DOC OUTDIR CP RM
//   program_bench far RUNS LABEL KOVEX DOC IDX TOPIC UTF8 LV [BEFORE]
//   program_bench scan RUNS LABEL KOVEX DOC UTF8 LAST GREP LV [BEFORE]
//   program_bench unindexed RUNS LABEL KOVEX DOC GREP
//   program_bench links RUNS LABEL KOVEX DOC IDX COUNT
//   program_bench pages RUNS KOVEX LESS SJIS UTF8 COUNT
//   program_bench keys RUNS KOVEX LESS COUNT SJIS UTF8 [SJIS UTF8 ...]
//   program_bench whole RUNS LABEL KOVEX DOC GREP LAST [KOVEX_BEFORE]
//   program_bench encodings RUNS LABEL KOVEX GREP LESS LV INFOPROG UTF8 INFO DOC IDX [DOC IDX ...]
//
// "first": time until the first topic's first line ("FIRSTSCREEN") is on the
// screen, for kovex without and with its index file, less and lv on the text
// as UTF-8, and the Info reader on the Info file; and grep -c '^Topic:' over
// the document, its count written to a file. "topic": the same for a topic
// named with -T ("BIGSCREEN" on its first line) against grep -c over exactly
// its bytes, and the peak memory of a run that has the whole topic open (its
// first screen, then End, then a quiet screen) against the topic's bytes. "links": COUNT links followed (Enter on the first hotspot of
// each topic) and COUNT back steps (Backspace). "pages": COUNT Page Down keys
// against less's Space on a text whose lines begin "L" and their index.
// "scan": without an index file, the first screen of "main" against lv's,
// and of the last topic LAST by -T against grep -c over the document.
// "whole": the whole scan of a document without its index file, as `kovex -M`
// with "q" from a pipe, from the start to the exit (the index file written
// beside and renamed in), against grep -c '^Topic:' over the same bytes; and
// the scan alone, as the time until the document's last topic LAST is on the
// screen by -T without an index file (a first topic at the end waits for the
// whole scan, and nothing is written). With KOVEX_BEFORE, another build's -M
// takes its turn in every round too, for a before and after in one run.
// "unindexed": without an index file, -M (with "q" from a file, the index
// file written) and --check, each against grep -c with its peak memory.
// "keys": each viewer key, COUNT times from the window in the middle of a
// topic (one topic of numbered lines, "L" and six digits, with a hotspot on
// every 30th line), at each of the lengths given, and less's keys on the same
// text: the cost of a key must not grow with the topic. "encodings": the
// first screens of "first" for the same manual in each encoding given (its
// own index file each, grep over its own bytes), all in every round beside
// the same less, lv and Info reader, and each ratio against the first
// document's.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace {

struct Sample {
  double seconds = 0;  // the figure timed
  double kilobytes = 0;  // peak resident size
  double extra = 0;    // bytes written, where a figure counts them
};

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string directory;  // where the programs run: no settings file, no history

PtySpawn Spawn(const std::vector<std::string> &args) {
  PtySpawn spawn;
  spawn.args = args;
  spawn.environment = {"LESS=", "LESSHISTFILE=-", "INFOPATH=", "LV="};
  spawn.directory = directory;
  return spawn;
}

// Ends the child and takes its peak resident size from wait4.
double Finish(PtyScreen *pty) {
  struct rusage usage {};
  if (pty->pid > 0) {
    kill(pty->pid, SIGKILL);
    int status;
    wait4(pty->pid, &status, 0, &usage);
    pty->pid = -1;
  }
  PtyStop(pty);
  return static_cast<double>(usage.ru_maxrss);
}

// Time from the start until `text` is on the emulated screen; `environment`
// is added to the child's.
Sample FirstScreen(const std::vector<std::string> &args, const std::string &text,
                   const std::vector<std::string> &environment = {}) {
  PtyScreen pty;
  Sample sample;
  PtySpawn spawn = Spawn(args);
  spawn.environment.insert(spawn.environment.end(), environment.begin(), environment.end());
  double start = NowSeconds();
  if (!PtyStart(&pty, spawn) || !PtyWaitText(&pty, text, 120000)) {
    std::fprintf(stderr, "%s never showed %s:\n%s\n", args[0].c_str(), text.c_str(), PtyDump(&pty).c_str());
    std::exit(1);
  }
  sample.seconds = NowSeconds() - start;
  sample.kilobytes = Finish(&pty);
  return sample;
}

// A plain run with standard output to a file (and its input from one).
Sample Plain(const std::vector<std::string> &args, const std::string &output, const std::string &input = "") {
  Sample sample;
  std::vector<char *> argv;
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  double start = NowSeconds();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    if (!input.empty()) dup2(open(input.c_str(), O_RDONLY), 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  struct rusage usage {};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  sample.seconds = NowSeconds() - start;
  sample.kilobytes = static_cast<double>(usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  return sample;
}

struct Contender {
  std::vector<Sample> samples;
  std::vector<double> Seconds() const {
    std::vector<double> values;
    for (const Sample &s : samples) values.push_back(s.seconds);
    return values;
  }
  std::vector<double> Kilobytes() const {
    std::vector<double> values;
    for (const Sample &s : samples) values.push_back(s.kilobytes);
    return values;
  }
};

// Median of the per-round ratios a / b.
double Ratio(const Contender &a, const Contender &b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < a.samples.size() && i < b.samples.size(); ++i)
    ratios.push_back(a.samples[i].seconds / b.samples[i].seconds);
  return Median(ratios);
}

void Row(const std::string &what, const Contender &c) {
  std::printf("  %-40s %10.2f ms %9.1f MB\n", what.c_str(), Median(c.Seconds()) * 1e3, Median(c.Kilobytes()) / 1024);
}

void RatioRow(const std::string &what, double ratio, const char *goal) {
  std::printf("  %-40s %10.2f    %s\n", what.c_str(), ratio, goal);
}

int First(int runs, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], idx = argv[3], utf8 = argv[4], info = argv[5];
  std::string grep = argv[6], less = argv[7], lv = argv[8], info_program = argv[9];
  Contender scan, indexed, counting, pager,
      lister, reader;
  const std::string mark = "FIRSTSCREEN";
  for (int round = 0; round < runs; ++round) {
    counting.samples.push_back(Plain({grep, "-c", "^Topic:", doc}, directory + "/grep.count"));
    scan.samples.push_back(FirstScreen({kovex, "-I" + idx + ".none", doc}, mark));
    indexed.samples.push_back(FirstScreen({kovex, "-I" + idx, doc}, mark));
    pager.samples.push_back(FirstScreen({less, utf8}, mark));
    lister.samples.push_back(FirstScreen({lv, "-Iu8", "-Ou8", utf8}, mark));
    reader.samples.push_back(FirstScreen({info_program, "-f", info, "-n", "main"}, mark));
  }
  std::printf("%s: time to first screen, median of %d interleaved runs, peak resident size\n", label.c_str(), runs);
  Row("kovex without index file (scans)", scan);
  Row("kovex with index file", indexed);
  Row("grep -c '^Topic:' (count to a file)", counting);
  Row("less", pager);
  Row("lv", lister);
  Row("info -f (Info file with tag table)", reader);
  RatioRow("kovex no index / grep -c", Ratio(scan, counting), "");
  RatioRow("kovex no index / lv", Ratio(scan, lister), "goal <= 1.5 at 100 MB");
  RatioRow("kovex with index / lv", Ratio(indexed, lister), "goal <= 1");
  RatioRow("kovex with index / less", Ratio(indexed, pager), "");
  RatioRow("info / kovex with index", Ratio(reader, indexed), "goal >= 10 at 100 MB");
  std::printf("\n");
  return 0;
}

int EncodingsRun(int runs, int argc, char **argv) {
  std::string label = argv[0], kovex = argv[1], grep = argv[2], less = argv[3], lv = argv[4];
  std::string info_program = argv[5], utf8 = argv[6], info = argv[7];
  struct Copy {
    std::string doc, idx;
    Contender scan, indexed, counting;
  };
  std::vector<Copy> copies;
  for (int i = 8; i + 1 < argc; i += 2) copies.push_back(Copy{argv[i], argv[i + 1], {}, {}, {}});
  Contender pager, lister, reader;
  const std::string mark = "FIRSTSCREEN";
  for (int round = 0; round < runs; ++round) {
    for (Copy &copy : copies) {
      copy.counting.samples.push_back(Plain({grep, "-c", "^Topic:", copy.doc}, directory + "/grep.count"));
      copy.scan.samples.push_back(FirstScreen({kovex, "-I" + copy.idx + ".none", copy.doc}, mark));
      copy.indexed.samples.push_back(FirstScreen({kovex, "-I" + copy.idx, copy.doc}, mark));
    }
    pager.samples.push_back(FirstScreen({less, utf8}, mark));
    lister.samples.push_back(FirstScreen({lv, "-Iu8", "-Ou8", utf8}, mark));
    reader.samples.push_back(FirstScreen({info_program, "-f", info, "-n", "main"}, mark));
  }
  std::printf("%s: time to first screen in each encoding, median of %d interleaved runs\n", label.c_str(), runs);
  std::printf("  %-40s", "document");
  for (const Copy &copy : copies) {
    size_t slash = copy.doc.rfind('/');
    std::printf(" %14s", copy.doc.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
  }
  std::printf("\n");
  auto times = [&](const char *what, Contender Copy::*which) {
    std::printf("  %-40s", what);
    for (const Copy &copy : copies) std::printf(" %11.2f ms", Median((copy.*which).Seconds()) * 1e3);
    std::printf("\n");
  };
  times("kovex without index file (scans)", &Copy::scan);
  times("kovex with index file", &Copy::indexed);
  times("grep -c '^Topic:' over the document", &Copy::counting);
  std::printf("  %-40s", "kovex with index file, peak resident");
  for (const Copy &copy : copies) std::printf(" %11.1f MB", Median(copy.indexed.Kilobytes()) / 1024);
  std::printf("\n");
  Row("less (UTF-8 text)", pager);
  Row("lv (UTF-8 text)", lister);
  Row("info -f (Info file with tag table)", reader);
  struct RatioOf {
    const char *what;
    double (*of)(const Copy &, const Contender &, const Contender &, const Contender &);
  };
  const RatioOf ratios[] = {
      {"kovex no index / grep -c",
       [](const Copy &c, const Contender &, const Contender &, const Contender &) { return Ratio(c.scan, c.counting); }},
      {"kovex with index / lv",
       [](const Copy &c, const Contender &, const Contender &lv, const Contender &) { return Ratio(c.indexed, lv); }},
      {"kovex with index / less",
       [](const Copy &c, const Contender &less, const Contender &, const Contender &) { return Ratio(c.indexed, less); }},
      {"info / kovex with index",
       [](const Copy &c, const Contender &, const Contender &, const Contender &info) { return Ratio(info, c.indexed); }},
  };
  for (const RatioOf &ratio : ratios) {
    std::printf("  %-40s", ratio.what);
    double first = ratio.of(copies.front(), pager, lister, reader);
    for (const Copy &copy : copies) std::printf(" %14.2f", ratio.of(copy, pager, lister, reader));
    std::printf("\n  %-40s", "  that ratio / the first document's");
    for (const Copy &copy : copies) std::printf(" %14.2f", ratio.of(copy, pager, lister, reader) / first);
    std::printf("\n");
  }
  std::printf("  goal: within 10 %% of the first document's: at most 1.10 for kovex / a peer, at least 0.90 for info "
              "/ kovex\n\n");
  return 0;
}

// A document too large to keep: kovex with its index file against lv.
int LargeRun(int runs, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], idx = argv[3], utf8 = argv[4], lv = argv[5];
  Contender indexed, lister;
  for (int round = 0; round < runs; ++round) {
    indexed.samples.push_back(FirstScreen({kovex, "-I" + idx, doc}, "FIRSTSCREEN"));
    lister.samples.push_back(FirstScreen({lv, "-Iu8", "-Ou8", utf8}, "FIRSTSCREEN"));
  }
  std::printf("%s: time to first screen, median of %d interleaved runs, peak resident size\n", label.c_str(), runs);
  Row("kovex with index file", indexed);
  Row("lv", lister);
  RatioRow("kovex with index / lv", Ratio(indexed, lister), "goal <= 1");
  RatioRow("kovex peak resident size, MB", Median(indexed.Kilobytes()) / 1024, "goal <= 10");
  std::printf("\n");
  return 0;
}

// A topic far into a document too large to keep, shown by -T with the index
// file, against lv's first screen of the text. With BEFORE, another build
// of kovex takes its turn in every round too.
int FarRun(int runs, int argc, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], idx = argv[3], topic = argv[4], utf8 = argv[5],
              lv = argv[6];
  std::string before = argc > 7 ? argv[7] : "";
  Contender shown, lister, shown_before;
  for (int round = 0; round < runs; ++round) {
    shown.samples.push_back(FirstScreen({kovex, "-I" + idx, "-T" + topic, doc}, "[" + topic + "]"));
    lister.samples.push_back(FirstScreen({lv, "-Iu8", "-Ou8", utf8}, "FIRSTSCREEN"));
    if (!before.empty())
      shown_before.samples.push_back(FirstScreen({before, "-I" + idx, "-T" + topic, doc}, "[" + topic + "]"));
  }
  std::printf("%s: time until -T%s is shown, median of %d interleaved runs, peak resident size\n", label.c_str(),
              topic.c_str(), runs);
  Row("kovex -T with index file", shown);
  Row("lv (its first screen)", lister);
  if (!before.empty()) Row("before: kovex -T with index file", shown_before);
  RatioRow("kovex -T / lv", Ratio(shown, lister), "goal <= 2");
  if (!before.empty()) RatioRow("before: kovex -T / lv", Ratio(shown_before, lister), "");
  std::printf("\n");
  return 0;
}

// The first screen without an index file, which comes once the scan has
// found its topic: "main" among the first topics against lv's first screen
// of the text, and the last topic by -T against grep -c over the document.
// With BEFORE, another build of kovex takes its turn in every round too.
int ScanRun(int runs, int argc, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], utf8 = argv[3], last = argv[4], grep = argv[5],
              lv = argv[6];
  std::string before = argc > 7 ? argv[7] : "";
  const std::string none = "-I" + doc + ".none";
  Contender first, last_shown, counting, lister, first_before, last_before;
  for (int round = 0; round < runs; ++round) {
    counting.samples.push_back(Plain({grep, "-c", "^Topic:", doc}, directory + "/grep.count"));
    first.samples.push_back(FirstScreen({kovex, none, doc}, "FIRSTSCREEN"));
    last_shown.samples.push_back(FirstScreen({kovex, none, "-T" + last, doc}, "[" + last + "]"));
    lister.samples.push_back(FirstScreen({lv, "-Iu8", "-Ou8", utf8}, "FIRSTSCREEN"));
    if (before.empty()) continue;
    first_before.samples.push_back(FirstScreen({before, none, doc}, "FIRSTSCREEN"));
    last_before.samples.push_back(FirstScreen({before, none, "-T" + last, doc}, "[" + last + "]"));
  }
  std::printf("%s: first screen without an index file, median of %d interleaved runs, peak resident size\n",
              label.c_str(), runs);
  Row("kovex, main (among the first topics)", first);
  Row("lv", lister);
  Row("kovex -T" + last + " (the last topic)", last_shown);
  Row("grep -c '^Topic:' (count to a file)", counting);
  if (!before.empty()) {
    Row("before: kovex, main", first_before);
    Row("before: kovex -T" + last, last_before);
  }
  RatioRow("kovex main / lv", Ratio(first, lister), "goal <= 1.5");
  RatioRow("kovex last topic / grep -c", Ratio(last_shown, counting), "goal <= 1");
  if (!before.empty()) {
    RatioRow("before: kovex main / lv", Ratio(first_before, lister), "");
    RatioRow("before: kovex last topic / grep -c", Ratio(last_before, counting), "");
  }
  std::printf("\n");
  return 0;
}

// A run with standard input from a pipe that holds `input` and standard
// output to a file, from the start to the exit.
Sample Piped(const std::vector<std::string> &args, const std::string &input, const std::string &output) {
  Sample sample;
  std::vector<char *> argv;
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  int feed[2];
  if (pipe(feed) != 0) std::exit(1);
  double start = NowSeconds();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(feed[0], 0);
    close(feed[0]);
    close(feed[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(feed[0]);
  if (write(feed[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::exit(1);
  close(feed[1]);
  struct rusage usage {};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  sample.seconds = NowSeconds() - start;
  sample.kilobytes = static_cast<double>(usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  return sample;
}

// The whole scan by -M, its index file removed before each run so that
// every run scans, against grep -c over the same bytes.
int WholeScanRun(int runs, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], grep = argv[3], last = argv[4];
  std::string before = argv[5] != nullptr ? argv[5] : "";
  const std::string index = directory + "/scan.IDX";
  Contender scan, counting, shown, earlier;
  for (int round = 0; round < runs; ++round) {
    if (!before.empty()) {
      unlink(index.c_str());
      earlier.samples.push_back(Piped({before, "-M", "-I" + index, doc}, "q", directory + "/scan.screen"));
    }
    unlink(index.c_str());
    scan.samples.push_back(Piped({kovex, "-M", "-I" + index, doc}, "q", directory + "/scan.screen"));
    counting.samples.push_back(Plain({grep, "-c", "^Topic:", doc}, directory + "/grep.count"));
    // With a place file of its own, so that neither run finds the other's
    // place and writes its own again.
    shown.samples.push_back(FirstScreen({kovex, "-I" + index + ".none", "-T" + last, doc}, "[" + last + "]",
                                        {"XDG_STATE_HOME=" + directory + "/state-last"}));
  }
  struct stat status {};
  stat(index.c_str(), &status);
  std::printf("%s: the whole scan, start to exit, median of %d interleaved runs, peak resident size\n",
              label.c_str(), runs);
  Row("kovex -M (no index file; q from a pipe)", scan);
  Row("grep -c '^Topic:' (count to a file)", counting);
  Row("kovex -T" + last + ", no index file (scan alone)", shown);
  if (!before.empty()) Row("kovex -M, the build before", earlier);
  RatioRow("kovex -M / grep -c", Ratio(scan, counting), "goal <= 1");
  if (!before.empty()) RatioRow("the build before: kovex -M / grep -c", Ratio(earlier, counting), "");
  RatioRow("kovex -T last, no index / grep -c", Ratio(shown, counting), "goal <= 1");
  std::printf("  %-40s %10.1f MB\n", "the index file written", static_cast<double>(status.st_size) / (1024 * 1024));
  std::printf("\n");
  unlink(index.c_str());
  return 0;
}

// The whole document read without its index file, beside grep's pass over
// it: the scan of `-M` (which writes the index file at the end; the input
// says "q" at once) and `--check`, each with its peak resident size.
int UnindexedRun(int runs, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], grep = argv[3];
  std::string keys = directory + "/whole.keys", written = directory + "/whole.IDX";
  FILE *input = std::fopen(keys.c_str(), "w");
  if (input == nullptr) return 1;
  std::fputs("q", input);
  std::fclose(input);
  Contender counting, writer, checker;
  for (int round = 0; round < runs; ++round) {
    counting.samples.push_back(Plain({grep, "-c", "^Topic:", doc}, directory + "/grep.count"));
    writer.samples.push_back(Plain({kovex, "-M", "-I" + written, doc}, "/dev/null", keys));
    checker.samples.push_back(Plain({kovex, "--check", doc}, directory + "/check.out"));
  }
  std::remove(written.c_str());
  std::printf("%s: without the index file, median of %d interleaved runs, peak resident size\n", label.c_str(),
              runs);
  Row("grep -c '^Topic:' (count to a file)", counting);
  Row("kovex -M (scan, first screen, q, write)", writer);
  Row("kovex --check", checker);
  RatioRow("kovex -M / grep -c", Ratio(writer, counting), "");
  RatioRow("kovex --check / grep -c", Ratio(checker, counting), "");
  std::printf("\n");
  return 0;
}

// Runs a command to its end, its output thrown away; not timed.
void RunQuietly(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

// The web export of a document against a copy of its own output tree by
// cp -r, in turn in every round; both trees are removed between rounds.
int HtmlRun(int runs, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], out = argv[3], cp = argv[4], rm = argv[5];
  std::string copy = out + ".copy";
  Contender exporter, copier;
  for (int round = 0; round < runs; ++round) {
    RunQuietly({rm, "-rf", out, copy});
    exporter.samples.push_back(Plain({kovex, "--html", out, doc}, "/dev/null"));
    copier.samples.push_back(Plain({cp, "-r", out, copy}, "/dev/null"));
  }
  RunQuietly({rm, "-rf", out, copy});
  std::printf("%s: --html, median of %d interleaved runs, peak resident size\n", label.c_str(), runs);
  Row("kovex --html OUT DOC", exporter);
  Row("cp -r OUT (its own output tree)", copier);
  RatioRow("kovex --html / cp -r", Ratio(exporter, copier), "goal <= 3");
  RatioRow("kovex peak resident size, MB", Median(exporter.Kilobytes()) / 1024, "goal < 64");
  std::printf("\n");
  return 0;
}

// The peak resident size of a run that has gone to the end of the topic: the
// viewer has then read all of it, however it began.
Sample WholeTopicPeak(const std::vector<std::string> &args, const std::string &text) {
  PtyScreen pty;
  Sample sample;
  if (!PtyStart(&pty, Spawn(args)) || !PtyWaitText(&pty, text, 120000)) {
    std::fprintf(stderr, "%s never showed %s:\n%s\n", args[0].c_str(), text.c_str(), PtyDump(&pty).c_str());
    std::exit(1);
  }
  PtySend(&pty, "\x1b[F");
  PtyWaitQuiet(&pty, 300, 120000);
  if (PtyDump(&pty).find(text) != std::string::npos) {
    std::fprintf(stderr, "%s did not go to the end of the topic:\n%s\n", args[0].c_str(), PtyDump(&pty).c_str());
    std::exit(1);
  }
  sample.kilobytes = Finish(&pty);
  return sample;
}

int TopicRun(int runs, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], idx = argv[3], topic = argv[4];
  std::string bytes = argv[5], grep = argv[6];
  Contender shown, counting, whole;
  const std::vector<std::string> args = {kovex, "-T" + topic, "-I" + idx, doc};
  for (int round = 0; round < runs; ++round) {
    counting.samples.push_back(Plain({grep, "-c", "^Topic:", bytes}, directory + "/grep.count"));
    shown.samples.push_back(FirstScreen(args, "BIGSCREEN"));
    whole.samples.push_back(WholeTopicPeak(args, "BIGSCREEN"));
  }
  struct stat status {};
  stat(bytes.c_str(), &status);
  double topic_megabytes = static_cast<double>(status.st_size) / (1024 * 1024);
  std::printf("%s: time until the topic is shown, median of %d interleaved runs\n", label.c_str(), runs);
  Row("kovex -T" + topic + " (index file)", shown);
  Row("grep -c over the topic's bytes", counting);
  RatioRow("kovex / grep -c", Ratio(shown, counting), "goal <= 2");
  std::printf("  %-40s %10.1f MB, the topic %.1f MB\n", "peak with the whole topic read (End)",
              Median(whole.Kilobytes()) / 1024, topic_megabytes);
  RatioRow("that peak / the topic's bytes", Median(whole.Kilobytes()) / 1024 / topic_megabytes, "goal <= 2");
  std::printf("\n");
  return 0;
}

// Until row 0 differs from `before`.
bool WaitTitleChange(PtyScreen *pty, const std::string &before) {
  double until = NowSeconds() + 30;
  while (NowSeconds() < until) {
    if (PtyRowText(pty, 0) != before) return true;
    PtyPump(pty, 20);
  }
  return false;
}

int Links(int runs, char **argv) {
  std::string label = argv[0], kovex = argv[1], doc = argv[2], idx = argv[3];
  int count = std::atoi(argv[4]);
  std::vector<double> first, follow, back, memory;
  for (int round = 0; round < runs; ++round) {
    PtyScreen pty;
    if (!PtyStart(&pty, Spawn({kovex, "-I" + idx, doc})) || !PtyWaitText(&pty, "FIRSTSCREEN", 60000)) return 1;
    PtyWaitQuiet(&pty, 100);
    std::vector<double> each;
    for (int i = 0; i < count; ++i) {
      std::string title = PtyRowText(&pty, 0);
      double start = NowSeconds();
      PtySend(&pty, "\r");
      if (!WaitTitleChange(&pty, title)) {
        std::fprintf(stderr, "link %d never arrived:\n%s\n", i, PtyDump(&pty).c_str());
        return 1;
      }
      each.push_back(NowSeconds() - start);
    }
    first.push_back(each.front());
    follow.push_back(Median(each));
    double start;
    PtyWaitQuiet(&pty, 100);
    // A back step that finds no older topic shows the same one again, so the
    // steps are paced by their output: each redraws the title line, which
    // ends with the system line's cursor move, and the window after it.
    start = NowSeconds();
    for (int i = 0; i < count; ++i) {
      size_t seen = pty.output.size();
      PtySend(&pty, "\b");
      double until = NowSeconds() + 30;
      // A redraw writes every row of the window; its last row is row 23.
      while (pty.output.find("\x1b[23;", seen) == std::string::npos && NowSeconds() < until) PtyPump(&pty, 20);
      PtyPump(&pty, 0);
    }
    back.push_back((NowSeconds() - start) / count);
    memory.push_back(Finish(&pty));
  }
  std::printf("%s: links, median of %d runs\n", label.c_str(), runs);
  std::printf("  %-40s %10.1f us\n", "the first link after the first screen", Median(first) * 1e6);
  std::printf("  %-40s %10.1f us\n", ("follow a link, median of " + std::to_string(count) + " in a row").c_str(),
              Median(follow) * 1e6);
  std::printf("  %-40s %10.1f us\n", ("back step, " + std::to_string(count) + " in a row").c_str(),
              Median(back) * 1e6);
  std::printf("  %-40s %10.1f MB\n\n", "peak resident size", Median(memory) / 1024);
  return 0;
}

// Paced: each key sent once the last line it brings in has arrived.
Sample Pages(const std::vector<std::string> &args, const std::string &key, int page, int shown, int count) {
  PtyScreen pty;
  Sample sample;
  char label[16];
  std::snprintf(label, sizeof label, "L%05d", shown - 1);
  if (!PtyStart(&pty, Spawn(args)) || !PtyWaitText(&pty, label, 30000)) std::exit(1);
  PtyWaitQuiet(&pty, 100);
  size_t before = pty.output.size();
  double start = NowSeconds();
  for (int i = 1; i <= count; ++i) {
    std::snprintf(label, sizeof label, "L%05d", shown - 1 + i * page);
    size_t seen = pty.output.size();
    PtySend(&pty, key);
    double until = NowSeconds() + 30;
    while (pty.output.find(label, seen) == std::string::npos) {
      if (NowSeconds() > until) {
        std::fprintf(stderr, "%s: page %d never came\n", args[0].c_str(), i);
        std::exit(1);
      }
      PtyPump(&pty, 20);
    }
  }
  sample.seconds = (NowSeconds() - start) / count;
  PtyWaitQuiet(&pty, 100);
  sample.extra = static_cast<double>(pty.output.size() - before) / count;
  sample.kilobytes = Finish(&pty);
  return sample;
}

int PagesRun(int runs, char **argv) {
  std::string kovex = argv[0], less = argv[1], sjis = argv[2], utf8 = argv[3];
  int count = std::atoi(argv[4]);
  Contender viewer, pager;
  for (int round = 0; round < runs; ++round) {
    viewer.samples.push_back(Pages({kovex, sjis}, "\x1b[6~", 22, 22, count));
    pager.samples.push_back(Pages({less, utf8}, " ", 23, 23, count));
  }
  auto extra = [](const Contender &c) {
    std::vector<double> values;
    for (const Sample &s : c.samples) values.push_back(s.extra);
    return Median(values);
  };
  std::printf("%d Page Down keys, paced, median of %d interleaved runs\n", count, runs);
  std::printf("  %-40s %10.1f us %9.1f bytes %6.1f MB\n", "kovex, Page Down", Median(viewer.Seconds()) * 1e6,
              extra(viewer), Median(viewer.Kilobytes()) / 1024);
  std::printf("  %-40s %10.1f us %9.1f bytes %6.1f MB\n", "less, Space", Median(pager.Seconds()) * 1e6,
              extra(pager), Median(pager.Kilobytes()) / 1024);
  RatioRow("time per page kovex / less", Ratio(viewer, pager), "goal <= 1");
  RatioRow("bytes per page kovex / less", extra(viewer) / extra(pager), "goal <= 1.5");
  std::printf("\n");
  return 0;
}

std::string LineMark(long line) {
  char label[32];
  std::snprintf(label, sizeof label, "L%06ld ", line);
  return label;
}

std::string HotspotMark(long line) {
  char label[32];
  std::snprintf(label, sizeof label, "k%06ld", line);
  return label;
}

// Sends the key and waits until the mark comes after what was there; the
// seconds it took.
double Timed(PtyScreen *pty, const std::string &key, const std::string &mark) {
  size_t seen = pty->output.size();
  double start = NowSeconds();
  PtySend(pty, key);
  double until = start + 60;
  while (pty->output.find(mark, seen) == std::string::npos) {
    if (NowSeconds() > until) {
      std::fprintf(stderr, "a key never drew %s:\n%s\n", mark.c_str(), PtyDump(pty).c_str());
      std::exit(1);
    }
    PtyPump(pty, 5);
  }
  PtyPump(pty, 0);
  return NowSeconds() - start;
}

// Every press of each key, by name, in the order first met.
struct KeyTimes {
  std::vector<std::string> names;
  std::vector<std::vector<double>> seconds;
  void Add(const std::string &name, double value) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) {
        seconds[i].push_back(value);
        return;
      }
    names.push_back(name);
    seconds.push_back({value});
  }
  double Of(const std::string &name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return Median(seconds[i]);
    return 0;
  }
};

const long WINDOW = 22;  // rows of text at 24 x 80

// The viewer on a topic of `lines` numbered lines with a hotspot on each,
// the window in the middle: each key pair brings the window back where it
// was, so every press starts from the same place.
void ViewerKeys(const std::string &kovex, const std::string &doc, long lines, int count, KeyTimes *out) {
  PtyScreen pty;
  if (!PtyStart(&pty, Spawn({kovex, doc})) || !PtyWaitText(&pty, "L000021", 60000)) std::exit(1);
  PtyWaitQuiet(&pty, 100);
  long top = lines / 2 / WINDOW * WINDOW;
  std::string burst;
  for (long i = 0; i < top / WINDOW; ++i) burst += "\x1b[6~";
  for (size_t done = 0; done < burst.size(); done += 1024) {
    PtySend(&pty, burst.substr(done, 1024));
    PtyPump(&pty, 0);
  }
  Timed(&pty, "", LineMark(top + WINDOW - 1));
  PtyWaitQuiet(&pty, 100);
  for (int i = 0; i < count; ++i) {
    out->Add("Page Down", Timed(&pty, "\x1b[6~", LineMark(top + 2 * WINDOW - 1)));
    out->Add("Page Up", Timed(&pty, "\x1b[5~", LineMark(top + WINDOW - 1)));  // selects the hotspot of line top
    out->Add("Down (next hotspot)", Timed(&pty, "\x1b[B", HotspotMark(top + 1)));
    out->Add("Up (previous hotspot)", Timed(&pty, "\x1b[A", HotspotMark(top)));
    out->Add("Ctrl+Z (window's last hotspot)", Timed(&pty, "\x1a", HotspotMark(top + WINDOW - 1)));
    out->Add("Ctrl+W (window's first hotspot)", Timed(&pty, "\x17", LineMark(top + WINDOW - 1)));
  }
  for (int i = 0; i < count; ++i) {
    out->Add("End", Timed(&pty, "\x1b[F", LineMark(lines - 1)));
    out->Add("Home", Timed(&pty, "\x1b[H", LineMark(WINDOW - 1)));
  }
  Finish(&pty);
}

// less on the same text: to the middle with "g", then j and k, Space and b.
void PagerKeys(const std::string &less, const std::string &text, long lines, int count, KeyTimes *out) {
  PtyScreen pty;
  if (!PtyStart(&pty, Spawn({less, text})) || !PtyWaitText(&pty, "L000021", 60000)) std::exit(1);
  PtyWaitQuiet(&pty, 100);
  long top = lines / 2 / WINDOW * WINDOW;
  Timed(&pty, std::to_string(top + 1) + "g", LineMark(top + WINDOW));
  PtyWaitQuiet(&pty, 100);
  for (int i = 0; i < count; ++i) {
    out->Add("j", Timed(&pty, "j", LineMark(top + WINDOW + 1)));
    out->Add("k", Timed(&pty, "k", LineMark(top)));
    out->Add("Space", Timed(&pty, " ", LineMark(top + 2 * WINDOW + 1)));
    out->Add("b", Timed(&pty, "b", LineMark(top)));
  }
  Finish(&pty);
}

int KeysRun(int runs, int argc, char **argv) {
  std::string kovex = argv[0], less = argv[1];
  int count = std::atoi(argv[2]);
  struct Size {
    std::string sjis, utf8;
    long lines;
    KeyTimes viewer, pager;
  };
  std::vector<Size> sizes;
  for (int i = 3; i + 1 < argc; i += 2) {
    Size size;
    size.sjis = argv[i];
    size.utf8 = argv[i + 1];
    size.lines = 0;
    FILE *file = std::fopen(size.utf8.c_str(), "rb");
    if (file == nullptr) return 1;
    for (int c; (c = std::fgetc(file)) != EOF;) size.lines += c == '\n';
    std::fclose(file);
    sizes.push_back(size);
  }
  for (int round = 0; round < runs; ++round)
    for (Size &size : sizes) {
      ViewerKeys(kovex, size.sjis, size.lines, count, &size.viewer);
      PagerKeys(less, size.utf8, size.lines, count, &size.pager);
    }
  const Size &small = sizes.front(), &large = sizes.back();
  std::printf("keys from the window in the middle of a topic, %d presses x %d runs, median us per key\n", count, runs);
  std::printf("  %-32s", "document's encoding (its name's end)");
  for (const Size &size : sizes) {
    size_t dot = size.sjis.rfind('.');
    std::printf(" %9.9s", size.sjis.substr(dot == std::string::npos ? 0 : dot + 1).c_str());
  }
  std::printf("\n  %-32s", "lines in the topic");
  for (const Size &size : sizes) std::printf(" %9ld", size.lines);
  std::printf("  %9s  %s\n", "ratio", "largest / smallest, goal <= 1.1");
  for (const std::string &name : small.viewer.names) {
    std::printf("  %-32s", name.c_str());
    for (const Size &size : sizes) std::printf(" %9.1f", size.viewer.Of(name) * 1e6);
    std::printf("  %9.2f\n", large.viewer.Of(name) / small.viewer.Of(name));
  }
  const char *pairs[][3] = {{"Down (next hotspot)", "j", "Down / less j"},
                            {"Up (previous hotspot)", "k", "Up / less k"},
                            {"Page Down", "Space", "Page Down / less Space"},
                            {"Page Up", "b", "Page Up / less b"}};
  std::printf("  against less on the %ld-line text (goal <= 1 for Down, Up and Page Down)\n", large.lines);
  for (auto &pair : pairs)
    std::printf("  %-32s %9.1f %9.1f  %9.2f\n", pair[2], large.viewer.Of(pair[0]) * 1e6,
                large.pager.Of(pair[1]) * 1e6, large.viewer.Of(pair[0]) / large.pager.Of(pair[1]));
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: program_bench first|topic|links|pages RUNS ARGS...\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::string mode = argv[1];
  int runs = std::atoi(argv[2]);
  const char *data = std::getenv("BENCH_DIR");
  directory = data != nullptr ? data : ".";
  if (mode == "first" && argc == 13) return First(runs, argv + 3);
  if (mode == "topic" && argc == 10) return TopicRun(runs, argv + 3);
  if (mode == "large" && argc == 9) return LargeRun(runs, argv + 3);
  if (mode == "html" && argc == 9) return HtmlRun(runs, argv + 3);
  if (mode == "whole" && (argc == 8 || argc == 9)) return WholeScanRun(runs, argv + 3);
  if (mode == "far" && (argc == 10 || argc == 11)) return FarRun(runs, argc - 3, argv + 3);
  if (mode == "scan" && (argc == 10 || argc == 11)) return ScanRun(runs, argc - 3, argv + 3);
  if (mode == "unindexed" && argc == 7) return UnindexedRun(runs, argv + 3);
  if (mode == "links" && argc == 8) return Links(runs, argv + 3);
  if (mode == "pages" && argc == 8) return PagesRun(runs, argv + 3);
  if (mode == "keys" && argc >= 8 && argc % 2 == 0) return KeysRun(runs, argc - 3, argv + 3);
  if (mode == "encodings" && argc >= 13 && argc % 2 == 1) return EncodingsRun(runs, argc - 3, argv + 3);
  std::fprintf(stderr, "program_bench: wrong arguments for %s\n", mode.c_str());
  return 2;
}
