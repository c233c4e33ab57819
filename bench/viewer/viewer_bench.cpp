// The viewer's benchmark: the real program and a reference pager in the same
// pseudo-terminal, at 24 x 80 and at 60 x 200, on the same Japanese text
// (Shift-JIS for the viewer, UTF-8 for the pager, which a UTF-8 terminal
// shows alike). It measures the bytes and the time of the first screen, the
// bytes written to the terminal for one line and one page forward, and the
// time per key for 1,000 line-forward keys: paced (each key sent once the
// previous one's new bottom line has arrived) and in one burst.
//
//   viewer_bench KOVEX PAGER SJIS_DOCUMENT UTF8_DOCUMENT
//   viewer_bench --wrapped KOVEX PAGER SJIS_DOCUMENT UTF8_DOCUMENT DIRECTORY ROWS
//
// Every line of the documents begins with "L" and its 0-based index in four
// digits, so the arrival of a line on the screen is seen in the output.
//
// With --wrapped, both programs wrap long lines (the viewer by the settings
// file in DIRECTORY, where both run; the pager as it does without -S), in a
// 24 x 80 terminal. Every row of 80 columns begins with "R" and its index
// among all ROWS rows in seven digits, so that each row's arrival is seen;
// the times per key are those of a row forward, a page forward, and the end
// and the start of the text in turn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace {

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Size {
  int rows, columns;
};

std::string directory;  // where the programs run; empty: where the benchmark runs

bool Start(PtyScreen *child, const std::vector<std::string> &args, Size size) {
  PtyStop(child);
  *child = PtyScreen();
  PtySpawn spawn;
  spawn.args = args;
  spawn.directory = directory;
  spawn.rows = size.rows;
  spawn.columns = size.columns;
  spawn.environment = {"LESS=", "LESSHISTFILE=-"};
  return PtyStart(child, spawn);
}

void WaitQuiet(PtyScreen *child, int quiet_ms) { PtyWaitQuiet(child, quiet_ms, 10000); }

// Writes every byte in small parts, reading the output in between, so that
// neither side blocks on a full terminal.
void Send(PtyScreen *child, const std::string &keys) {
  for (size_t done = 0; done < keys.size(); done += 256) {
    PtySend(child, keys.substr(done, 256));
    PtyPump(child, 0);
  }
}

bool WaitFor(PtyScreen *child, const std::string &marker, size_t from) {
  double give_up = NowSeconds() + 30;
  while (child->output.find(marker, from) == std::string::npos) {
    if (NowSeconds() > give_up || child->pid < 0) return false;
    PtyPump(child, 50);
  }
  return true;
}

void Finish(PtyScreen *child, const std::string &quit) {
  Send(child, quit);
  PtyWaitExit(child, 2000);
  PtyStop(child);
}

std::string Marker(int line) {
  char text[16];
  std::snprintf(text, sizeof text, "L%04d", line);
  return text;
}

struct Program {
  const char *name;               // for the report
  std::vector<std::string> args;  // how to start it on its document
  std::string line_key;           // one line forward
  std::string page_key;           // one page forward
  std::string quit;
  int rows_not_text;              // rows of the screen that show no line of the text
  Size size;                      // the terminal it runs in
  // Index of the last text line on its first screen.
  int BottomLine() const { return size.rows - rows_not_text - 1; }
};

struct Figures {
  double first_bytes;      // the first screen, start-up messages included
  double first_ms;         // from the start to the first screen's last line
  double bytes_per_line;   // average over the samples
  double bytes_per_page;
  double paced_us;         // per key, 1,000 keys
  double burst_us;
};

double AverageBytes(PtyScreen *child, const std::string &key, int samples) {
  size_t total = 0;
  for (int i = 0; i < samples; ++i) {
    size_t before = child->output.size();
    Send(child, key);
    WaitQuiet(child, 150);
    total += child->output.size() - before;
  }
  return static_cast<double>(total) / samples;
}

bool StartAtTop(PtyScreen *child, const Program &program, double *first_ms = nullptr) {
  double start = NowSeconds();
  if (!Start(child, program.args, program.size)) return false;
  if (!WaitFor(child, Marker(program.BottomLine()), 0)) return false;
  if (first_ms != nullptr) *first_ms = (NowSeconds() - start) * 1e3;
  WaitQuiet(child, 300);
  return true;
}

// The first screen, then several single keys, each let settle.
bool MeasureBytes(const Program &program, Figures *figures) {
  PtyScreen child;
  if (!StartAtTop(&child, program)) return false;
  figures->first_bytes = static_cast<double>(child.output.size());
  figures->bytes_per_line = AverageBytes(&child, program.line_key, 10);
  figures->bytes_per_page = AverageBytes(&child, program.page_key, 5);
  Finish(&child, program.quit);
  return true;
}

// Paced: each key once the line it brings in has arrived. Burst: all keys
// at once, until the last line has arrived.
bool MeasureTimes(const Program &program, int keys, double *first_ms, double *paced_us, double *burst_us) {
  PtyScreen child;
  if (!StartAtTop(&child, program, first_ms)) return false;
  double start = NowSeconds();
  for (int i = 1; i <= keys; ++i) {
    size_t from = child.output.size();
    Send(&child, program.line_key);
    if (!WaitFor(&child, Marker(program.BottomLine() + i), from)) return false;
  }
  *paced_us = (NowSeconds() - start) * 1e6 / keys;
  Finish(&child, program.quit);

  if (!StartAtTop(&child, program)) return false;
  std::string burst;
  for (int i = 0; i < keys; ++i) burst += program.line_key;
  size_t from = child.output.size();
  start = NowSeconds();
  Send(&child, burst);
  if (!WaitFor(&child, Marker(program.BottomLine() + keys), from)) return false;
  *burst_us = (NowSeconds() - start) * 1e6 / keys;
  Finish(&child, program.quit);
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Timings alternate between the two programs, round by round, and the
// median of the rounds is reported, so that a passing disturbance of the
// host does not fall on one side only.
bool Measure(const Program &viewer, const Program &pager, int keys, int rounds, Figures *v, Figures *p) {
  if (!MeasureBytes(viewer, v) || !MeasureBytes(pager, p)) return false;
  std::vector<double> v_first, v_paced, v_burst, p_first, p_paced, p_burst;
  for (int round = 0; round < rounds; ++round) {
    double first, paced, burst;
    if (!MeasureTimes(viewer, keys, &first, &paced, &burst)) return false;
    v_first.push_back(first);
    v_paced.push_back(paced);
    v_burst.push_back(burst);
    if (!MeasureTimes(pager, keys, &first, &paced, &burst)) return false;
    p_first.push_back(first);
    p_paced.push_back(paced);
    p_burst.push_back(burst);
  }
  v->first_ms = Median(v_first);
  v->paced_us = Median(v_paced);
  v->burst_us = Median(v_burst);
  p->first_ms = Median(p_first);
  p->paced_us = Median(p_paced);
  p->burst_us = Median(p_burst);
  return true;
}

void Report(const char *what, double viewer, double pager) {
  std::printf("%-28s %12.1f %12.1f %8.2f\n", what, viewer, pager, viewer / pager);
}

std::string RowMarker(long row) {
  char text[32];
  std::snprintf(text, sizeof text, "R%07ld", row);
  return text;
}

struct WrappedProgram {
  const char *name;
  std::vector<std::string> args;
  std::string row_key, page_key, end_key, home_key, row_back_key, page_back_key, quit;
  int text_rows;  // rows of text on its screen
};

struct WrappedFigures {
  double row_us, page_us, row_back_us, page_back_us, end_us, burst_us;
};

// Paced: each key once the row it brings to the bottom (or to the top, going
// back) has arrived.
bool TimeWrappedKeys(const WrappedProgram &program, long rows, int keys, WrappedFigures *figures) {
  double *row_us = &figures->row_us, *page_us = &figures->page_us, *end_us = &figures->end_us;
  Size size{24, 80};
  PtyScreen child;
  auto start_at_top = [&]() {
    if (!Start(&child, program.args, size)) return false;
    if (!WaitFor(&child, RowMarker(program.text_rows - 1), 0)) return false;
    WaitQuiet(&child, 300);
    return true;
  };
  if (!start_at_top()) return false;
  double start = NowSeconds();
  for (int i = 1; i <= keys; ++i) {
    size_t from = child.output.size();
    Send(&child, program.row_key);
    if (!WaitFor(&child, RowMarker(program.text_rows - 1 + i), from)) return false;
  }
  *row_us = (NowSeconds() - start) * 1e6 / keys;
  Finish(&child, program.quit);

  // The same keys in one burst, until the last row has arrived.
  if (!start_at_top()) return false;
  std::string burst;
  for (int i = 0; i < keys; ++i) burst += program.row_key;
  size_t burst_from = child.output.size();
  start = NowSeconds();
  Send(&child, burst);
  if (!WaitFor(&child, RowMarker(program.text_rows - 1 + keys), burst_from)) return false;
  figures->burst_us = (NowSeconds() - start) * 1e6 / keys;
  Finish(&child, program.quit);

  if (!start_at_top()) return false;
  int pages = keys / 10;
  start = NowSeconds();
  for (int i = 1; i <= pages; ++i) {
    size_t from = child.output.size();
    Send(&child, program.page_key);
    if (!WaitFor(&child, RowMarker(static_cast<long>(program.text_rows) * (i + 1) - 1), from)) return false;
  }
  *page_us = (NowSeconds() - start) * 1e6 / pages;
  Finish(&child, program.quit);

  if (!start_at_top()) return false;
  int ends = 10;
  start = NowSeconds();
  for (int i = 0; i < ends; ++i) {
    size_t from = child.output.size();
    Send(&child, program.end_key);
    if (!WaitFor(&child, RowMarker(rows - 1), from)) return false;
    from = child.output.size();
    Send(&child, program.home_key);
    if (!WaitFor(&child, RowMarker(program.text_rows - 1), from)) return false;
  }
  *end_us = (NowSeconds() - start) * 1e6 / (2 * ends);

  // Back from the end, by rows and by pages.
  size_t from = child.output.size();
  Send(&child, program.end_key);
  if (!WaitFor(&child, RowMarker(rows - 1), from)) return false;
  WaitQuiet(&child, 100);
  long top = rows - program.text_rows;
  start = NowSeconds();
  for (int i = 1; i <= keys; ++i) {
    from = child.output.size();
    Send(&child, program.row_back_key);
    if (!WaitFor(&child, RowMarker(top - i), from)) return false;
  }
  figures->row_back_us = (NowSeconds() - start) * 1e6 / keys;
  top -= keys;
  start = NowSeconds();
  for (int i = 1; i <= pages; ++i) {
    from = child.output.size();
    Send(&child, program.page_back_key);
    if (!WaitFor(&child, RowMarker(top - static_cast<long>(program.text_rows) * i), from)) return false;
  }
  figures->page_back_us = (NowSeconds() - start) * 1e6 / pages;
  Finish(&child, program.quit);
  return true;
}

int RunWrapped(char **argv) {
  directory = argv[6];
  long rows = std::atol(argv[7]);
  const int keys = 1000;
  const int rounds = 7;
  WrappedProgram viewer{"kovex", {argv[2], argv[4]}, "\x1b[B", "\x1b[6~", "\x1b[F", "\x1b[H", "\x1b[A",
                        "\x1b[5~", "q", 22};
  WrappedProgram pager{"less", {argv[3], argv[5]}, "j", " ", "G", "g", "k", "b", "q", 23};
  std::vector<WrappedFigures> v, p;
  for (int round = 0; round < rounds; ++round) {
    WrappedFigures figures;
    if (!TimeWrappedKeys(viewer, rows, keys, &figures)) return 1;
    v.push_back(figures);
    if (!TimeWrappedKeys(pager, rows, keys, &figures)) return 1;
    p.push_back(figures);
  }
  auto median = [](const std::vector<WrappedFigures> &all, double WrappedFigures::*field) {
    std::vector<double> values;
    for (const WrappedFigures &f : all) values.push_back(f.*field);
    return Median(values);
  };
  std::printf("Wrapped long lines, %ld rows of 80 columns in one topic; terminal 80x24, paced keys, median of %d "
              "alternating rounds\n",
              rows, rounds);
  std::printf("%-28s %12s %12s %8s\n", "", "kovex", "less", "ratio");
  Report("us per row forward", median(v, &WrappedFigures::row_us), median(p, &WrappedFigures::row_us));
  Report("us per row forward, burst", median(v, &WrappedFigures::burst_us), median(p, &WrappedFigures::burst_us));
  Report("us per page forward", median(v, &WrappedFigures::page_us), median(p, &WrappedFigures::page_us));
  Report("us per row back", median(v, &WrappedFigures::row_back_us), median(p, &WrappedFigures::row_back_us));
  Report("us per page back", median(v, &WrappedFigures::page_back_us), median(p, &WrappedFigures::page_back_us));
  Report("us per End or Home", median(v, &WrappedFigures::end_us), median(p, &WrappedFigures::end_us));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 8 && std::string(argv[1]) == "--wrapped") {
    int status = RunWrapped(argv);
    if (status != 0) std::fprintf(stderr, "viewer_bench: a program did not show what was expected\n");
    return status;
  }
  if (argc != 5) {
    std::fprintf(stderr, "usage: viewer_bench KOVEX PAGER SJIS_DOCUMENT UTF8_DOCUMENT\n");
    return 2;
  }
  const int keys = 1000;
  const int rounds = 7;
  std::printf("Japanese text; %d keys per timing, median of %d alternating rounds\n", keys, rounds);
  for (Size size : {Size{24, 80}, Size{60, 200}}) {
    // The viewer's title and system lines frame its text; the pager keeps
    // one row for its prompt.
    Program viewer{"kovex", {argv[1], argv[3]}, "\x1b[B", "\x1b[6~", "q", 2, size};
    Program pager{"less", {argv[2], argv[4]}, "j", " ", "q", 1, size};
    Figures v{}, p{};
    if (!Measure(viewer, pager, keys, rounds, &v, &p)) {
      std::fprintf(stderr, "viewer_bench: a program did not show what was expected at %dx%d\n", size.columns,
                   size.rows);
      return 1;
    }
    std::printf("\nterminal %dx%d\n", size.columns, size.rows);
    std::printf("%-28s %12s %12s %8s\n", "", "kovex", "less", "ratio");
    Report("bytes of the first screen", v.first_bytes, p.first_bytes);
    Report("ms to the first screen", v.first_ms, p.first_ms);
    Report("bytes per line forward", v.bytes_per_line, p.bytes_per_line);
    Report("bytes per page forward", v.bytes_per_page, p.bytes_per_page);
    Report("us per Down key, paced", v.paced_us, p.paced_us);
    Report("us per Down key, burst", v.burst_us, p.burst_us);
  }
  return 0;
}
