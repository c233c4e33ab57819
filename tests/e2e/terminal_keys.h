// What the end-to-end tests type and expect: the bytes an xterm sends for
// the viewer's keys, and the built-in system line as the terminal shows it.
#pragma once

namespace keys {

inline constexpr char DOWN[] = "\x1b[B";
inline constexpr char UP[] = "\x1b[A";
inline constexpr char PAGE_DOWN[] = "\x1b[6~";
inline constexpr char PAGE_UP[] = "\x1b[5~";
inline constexpr char HOME[] = "\x1b[H";
inline constexpr char END[] = "\x1b[F";
inline constexpr char RIGHT[] = "\x1b[C";
inline constexpr char LEFT[] = "\x1b[D";
inline constexpr char INSERT[] = "\x1b[2~";  // export
inline constexpr char ENTER[] = "\r";
inline constexpr char TAB[] = "\t";               // main topic
inline constexpr char BACK[] = "\x7f";            // Backspace: a step back
inline constexpr char NEXT_TOPIC[] = "\x0e";      // Ctrl+N
inline constexpr char PREVIOUS_TOPIC[] = "\x10";  // Ctrl+P
inline constexpr char NEXT_HOTSPOT[] = "\n";      // Ctrl+J
inline constexpr char WINDOW_END_HOTSPOT[] = "\x1a";  // Ctrl+Z

}  // namespace keys

// The built-in system line in UTF-8, trailing blanks dropped.
inline constexpr char SYSTEM_LINE_UTF8[] =
    " [Tab]\xe7\x9b\xae\xe6\xac\xa1  [BS]\xe7\x9b\xb4\xe5\x89\x8d\xe3\x81\xb8\xe6\x88\xbb\xe3\x82\x8b\xe3\x80\x80"
    "[Enter]\xe3\x83\x88\xe3\x83\x94\xe3\x83\x83\xe3\x82\xaf\xe3\x81\xae\xe7\xa7\xbb\xe5\x8b\x95  "
    "[^E][^X]\xe9\x81\xb8\xe6\x8a\x9e [Esc]\xe7\xb5\x82\xe4\xba\x86";
