// The viewer's benchmark: the real program and a reference pager in the same
// 24 x 80 pseudo-terminal, on the same Japanese text (Shift-JIS for the
// viewer, UTF-8 for the pager, which a UTF-8 terminal shows alike). It
// measures the bytes written to the terminal for one line and one page
// forward, and the time per key for 1,000 line-forward keys: paced (each key
// sent once the previous one's new bottom line has arrived) and in one burst.
//
//   viewer_bench KOVEX PAGER SJIS_DOCUMENT UTF8_DOCUMENT
//
// Every line of the documents begins with "L" and its 0-based index in four
// digits, so the arrival of a line on the screen is seen in the output.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pty_screen.h"

namespace {

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Start(PtyScreen *child, const std::vector<std::string> &args) {
  PtyStop(child);
  *child = PtyScreen();
  PtySpawn spawn;
  spawn.args = args;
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
  int bottom_line;                // index of the last text line on its first screen
};

struct Figures {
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

bool StartAtTop(PtyScreen *child, const Program &program) {
  if (!Start(child, program.args)) return false;
  if (!WaitFor(child, Marker(program.bottom_line), 0)) return false;
  WaitQuiet(child, 300);
  return true;
}

// From the first screen on, several single keys, each let settle.
bool MeasureBytes(const Program &program, Figures *figures) {
  PtyScreen child;
  if (!StartAtTop(&child, program)) return false;
  figures->bytes_per_line = AverageBytes(&child, program.line_key, 10);
  figures->bytes_per_page = AverageBytes(&child, program.page_key, 5);
  Finish(&child, program.quit);
  return true;
}

// Paced: each key once the line it brings in has arrived. Burst: all keys
// at once, until the last line has arrived.
bool MeasureTimes(const Program &program, int keys, double *paced_us, double *burst_us) {
  PtyScreen child;
  if (!StartAtTop(&child, program)) return false;
  double start = NowSeconds();
  for (int i = 1; i <= keys; ++i) {
    size_t from = child.output.size();
    Send(&child, program.line_key);
    if (!WaitFor(&child, Marker(program.bottom_line + i), from)) return false;
  }
  *paced_us = (NowSeconds() - start) * 1e6 / keys;
  Finish(&child, program.quit);

  if (!StartAtTop(&child, program)) return false;
  std::string burst;
  for (int i = 0; i < keys; ++i) burst += program.line_key;
  size_t from = child.output.size();
  start = NowSeconds();
  Send(&child, burst);
  if (!WaitFor(&child, Marker(program.bottom_line + keys), from)) return false;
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
  std::vector<double> v_paced, v_burst, p_paced, p_burst;
  for (int round = 0; round < rounds; ++round) {
    double paced, burst;
    if (!MeasureTimes(viewer, keys, &paced, &burst)) return false;
    v_paced.push_back(paced);
    v_burst.push_back(burst);
    if (!MeasureTimes(pager, keys, &paced, &burst)) return false;
    p_paced.push_back(paced);
    p_burst.push_back(burst);
  }
  v->paced_us = Median(v_paced);
  v->burst_us = Median(v_burst);
  p->paced_us = Median(p_paced);
  p->burst_us = Median(p_burst);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: viewer_bench KOVEX PAGER SJIS_DOCUMENT UTF8_DOCUMENT\n");
    return 2;
  }
  const int keys = 1000;
  // The viewer shows 22 text rows (Lines 0 to 21); the pager 23 and a prompt.
  Program viewer{"kovex", {argv[1], argv[3]}, "\x1b[B", "\x1b[6~", "q", 21};
  Program pager{"less", {argv[2], argv[4]}, "j", " ", "q", 22};
  const int rounds = 7;
  Figures v{}, p{};
  if (!Measure(viewer, pager, keys, rounds, &v, &p)) {
    std::fprintf(stderr, "viewer_bench: a program did not show what was expected\n");
    return 1;
  }
  std::printf("terminal 24x80, Japanese text; %d keys per timing, median of %d alternating rounds\n", keys,
              rounds);
  std::printf("%-28s %12s %12s %8s\n", "", "kovex", "less", "ratio");
  std::printf("%-28s %12.1f %12.1f %8.2f\n", "bytes per line forward", v.bytes_per_line, p.bytes_per_line,
              v.bytes_per_line / p.bytes_per_line);
  std::printf("%-28s %12.1f %12.1f %8.2f\n", "bytes per page forward", v.bytes_per_page, p.bytes_per_page,
              v.bytes_per_page / p.bytes_per_page);
  std::printf("%-28s %12.1f %12.1f %8.2f\n", "us per Down key, paced", v.paced_us, p.paced_us,
              v.paced_us / p.paced_us);
  std::printf("%-28s %12.1f %12.1f %8.2f\n", "us per Down key, burst", v.burst_us, p.burst_us,
              v.burst_us / p.burst_us);
  return 0;
}
