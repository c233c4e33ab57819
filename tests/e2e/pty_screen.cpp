// The harness behind the end-to-end tests. The child gets a new session with
// the pseudo-terminal as its controlling terminal, so terminal signals and
// job control reach it as they would from a shell.
#include "pty_screen.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs a child program on a pseudo-terminal and plays what it writes into a libvterm emulator, so
// that tests can type keys and ask what the screen shows. PtyStart must come first and PtyStop
// last; between them everything works on one PtyScreen. Output moves only when something reads it:
// the wait functions loop over PtyPump, which feeds the emulator and then lets Reap record whether
// the child stopped, continued or ended. The cell and row readers look only at the emulator, so
// they show the screen as of the last pump. The clock here is the steady one, so deadlines do not
// shift when the system time is changed.
static long NowMs() {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

static int TermProperty(VTermProp property, VTermValue *value, void *user) {
  if (property == VTERM_PROP_ALTSCREEN) static_cast<PtyScreen *>(user)->alternate = value->boolean != 0;
  if (property == VTERM_PROP_MOUSE) static_cast<PtyScreen *>(user)->mouse = value->number;
  return 1;
}

bool PtyStart(PtyScreen *pty, const PtySpawn &spawn) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(spawn.rows);
  size.ws_col = static_cast<unsigned short>(spawn.columns);
  // The size goes in as the terminal is made, so the child finds the right rows and columns at its
  // first query, without a resize.
  if (openpty(&pty->master, &pty->slave, nullptr, nullptr, &size) != 0) return false;
  // Read before the fork, while no child can have changed the mode yet.
  tcgetattr(pty->slave, &pty->initial_mode);
  pty->rows = spawn.rows;
  pty->columns = spawn.columns;
  pty->terminal = vterm_new(spawn.rows, spawn.columns);
  vterm_set_utf8(pty->terminal, 1);
  pty->screen = vterm_obtain_screen(pty->terminal);
  // Like xterm: the alternate screen is a screen of its own, and the normal
  // one is found as it was when the program switches back.
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, TermProperty, nullptr, nullptr, nullptr, nullptr,
  };
  vterm_screen_set_callbacks(pty->screen, &callbacks, pty);
  vterm_screen_enable_altscreen(pty->screen, 1);
  vterm_screen_reset(pty->screen, 1);

  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=C.UTF-8", "HOME=/tmp"};
  // An entry of the spawn's takes the place of a default of the same name.
  for (const std::string &entry : spawn.environment) {
    // The name keeps its "=", so an entry for TERM= replaces TERM=xterm but would leave a
    // TERMINFO= entry alone. Of two spawn entries with one name, the later clears the earlier.
    std::string name = entry.substr(0, entry.find('=') + 1);
    for (std::string &present : environment)
      if (present.compare(0, name.size(), name) == 0) present.clear();
    environment.push_back(entry);
  }
  environment.erase(std::remove(environment.begin(), environment.end(), std::string()), environment.end());
  // These arrays only point into spawn.args and environment, so neither may change before execve.
  // Building them ahead of the fork leaves the child nothing to allocate.
  std::vector<char *> argv, envp;
  for (const std::string &arg : spawn.args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  for (const std::string &entry : environment) envp.push_back(const_cast<char *>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid has to come
    // before TIOCSCTTY.
    setsid();
    ioctl(pty->slave, TIOCSCTTY, 0);
    int input = pty->slave;
    // Opened before the chdir below, so a relative path here is taken from the test's own
    // directory, not from spawn.directory.
    if (!spawn.standard_input.empty()) input = open(spawn.standard_input.c_str(), O_RDONLY);
    dup2(input, 0);
    dup2(pty->slave, 1);
    dup2(pty->slave, 2);
    // By now the terminal is on descriptors 0 to 2. The inherited copies, the master among them,
    // are closed so that the program does not hold the test's end.
    for (int fd = 3; fd < 256; ++fd) close(fd);
    // An ignored signal stays ignored across execve, so the default is put back in case the test
    // process ignores SIGPIPE.
    signal(SIGPIPE, SIG_DFL);
    // Failures in the child reach the test as exit statuses: 126 for the directory, 127 for the
    // program. _exit skips the exit handlers and stdio buffers copied from the test process.
    if (!spawn.directory.empty() && chdir(spawn.directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pty->pid = pid;
  pty->status = -1;
  return true;
}

// The voluntary context switches of the child's main thread, -1 when /proc
// cannot tell them: a thread that blocked and woke counts one more.
static long VoluntarySwitches(pid_t pid) {
  if (pid < 0) return -1;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/status", static_cast<int>(pid), static_cast<int>(pid));
  FILE *file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  long count = -1;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr)
    if (std::strncmp(line, "voluntary_ctxt_switches:", 24) == 0) count = std::strtol(line + 24, nullptr, 10);
  std::fclose(file);
  return count;
}

// What the child's main thread is doing, from /proc: false when that cannot
// be read; `running` when it is on the processor, else the system call it
// is blocked in and that call's first argument.
struct ChildCall {
  bool running;
  long number;
  unsigned long first;
};
static bool ReadChildCall(pid_t pid, ChildCall *call) {
  if (pid < 0) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
  FILE *file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char text[256];
  size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[got] = '\0';
  *call = ChildCall{std::strncmp(text, "running", 7) == 0, 0, 0};
  if (call->running) return true;
  char *end = nullptr;
  call->number = std::strtol(text, &end, 10);
  if (end == text) return false;
  call->first = std::strtoul(end, nullptr, 16);
  return true;
}

// True when the child's main thread is seen at work: on the processor, or
// in a read of a file rather than of standard input (a scan of a document
// after its first screen). Quiet then means only that it has not drawn yet.
static bool SeenAtWork(pid_t pid) {
  ChildCall call;
  if (!ReadChildCall(pid, &call)) return false;
  return call.running || (call.number == SYS_read && call.first != 0);
}

// True when the child's main thread is blocked in the call that waits for a
// key: a poll or select (the program waits on the terminal and its wake-up
// pipe together) or a read of standard input. The program puts everything
// it drew out before that wait, so nothing more is coming until a key.
static bool WaitsForInput(pid_t pid) {
  ChildCall call;
  if (!ReadChildCall(pid, &call) || call.running) return false;
  if (call.number == SYS_read) return call.first == 0;
#if defined(SYS_poll)
  if (call.number == SYS_poll) return true;
#endif
#if defined(SYS_select)
  if (call.number == SYS_select) return true;
#endif
  return call.number == SYS_ppoll || call.number == SYS_pselect6;
}

void PtySend(PtyScreen *pty, const std::string &keys) {
  pty->switches_at_send = VoluntarySwitches(pty->pid);
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(pty->master, keys.data() + done, keys.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Takes at most one state change per call. The guard matters: waitpid with -1 would collect any
// child of the test process. A child killed by SIGKILL (9) gets status 137.
static void Reap(PtyScreen *pty, bool wait) {
  if (pty->pid < 0) return;
  int status = 0;
  pid_t got = waitpid(pty->pid, &status, (wait ? 0 : WNOHANG) | WUNTRACED | WCONTINUED);
  if (got != pty->pid) return;
  if (WIFSTOPPED(status)) {
    pty->stopped = true;
  } else if (WIFCONTINUED(status)) {
    pty->stopped = false;
  } else if (WIFEXITED(status)) {
    pty->status = WEXITSTATUS(status);
    pty->pid = -1;
  } else if (WIFSIGNALED(status)) {
    pty->status = 128 + WTERMSIG(status);
    pty->pid = -1;
  }
}

static bool ReadAvailable(PtyScreen *pty, int timeout_ms) {
  struct pollfd wait_for {pty->master, POLLIN, 0};
  if (poll(&wait_for, 1, timeout_ms) <= 0) return false;
  char buffer[8192];
  ssize_t n = read(pty->master, buffer, sizeof buffer);
  if (n <= 0) return false;
  pty->output.append(buffer, static_cast<size_t>(n));
  // A read can end inside a character, and the emulator takes the part it
  // has as a broken character of its own: the end of a character that the
  // read cut waits for the next read.
  std::string bytes = pty->unplayed + std::string(buffer, static_cast<size_t>(n));
  // Step back over at most three continuation bytes to the last lead byte and see whether its
  // character is complete. If a read ends after E3 81, the lead E3 calls for 3 bytes and only 2
  // are there, so whole becomes 0 and both bytes wait in unplayed.
  size_t whole = bytes.size();
  size_t start = whole;
  while (start > 0 && whole - start < 4 && (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) {
    unsigned char lead = static_cast<unsigned char>(bytes[start - 1]);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > 1 && whole - (start - 1) < length) whole = start - 1;
  }
  pty->unplayed = bytes.substr(whole);
  vterm_input_write(pty->terminal, bytes.data(), whole);
  return true;
}

// Only the first read waits; the others take what is already there.
bool PtyPump(PtyScreen *pty, int timeout_ms) {
  bool any = ReadAvailable(pty, timeout_ms);
  while (ReadAvailable(pty, 0)) {
  }
  Reap(pty, false);
  return any;
}

bool PtyWaitText(PtyScreen *pty, const std::string &text, int timeout_ms) {
  long until = NowMs() + timeout_ms;
  for (;;) {
    for (int row = 0; row < pty->rows; ++row)
      if (PtyRowText(pty, row).find(text) != std::string::npos) return true;
    long left = until - NowMs();
    if (left <= 0) return false;
    // Slices of at most 50 ms keep the deadline close. The wait is given up early only when
    // nothing came and the child has been reaped.
    if (!PtyPump(pty, static_cast<int>(left < 50 ? left : 50)) && pty->pid < 0) {
      // ended: one last look at what it wrote
      for (int row = 0; row < pty->rows; ++row)
        if (PtyRowText(pty, row).find(text) != std::string::npos) return true;
      return false;
    }
  }
}

bool PtyWaitRow(PtyScreen *pty, int row, const std::string &text, int timeout_ms) {
  long until = NowMs() + timeout_ms;
  for (;;) {
    if (PtyRowText(pty, row) == text) return true;
    long left = until - NowMs();
    if (left <= 0) return false;
    if (!PtyPump(pty, static_cast<int>(left < 50 ? left : 50)) && pty->pid < 0) return PtyRowText(pty, row) == text;
  }
}

// The quiet time counts from the call, so a child that writes nothing gives true after quiet_ms. A
// timeout_ms shorter than quiet_ms can only give false.
bool PtyWaitQuiet(PtyScreen *pty, int quiet_ms, int timeout_ms) {
  long until = NowMs() + timeout_ms;
  long last = NowMs();
  while (NowMs() < until) {
    if (PtyPump(pty, 20)) last = NowMs();
    else if (NowMs() - last >= quiet_ms) return true;
  }
  return false;
}

bool PtyWaitIdle(PtyScreen *pty, int quiet_ms, int timeout_ms) {
  // The kernel hands what the child wrote on to our end a moment after the
  // write returned, so the child must stay waiting, with nothing new, over
  // a short look before its screen counts as whole.
  const int confirm_ms = 10;
  long until = NowMs() + timeout_ms;
  long last = NowMs();
  while (NowMs() < until) {
    long switches = VoluntarySwitches(pty->pid);
    bool woken = pty->switches_at_send < 0 || (switches >= 0 && switches > pty->switches_at_send);
    bool waits = woken && WaitsForInput(pty->pid);
    if (PtyPump(pty, waits ? confirm_ms : 20)) {
      last = NowMs();
      continue;
    }
    if (pty->pid < 0) return true;
    if (waits && WaitsForInput(pty->pid) && VoluntarySwitches(pty->pid) == switches) return true;
    if (NowMs() - last >= quiet_ms && !SeenAtWork(pty->pid)) return true;
  }
  return false;
}

int PtyWaitExit(PtyScreen *pty, int timeout_ms) {
  long until = NowMs() + timeout_ms;
  while (pty->pid >= 0 && NowMs() < until) PtyPump(pty, 20);
  // The child may have written between the last read and its reaping, so what is left is drained
  // before the status is returned.
  while (ReadAvailable(pty, 0)) {
  }
  return pty->pid < 0 ? pty->status : -1;
}

bool PtyWaitStopped(PtyScreen *pty, int timeout_ms) {
  long until = NowMs() + timeout_ms;
  while (!pty->stopped && pty->pid >= 0 && NowMs() < until) PtyPump(pty, 20);
  return pty->stopped;
}

void PtySignal(PtyScreen *pty, int signo) {
  if (pty->pid > 0) kill(pty->pid, signo);
}

// For example, U+3042 falls in the three-byte range and becomes E3 81 82.
static void AppendUtf8(std::string *text, uint32_t code) {
  if (code < 0x80) {
    text->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text->push_back(static_cast<char>(0xC0 | (code >> 6)));
    text->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    text->push_back(static_cast<char>(0xE0 | (code >> 12)));
    text->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    text->push_back(static_cast<char>(0xF0 | (code >> 18)));
    text->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

static bool Cell(const PtyScreen *pty, int row, int column, VTermScreenCell *cell) {
  VTermPos position{row, column};
  return vterm_screen_get_cell(pty->screen, position, cell) != 0;
}

// The second column of a double-width character.
static bool IsContinuation(const PtyScreen *pty, int row, int column) {
  VTermScreenCell before;
  return column > 0 && Cell(pty, row, column - 1, &before) && before.width == 2;
}

// A cell can hold a base character followed by combining ones, and all of them are returned. A
// cell never written to reads as a blank, which keeps the gaps in PtyRowText.
std::string PtyCellText(const PtyScreen *pty, int row, int column) {
  VTermScreenCell cell;
  if (!Cell(pty, row, column, &cell) || IsContinuation(pty, row, column)) return "";
  if (cell.chars[0] == 0) return " ";
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(&text, cell.chars[i]);
  return text;
}

int PtyCellWidth(const PtyScreen *pty, int row, int column) {
  VTermScreenCell cell;
  if (!Cell(pty, row, column, &cell)) return 0;
  return cell.width;
}

// The second column of a double-width character answers for the first, where its attributes are.
bool PtyCellReverse(const PtyScreen *pty, int row, int column) {
  VTermScreenCell cell;
  if (IsContinuation(pty, row, column)) --column;
  return Cell(pty, row, column, &cell) && cell.attrs.reverse;
}

bool PtyCellUnderline(const PtyScreen *pty, int row, int column) {
  VTermScreenCell cell;
  if (IsContinuation(pty, row, column)) --column;
  return Cell(pty, row, column, &cell) && cell.attrs.underline != 0;
}

bool PtyCellBold(const PtyScreen *pty, int row, int column) {
  VTermScreenCell cell;
  if (IsContinuation(pty, row, column)) --column;
  return Cell(pty, row, column, &cell) && cell.attrs.bold;
}

// Offsets in the result are bytes, not columns: they agree only while the text before them is
// single-width ASCII.
std::string PtyRowText(const PtyScreen *pty, int row) {
  std::string text;
  for (int column = 0; column < pty->columns; ++column) text += PtyCellText(pty, row, column);
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string PtyDump(const PtyScreen *pty) {
  std::string dump;
  for (int row = 0; row < pty->rows; ++row) dump += std::to_string(row) + "|" + PtyRowText(pty, row) + "\n";
  return dump;
}

void PtyResize(PtyScreen *pty, int rows, int columns) {
  vterm_set_size(pty->terminal, rows, columns);
  pty->rows = rows;
  pty->columns = columns;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // Comes last, so the emulator already has the new size when the child redraws in answer to the
  // signal.
  ioctl(pty->master, TIOCSWINSZ, &size);
}

void PtyPlay(PtyScreen *pty, const std::string &bytes) {
  vterm_input_write(pty->terminal, bytes.data(), bytes.size());
}

// Gives -1 for the default colour and -2 for a direct RGB one. The default is tested first because
// libvterm marks it with a flag beside the colour's type.
static int PaletteIndex(const VTermColor &color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
  return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -2;
}

void PtyCellColors(const PtyScreen *pty, int row, int column, int *foreground, int *background) {
  VTermScreenCell cell;
  *foreground = *background = -1;
  if (IsContinuation(pty, row, column)) --column;
  if (!Cell(pty, row, column, &cell)) return;
  *foreground = PaletteIndex(cell.fg, true);
  *background = PaletteIndex(cell.bg, false);
}

void PtyClearScreen(PtyScreen *pty) {
  // Two sequences of four bytes each: attributes reset, then the screen erased, so the blanks take
  // the default look. The cursor stays where it was.
  vterm_input_write(pty->terminal, "\x1b[0m\x1b[2J", 8);
}

bool PtyMode(const PtyScreen *pty, struct termios *mode) { return tcgetattr(pty->slave, mode) == 0; }

bool PtyInitialMode(const PtyScreen *pty, struct termios *mode) {
  *mode = pty->initial_mode;
  return pty->master >= 0;
}

// The wait blocks until the killed child is collected, so no zombie remains. vterm_free releases
// the screen along with the terminal, so no cell may be read afterwards. Handles are reset as they
// are released, which makes a second call harmless.
void PtyStop(PtyScreen *pty) {
  if (pty->pid > 0) {
    kill(pty->pid, SIGKILL);
    kill(pty->pid, SIGCONT);
    int status;
    waitpid(pty->pid, &status, 0);
    pty->pid = -1;
  }
  if (pty->terminal != nullptr) vterm_free(pty->terminal);
  pty->terminal = nullptr;
  if (pty->master >= 0) close(pty->master);
  if (pty->slave >= 0) close(pty->slave);
  pty->master = pty->slave = -1;
}

void PtyCursor(const PtyScreen *pty, int *row, int *column) {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(pty->terminal), &position);
  *row = position.row;
  *column = position.col;
}

bool PtySameMode(const struct termios &a, const struct termios &b) {
  // Control characters and line speeds are not compared, so modes that differ only in those count
  // as the same.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}
