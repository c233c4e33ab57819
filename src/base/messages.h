// The program's own texts: every message, banner and system-line text it
// prints, in one place. Each is Shift-JIS, as it goes to the output layer;
// messages.cpp spells each one's bytes with its reading in UTF-8 above it,
// and tests/base/messages_test.cpp holds every reading to its bytes.
//
// A new text goes into both files in the same form: the reading as a comment
// of one or more quoted lines, then the definition. The bytes of a reading:
//   printf '%s' 'テキスト' | iconv -f UTF-8 -t CP932 | od -An -tx1
// Most messages begin with a line feed and end without one; the progress
// messages of an edit begin with a carriage return so that each one
// overwrites the one before.
#pragma once

// Start-up and the command line
extern const char MSG_BANNER[];
extern const char MSG_USAGE[];
extern const char MSG_LONG_OPTIONS[];  // after the usage text, for --help
extern const char MSG_BAD_OPTION[];
extern const char MSG_BAD_ENCODING[];           // --encoding= with a name no encoding has
extern const char MSG_SEE_HELP[];               // after a wrong long option
extern const char MSG_LONG_OPTION_NOT_FIRST[];  // one that takes operands, given later
extern const char MSG_NEEDS_ANSI_TERMINAL[];    // TERM's value fills the "%s"
extern const char MSG_START_ANYWAY[];           // the prompt after it
extern const char MSG_NO_DOCUMENT_NAME[];       // before the usage line

// Memory
extern const char MSG_NO_MEMORY[];
extern const char MSG_NO_MEMORY_FOR_TOPIC[];

// Opening the document
extern const char MSG_CANNOT_OPEN[];
extern const char MSG_CANNOT_CREATE[];

// Navigation
extern const char MSG_TOPIC_NOT_FOUND[];
// After a first topic that is not found: how many topics there are (a
// format for snprintf whose "%s" is kept for the document's name), how to
// choose one, and what a document without any lacks.
extern const char MSG_TOPIC_COUNT[];
extern const char MSG_CHOOSE_TOPIC[];
extern const char MSG_NO_NAMED_TOPICS[];
extern const char MSG_TOPIC_NOT_LOADED[];
extern const char MSG_TOPIC_READ_ERROR[];
extern const char MSG_LAST_TOPIC[];   // system line: no next topic in the index
extern const char MSG_FIRST_TOPIC[];  // system line: no previous topic

// The export of the topic on view (system line texts)
extern const char MSG_EXPORT_OPEN_FAILED[];
extern const char MSG_EXPORTING[];
extern const char MSG_EXPORTED[];  // the file's name and the count of lines fill it

// The edit
extern const char MSG_WORK_FILE_ERROR[];
extern const char MSG_NOT_EDITED[];
extern const char MSG_CHANGING[];
extern const char MSG_MAKING_BACKUP[];
extern const char MSG_COPY_FIRST[];
extern const char MSG_COPY_EDITED[];
extern const char MSG_COPY_REST[];
extern const char MSG_CHANGED[];
extern const char MSG_DELETING_WORK[];
extern const char MSG_DELETING_WORK_BACKUP[];
extern const char MSG_REOPENING[];
extern const char MSG_NEW_INDEX[];
extern const char MSG_COPY_ERROR[];
extern const char MSG_REWRITTEN[];    // system line; the backup's name fills it
extern const char MSG_RESUME_EDIT[];  // system line: take up the kept work file again?

// The ways an edit is refused or undone, none of which loses text
extern const char MSG_DOCUMENT_CHANGED[];
extern const char MSG_DOCUMENT_UNREADABLE[];
extern const char MSG_COPY_UNREADABLE[];
extern const char MSG_NO_BACKUP[];
extern const char MSG_COPY_FAILED_RESTORED[];
extern const char MSG_COPY_FAILED_OLD_AT[];
extern const char MSG_WORK_KEPT[];
extern const char MSG_NAME_IS_DOCUMENT[];
extern const char MSG_EDITOR_FAILED[];
extern const char MSG_READ_ONLY[];
extern const char MSG_HARD_LINKED[];
extern const char MSG_EDITED_HAS_EOF[];
extern const char MSG_EDIT_UNDER_WAY[];
extern const char MSG_WORK_IS_LINK[];
extern const char MSG_WORK_NOT_REGULAR[];
extern const char MSG_WORK_NOT_OWNED[];
extern const char MSG_NO_EDITOR[];   // system line
extern const char MSG_TOPIC_MOVED[]; // system line
// The line, the character's code point and the document encoding's title,
// which the character has no form in.
extern const char MSG_NO_FORM[];
extern const char MSG_NOT_UTF8[];
extern const char MSG_NO_FORM_HELD[];  // system line; the encoding's title, then the work file's name
extern const char MSG_NOT_UTF8_HELD[];       // system line; the work file's name follows
extern const char MSG_WORK_CONVERSION_ERROR[];

// Files and settings that are checked before they are trusted
extern const char MSG_INDEX_RESCANNED[];       // system line
extern const char MSG_INDEX_NOT_WRITTEN[];     // the file's name and the reason follow
extern const char MSG_NAME_TOO_LONG[];
extern const char MSG_SETTINGS_NOT_OWNED[];    // system line
extern const char MSG_SETTINGS_WRITABLE[];     // system line
// A settings or index file passed over; system line, the file's name first
extern const char MSG_NOT_A_FILE_IGNORED[];
extern const char MSG_FOREIGN_LINK_IGNORED[];
// Why a file to read was refused, after its name
extern const char MSG_NOT_A_FILE[];
extern const char MSG_FOREIGN_LINK[];
extern const char MSG_CONFIRM_COMMAND[];       // system line; the command follows
extern const char MSG_COMMAND_TOO_LONG[];      // system line
// System line: snprintf fills the code, then the character's bytes fill "%s".
extern const char MSG_COMMAND_NO_FORM[];
extern const char MSG_COMMAND_SHELL_TRAIL[];
extern const char MSG_EXPORT_NOT_A_FILE[];     // system line
extern const char MSG_EXPORT_LINK_REFUSED[];   // system line
extern const char MSG_EXPORT_WRITE_FAILED[];   // system line
// The screen, held messages, and the programs the viewer starts
// The one row shown below the smallest usable size: a format whose two
// numbers are that size's columns and rows, taken from the layout that
// sets them, so the row can never name another size than the one in force.
extern const char MSG_SCREEN_TOO_SMALL[];
extern const char MSG_PRESS_A_KEY[];          // the prompt of a wait for a key
extern const char MSG_SHELL_NOT_STARTED[];
extern const char MSG_COMMAND_NOT_STARTED[];  // a hotspot's command
extern const char MSG_EDITOR_NOT_STARTED[];
// Search, go-to, the topic list and the key list
extern const char MSG_SEARCH_WRAPPED_FORWARD[];
extern const char MSG_SEARCH_WRAPPED_BACKWARD[];
extern const char MSG_SEARCH_NOT_FOUND[];
extern const char MSG_SEARCH_NO_MEMORY[];  // the heap had no room for the walk over the topics
extern const char MSG_NO_LAST_SEARCH[];
extern const char MSG_CANNOT_TYPE[];  // the document encoding's title
extern const char MSG_GOTO_PROMPT[];
extern const char MSG_GOTO_NOT_FOUND[];
extern const char MSG_TOPIC_LIST_TITLE[];
extern const char MSG_TOPIC_LIST_FILTER[];
extern const char MSG_HELP_TITLE[];
extern const char MSG_HELP_EXIT[];
extern const char MSG_HELP_MAIN_TOPIC[];
extern const char MSG_HELP_PREVIOS_TOPIC[];
extern const char MSG_HELP_NEXT_TOPIC[];
extern const char MSG_HELP_ENTER_HOTSPOT[];
extern const char MSG_HELP_SYSTEM[];
extern const char MSG_HELP_RETURN_TOPIC[];
extern const char MSG_HELP_LEFT_SCROLL[];
extern const char MSG_HELP_RIGHT_SCROLL[];
extern const char MSG_HELP_PREVIOS_HOTSPOT[];
extern const char MSG_HELP_NEXT_HOTSPOT[];
extern const char MSG_HELP_PAGE_UP[];
extern const char MSG_HELP_PAGE_DOWN[];
extern const char MSG_HELP_PAGE_TOP[];
extern const char MSG_HELP_PAGE_END[];
extern const char MSG_HELP_WIN_TOP_HOTSPOT[];
extern const char MSG_HELP_WIN_END_HOTSPOT[];
extern const char MSG_HELP_WRITE_FILE_TOPIC[];
extern const char MSG_HELP_EDIT_TOPIC[];
extern const char MSG_HELP_REDRAW[];
extern const char MSG_HELP_SEARCH[];
extern const char MSG_HELP_SEARCH_BACK[];
extern const char MSG_HELP_SEARCH_NEXT[];
extern const char MSG_HELP_SEARCH_PREVIOUS[];
extern const char MSG_HELP_GOTO_TOPIC[];
extern const char MSG_HELP_TOPIC_LIST[];
extern const char MSG_HELP_HELP[];
extern const char MSG_HELP_FORWARD[];
extern const char MSG_HELP_VISITED[];
extern const char MSG_HELP_MARK[];
extern const char MSG_HELP_GO_MARK[];
// History, marks, the state file and the first screen (system line texts)
extern const char MSG_NO_LINK_IN_VIEW[];
extern const char MSG_HISTORY_OLDEST[];
extern const char MSG_HISTORY_NEWEST[];
extern const char MSG_MARK_SET[];
extern const char MSG_MARK_NOT_SAVED[];
extern const char MSG_MARK_NOT_SET[];
extern const char MSG_NO_JUMP_YET[];
extern const char MSG_STATE_BROKEN[];
extern const char MSG_STATE_NOT_OWNED[];
extern const char MSG_STATE_WRITABLE[];
extern const char MSG_FIRST_HINT[];
extern const char MSG_VISITED_TITLE[];
extern const char MSG_HELP_KEYS[];
extern const char MSG_HELP_WRAP[];
extern const char MSG_HELP_COLUMN0[];
extern const char MSG_HELP_LEFT_SCROLL_HALF[];
extern const char MSG_HELP_RIGHT_SCROLL_HALF[];
extern const char MSG_WRAP_ON[];
extern const char MSG_WRAP_OFF[];
// Link labels, the mouse and reading the document again
extern const char MSG_HINT_KEYS[];
extern const char MSG_HINT_TYPED[];
extern const char MSG_HELP_HINT[];
extern const char MSG_HELP_RELOAD[];
extern const char MSG_HELP_MOUSE[];
extern const char MSG_HELP_MOUSE_SELECT[];
extern const char MSG_MOUSE_ON[];
extern const char MSG_MOUSE_OFF[];
extern const char MSG_RELOADED[];
extern const char MSG_RELOADED_ASKED[];
extern const char MSG_RELOAD_TOPIC_GONE[];

// Where a match is, and the list of every hit
extern const char MSG_SEARCH_COUNT[];  // the match's number and the count, then the text
extern const char MSG_SEARCH_COUNTING[];
extern const char MSG_HELP_HITS[];
extern const char MSG_HITS_TITLE[];
extern const char MSG_HITS_STATUS[];
extern const char MSG_HITS_STATUS_COUNTING[];
extern const char MSG_HITS_STATUS_CUT[];
extern const char MSG_SEARCH_COUNT_NO_MEMORY[];
extern const char MSG_HITS_NO_MEMORY[];
