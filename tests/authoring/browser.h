// A headless Chromium from the host's packages, driven over its DevTools pipe
// (--remote-debugging-pipe: JSON messages ending in a zero byte, commands on
// descriptor 3, answers and events on descriptor 4), for tests that load the
// exported pages, click and measure them as a person's browser would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Runs one browser process and talks to it strictly one command at a time: every request goes
// through Command, which writes it and then reads messages until the answer with the same id
// comes. A Browser holds all the state: the process, the two pipe ends, the id counter, the page's
// session and the bytes read ahead. StartBrowser comes first, then OpenPage, whose session the
// page functions need; StopBrowser ends the process and closes the pipe. Failures come back as
// false, an empty string or a marked text, not as exceptions.
struct Browser {
  int pid = -1;
  int to_browser = -1;
  int from_browser = -1;
  int next_id = 1;
  std::string session;   // the page's session, after OpenPage
  std::string pending;   // bytes read but not yet taken
  std::string profile;   // the browser's own directory
};


namespace browser_detail {

// The limit for one answer, counted anew from each command sent; WaitForPage also takes it as the
// limit for its whole wait.
const int ANSWER_TIMEOUT_MS = 30000;

inline std::string JsonString(const std::string &text) {
  std::string quoted = "\"";
  // Unsigned, since a UTF-8 byte held in a signed char would be negative and pass for a control
  // character. Bytes from 0x80 up are copied as they are, so the text must already be UTF-8.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

// Writes one to four bytes by the size of the code: 0x3042 is below 0x10000 and gives E3 81 82.
inline void AppendUtf8(std::string *out, unsigned code) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The JSON string value after `"key":` in a message (the first such key), or
// "<missing>".
inline std::string StringField(const std::string &message, const std::string &key) {
  // The marker includes the value's opening quote and no blanks, so a number or an object under
  // the same key is not found.
  std::string marker = "\"" + key + "\":\"";
  size_t at = message.find(marker);
  if (at == std::string::npos) return "<missing>";
  std::string value;
  for (at += marker.size(); at < message.size() && message[at] != '"'; ++at) {
    if (message[at] != '\\') {
      value += message[at];
      continue;
    }
    char escaped = message[++at];
    switch (escaped) {
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      case 'b': value += '\b'; break;
      case 'f': value += '\f'; break;
      case 'u': {
        unsigned code = static_cast<unsigned>(std::strtoul(message.substr(at + 1, 4).c_str(), nullptr, 16));
        // Leaves the index on the last hex digit; the loop's own step moves past it.
        at += 4;
        // A character beyond 0xFFFF comes as two escapes, which must be joined before they are
        // encoded: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (code >= 0xD800 && code < 0xDC00 && message.compare(at + 1, 2, "\\u") == 0) {
          unsigned low = static_cast<unsigned>(std::strtoul(message.substr(at + 3, 4).c_str(), nullptr, 16));
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          at += 6;
        }
        AppendUtf8(&value, code);
        break;
      }
      // A quote, a backslash or a slash stands for itself once its backslash is dropped.
      default: value += escaped;
    }
  }
  return value;
}

// The monotonic clock, so that setting the system time neither stretches nor cuts a wait.
inline long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// The next whole message, or "" after the timeout or the browser's end.
inline std::string ReadMessage(Browser *browser, long deadline) {
  for (;;) {
    // One read may bring several messages or part of one. The first is cut off at its zero byte
    // and the rest stays for the next call; a message already here is returned even after the
    // deadline.
    size_t end = browser->pending.find('\0');
    if (end != std::string::npos) {
      std::string message = browser->pending.substr(0, end);
      browser->pending.erase(0, end + 1);
      return message;
    }
    long left = deadline - NowMs();
    if (left <= 0) return "";
    struct pollfd wait_for{browser->from_browser, POLLIN, 0};
    // A timeout or an interrupted wait goes round again, and the deadline test above decides.
    if (poll(&wait_for, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[65536];
    ssize_t got = read(browser->from_browser, chunk, sizeof chunk);
    if (got <= 0) return "";
    browser->pending.append(chunk, static_cast<size_t>(got));
  }
}

// Sends a command and gives its answer ("" when none came).
inline std::string Command(Browser *browser, const std::string &method, const std::string &params,
                    bool in_session = true) {
  int id = browser->next_id++;
  std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
  if (in_session && !browser->session.empty()) message += ",\"sessionId\":\"" + browser->session + "\"";
  message += "}";
  // Appended as a character: the literal "\0" would count as an empty string and leave the message
  // without its end.
  message += '\0';
  if (write(browser->to_browser, message.data(), message.size()) != static_cast<ssize_t>(message.size())) return "";
  long deadline = NowMs() + ANSWER_TIMEOUT_MS;
  // The comma keeps id 1 from matching the answer to id 12.
  std::string head = "{\"id\":" + std::to_string(id) + ",";
  for (;;) {
    std::string answer = ReadMessage(browser, deadline);
    // Events and late answers to earlier commands are dropped here, so nothing can wait for an
    // event afterwards; page state has to be polled.
    if (answer.empty() || answer.compare(0, head.size(), head) == 0) return answer;
  }
}

}  // namespace browser_detail

inline std::string BrowserProgram() {
  for (const char *program : {"/usr/bin/chromium-headless-shell", "/usr/bin/chromium"})
    if (access(program, X_OK) == 0) return program;
  return "";
}

// True once the browser has answered a first command. After a false that follows the fork, pid and
// the descriptors are set, so StopBrowser can still clean up.
inline bool StartBrowser(Browser *browser, const std::string &work_directory) {
  std::string program = BrowserProgram();
  if (program.empty()) return false;
  browser->profile = work_directory + "/browser-profile";
  int commands[2], answers[2];
  if (pipe(commands) != 0 || pipe(answers) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    // Descriptors 3 and 4 are the pipe's ends as the browser expects them.
    int command_end = dup(commands[0]), answer_end = dup(answers[1]);
    // Both ends were duplicated first because pipe() may itself have given out 3 or 4, and the
    // first dup2 would then close an end still needed.
    dup2(command_end, 3);
    dup2(answer_end, 4);
    // Closes the inherited copies of the parent's ends too; holding the write end of its own
    // command pipe, the browser would never see that pipe close.
    for (int fd = 5; fd < 256; ++fd) close(fd);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    std::vector<std::string> arguments = {program, "--headless", "--remote-debugging-pipe", "--no-sandbox",
                                          "--disable-gpu", "--no-first-run", "--disable-extensions",
                                          "--hide-scrollbars", "--force-device-scale-factor=1",
                                          "--window-size=1200,900", "--user-data-dir=" + browser->profile,
                                          "about:blank"};
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Leaves without running the exit handlers or flushing the buffers copied from the test
    // process.
    _exit(127);
  }
  close(commands[0]);
  // With this copy open, the end of the browser would not show as an end of file, and a read would
  // wait out its timeout.
  close(answers[1]);
  browser->pid = child;
  browser->to_browser = commands[1];
  browser->from_browser = answers[0];
  // For the whole test process: writing to a browser that has died then fails with an error, which
  // Command turns into "", instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  std::string answer = browser_detail::Command(browser, "Browser.getVersion", "{}", false);
  return answer.find("\"result\"") != std::string::npos;
}

// Asks the browser to close, polls for five seconds, then kills it; either way waitpid collects
// the process. The fields return to -1, so a second call does nothing.
inline void StopBrowser(Browser *browser) {
  if (browser->pid > 0) {
    browser_detail::Command(browser, "Browser.close", "{}", false);
    long deadline = browser_detail::NowMs() + 5000;
    int status;
    while (waitpid(browser->pid, &status, WNOHANG) == 0) {
      if (browser_detail::NowMs() > deadline) {
        kill(browser->pid, SIGKILL);
        waitpid(browser->pid, &status, 0);
        break;
      }
      usleep(20000);
    }
  }
  if (browser->to_browser >= 0) close(browser->to_browser);
  if (browser->from_browser >= 0) close(browser->from_browser);
  browser->pid = browser->to_browser = browser->from_browser = -1;
}

// True means that the navigation was answered with a frame, not that the page has loaded;
// WaitForPage tells that.
inline bool OpenPage(Browser *browser, const std::string &url) {
  std::string created = browser_detail::Command(browser, "Target.createTarget", "{\"url\":\"about:blank\"}", false);
  std::string target = browser_detail::StringField(created, "targetId");
  std::string attached = browser_detail::Command(
      browser, "Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}", false);
  // From here on Command addresses the page by default; the calls above pass false because they
  // speak to the browser itself.
  browser->session = browser_detail::StringField(attached, "sessionId");
  if (browser->session == "<missing>") return false;
  browser_detail::Command(browser, "Page.enable", "{}");
  browser_detail::Command(browser, "Runtime.enable", "{}");
  std::string navigated = browser_detail::Command(browser, "Page.navigate", "{\"url\":" + browser_detail::JsonString(url) + "}");
  return navigated.find("\"frameId\"") != std::string::npos;
}

// The expression must give a string: a result of 42 comes back as "<missing>", so numbers need
// String() around them. A script exception gives a text that starts with "<error: ".
inline std::string Evaluate(Browser *browser, const std::string &expression) {
  std::string answer = browser_detail::Command(browser, "Runtime.evaluate",
                               "{\"expression\":" + browser_detail::JsonString(expression) + ",\"returnByValue\":true}");
  if (answer.find("\"exceptionDetails\"") != std::string::npos) return "<error: " + answer + ">";
  return browser_detail::StringField(answer, "value");
}

// The families of the fonts the browser drew the first element that the
// CSS selector names with, as its answer lists them (its raw answer).
inline std::string PlatformFontsOf(Browser *browser, const std::string &selector) {
  // The CSS domain can be enabled only after the DOM domain.
  browser_detail::Command(browser, "DOM.enable", "{}");
  browser_detail::Command(browser, "CSS.enable", "{}");
  std::string document = browser_detail::Command(browser, "DOM.getDocument", "{\"depth\":0}");
  size_t at = document.find("\"nodeId\":");
  if (at == std::string::npos) return "";
  // The id is a number, which StringField cannot read; 9 is the length of the key with its quotes
  // and colon, and atoi stops at the next comma.
  int root = std::atoi(document.c_str() + at + 9);
  std::string found = browser_detail::Command(
      browser, "DOM.querySelector",
      "{\"nodeId\":" + std::to_string(root) + ",\"selector\":" + browser_detail::JsonString(selector) + "}");
  at = found.find("\"nodeId\":");
  if (at == std::string::npos) return "";
  int node = std::atoi(found.c_str() + at + 9);
  return browser_detail::Command(browser, "CSS.getPlatformFontsForNode", "{\"nodeId\":" + std::to_string(node) + "}");
}

// Address and state are read in one expression, since the page being left may itself be complete:
// for "b.html" the text must end in "b.html complete".
inline bool WaitForPage(Browser *browser, const std::string &ending) {
  long deadline = browser_detail::NowMs() + browser_detail::ANSWER_TIMEOUT_MS;
  while (browser_detail::NowMs() < deadline) {
    std::string state = Evaluate(browser, "location.href + ' ' + document.readyState");
    std::string expected = ending + " complete";
    // The size is compared first, as the unsigned subtraction would wrap for a shorter text.
    if (state.size() >= expected.size() && state.compare(state.size() - expected.size(), expected.size(), expected) == 0)
      return true;
    usleep(50000);
  }
  return false;
}

// The point is in the page's viewport. The move comes first, as with a real mouse, and true says
// only that press and release were accepted; what the click leads to must be waited for.
inline bool Click(Browser *browser, double x, double y) {
  char point[96];
  std::snprintf(point, sizeof point, "\"x\":%.2f,\"y\":%.2f", x, y);
  std::string at = point;
  browser_detail::Command(browser, "Input.dispatchMouseEvent", "{\"type\":\"mouseMoved\"," + at + "}");
  std::string pressed = browser_detail::Command(browser, "Input.dispatchMouseEvent",
                                "{\"type\":\"mousePressed\",\"button\":\"left\",\"clickCount\":1," + at + "}");
  std::string released = browser_detail::Command(browser, "Input.dispatchMouseEvent",
                                 "{\"type\":\"mouseReleased\",\"button\":\"left\",\"clickCount\":1," + at + "}");
  return pressed.find("\"result\"") != std::string::npos && released.find("\"result\"") != std::string::npos;
}
