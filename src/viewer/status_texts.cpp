// The title and system-line texts. Both start with the program's own texts
// and are replaced whole, never appended to.
#include "viewer/status_texts.h"

#include "text/sjis.h"

// "Taskelo for DOS汎用 Version 1.3"
char title_text[STATUS_TEXT_SIZE] = "Taskelo for DOS\x94\xc4\x97\x70 Version 1.3";
// " [Tab]目次  [BS]直前へ戻る　[Enter]トピックの移動  [^E][^X]選択 [Esc]終了  "
char system_line_text[STATUS_TEXT_SIZE] =
    " [Tab]\x96\xda\x8e\x9f  [BS]\x92\xbc\x91\x4f\x82\xd6\x96\xdf\x82\xe9\x81\x40"
    "[Enter]\x83\x67\x83\x73\x83\x62\x83\x4e\x82\xcc\x88\xda\x93\xae  "
    "[^E][^X]\x91\x49\x91\xf0 [Esc]\x8f\x49\x97\xb9  ";

void SetTitle(const char *text) { CopyBoundedFilled(title_text, STATUS_TEXT_SIZE, text); }
void SetSystemLine(const char *text) { CopyBoundedFilled(system_line_text, STATUS_TEXT_SIZE, text); }
