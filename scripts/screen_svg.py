#!/usr/bin/env python3
"""Draws a picture of the viewer's screen as an SVG, from a real run.

    python3 scripts/screen_svg.py [--keys KEYS] OUT.svg build/kovex DOCUMENT...

The program runs in a tmux session of 80 x 24 under a UTF-8 locale; once
its drawing has settled (after the keys, when given: tmux key names, blank
separated), the cells are captured with their attributes and written as
rows of text on a grid, the reverse-video cells in the terminal's reverse
look. Only for the README's picture: the build and the tests never run it
(it needs Python 3 and tmux, nothing else).
"""
import argparse
import html
import re
import subprocess
import sys
import time
import unicodedata

ROWS, COLUMNS = 24, 80
CELL_WIDTH, CELL_HEIGHT, FONT_SIZE = 9, 18, 15
BACKGROUND, FOREGROUND = "#1c1c1c", "#d0d0d0"
# The eight colours and their bright halves, as xterm draws them.
PALETTE = ["#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
           "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff"]


def tmux(*arguments):
    return subprocess.run(["tmux", *arguments], check=True, capture_output=True, text=True).stdout


def capture(session, command, keys):
    tmux("new-session", "-d", "-s", session, "-x", str(COLUMNS), "-y", str(ROWS),
         "env", "LC_ALL=C.UTF-8", "TERM=xterm", *command)
    try:
        settled, last = 0, None
        for key in keys:
            time.sleep(0.3)
            tmux("send-keys", "-t", session, key)
        while settled < 3:  # the same screen three times in a row
            time.sleep(0.2)
            now = tmux("capture-pane", "-p", "-e", "-t", session)
            settled = settled + 1 if now == last else 0
            last = now
        return last
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)


def width(character):
    return 2 if unicodedata.east_asian_width(character) in "WF" else 1


def apply_sgr(parameters, look):
    codes = [int(p) if p else 0 for p in parameters.split(";")] if parameters else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            look.update(reverse=False, bold=False, fg=None, bg=None)
        elif code == 1:
            look["bold"] = True
        elif code == 22:
            look["bold"] = False
        elif code == 7:
            look["reverse"] = True
        elif code == 27:
            look["reverse"] = False
        elif 30 <= code <= 37 or 90 <= code <= 97:
            look["fg"] = PALETTE[code - 30 if code < 90 else code - 82]
        elif 40 <= code <= 47 or 100 <= code <= 107:
            look["bg"] = PALETTE[code - 40 if code < 100 else code - 92]
        elif code == 39:
            look["fg"] = None
        elif code == 49:
            look["bg"] = None
        elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            look["fg" if code == 38 else "bg"] = PALETTE[codes[i + 2]] if codes[i + 2] < 16 else None
            i += 2
        i += 1


def cells_of(screen):
    """Rows of (character, columns, foreground, background)."""
    rows = []
    look = dict(reverse=False, bold=False, fg=None, bg=None)
    for line in screen.split("\n")[:ROWS]:
        row = []
        for piece in re.split(r"(\x1b\[[0-9;]*m)", line):
            if piece.startswith("\x1b["):
                apply_sgr(piece[2:-1], look)
                continue
            for character in piece:
                fg, bg = look["fg"] or FOREGROUND, look["bg"] or BACKGROUND
                if look["reverse"]:
                    fg, bg = bg, fg
                row.append((character, width(character), fg, bg))
        used = sum(cell[1] for cell in row)
        fg, bg = (BACKGROUND, FOREGROUND) if look["reverse"] else (FOREGROUND, look["bg"] or BACKGROUND)
        row.extend((" ", 1, fg, bg) for _ in range(COLUMNS - used))
        rows.append(row)
    while len(rows) < ROWS:
        rows.append([(" ", 1, FOREGROUND, BACKGROUND)] * COLUMNS)
    return rows


def svg_of(rows):
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{COLUMNS * CELL_WIDTH}" '
           f'height="{ROWS * CELL_HEIGHT}" viewBox="0 0 {COLUMNS * CELL_WIDTH} {ROWS * CELL_HEIGHT}">',
           f'<rect width="100%" height="100%" fill="{BACKGROUND}"/>',
           f'<g font-family="IPAGothic, \'Noto Sans Mono CJK JP\', \'DejaVu Sans Mono\', monospace" '
           f'font-size="{FONT_SIZE}" xml:space="preserve">']
    for r, row in enumerate(rows):
        y = r * CELL_HEIGHT
        column = 0
        runs = []  # [first column, columns, colour] of each stretch of one background
        for character, columns, fg, bg in row:
            if runs and runs[-1][2] == bg:
                runs[-1][1] += columns
            else:
                runs.append([column, columns, bg])
            column += columns
        for first, columns, bg in runs:
            if bg != BACKGROUND:
                out.append(f'<rect x="{first * CELL_WIDTH}" y="{y}" width="{columns * CELL_WIDTH}" '
                           f'height="{CELL_HEIGHT}" fill="{bg}"/>')
        column = 0
        for character, columns, fg, bg in row:
            if character != " ":
                x = column * CELL_WIDTH
                out.append(f'<text x="{x}" y="{y + CELL_HEIGHT - 4}" fill="{fg}" '
                           f'textLength="{columns * CELL_WIDTH}">{html.escape(character)}</text>')
            column += columns
    out.append("</g>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--keys", default="", help="tmux key names to send first, blank separated")
    parser.add_argument("output")
    parser.add_argument("command", nargs="+")
    arguments = parser.parse_args()
    screen = capture("kovex-screen-svg", arguments.command, arguments.keys.split())
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write(svg_of(cells_of(screen)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
