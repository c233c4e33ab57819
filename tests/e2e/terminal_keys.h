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
inline constexpr char REDRAW[] = "\x0c";              // Ctrl+L

}  // namespace keys

// The system line's notice that an index file was replaced by a scan.
inline constexpr char INDEX_RESCANNED_UTF8[] = "インデックスファイルが文書と合わないため、文書から作り直しました";

// The built-in system line in UTF-8, trailing blanks dropped.
inline constexpr char SYSTEM_LINE_UTF8[] =
    " [Tab]目次  [BS]直前へ戻る　[Enter]トピックの移動  [^E][^X]選択 [Esc]終了";

// What the first screen shows on the system line in place of the key guide
// until the first key, after any notice of its own.
inline constexpr char HELP_HINT_UTF8[] = "h でキーの一覧";

// What Backspace says at the oldest visit.
inline constexpr char HISTORY_OLDEST_UTF8[] = "これより前の履歴はありません";

// What Enter says when no link is in view.
inline constexpr char NO_LINK_IN_VIEW_UTF8[] = "画面にリンクがありません";

// The prompt of a wait for a key after a message that must be read.
inline constexpr char HOLD_PROMPT_UTF8[] = "何かキーを押してください";

// The banner the program prints before it draws, as the terminal shows it.
inline constexpr char BANNER_UTF8[] = "Taskelo for DOS汎用 Version 1.3";
