// The line parser. The source line is parsed from a private copy of its first
// PARSE_LIMIT bytes, so the display text can be written over the caller's
// buffer as it grows. Tabs make the display text longer than the source (up
// to eight bytes for one), so it is cut where the line buffer ends; the
// columns keep counting as if it were not, so hotspots keep the places the
// mark-up gives them, and a hotspot that begins past the cut is left out.
#include "document/line_parser.h"

#include <cstdint>
#include <cstring>

#include "document/text_format.h"
#include "document/topic_records.h"
#include "text/block_scan.h"
#include "text/sjis.h"

static const size_t DISPLAY_LIMIT = LINE_BUFFER_SIZE - 1;  // bytes of display text kept

// The parse itself, of the `source_length` bytes at `source` (no zero byte
// among them), on work buffers of PARSE_LIMIT + 1 bytes each. The display
// text goes to `buffer`, which must not be the source; without one it is only
// measured, for the notes. With `targets`, the hotspots go there instead of
// into records; with neither targets nor a builder, nowhere. Columns are
// counted only for the source bytes before `columns_to`: for a display text
// alone, where no column but a tab's decides a byte of it, the bytes up to
// the last tab.
static ReadResult ParseWith(ChainBuilder *hotspots, LineIndex line_index, char *buffer, const char *source,
                         size_t source_length, char *text, char *target, ParseNotes *notes, ParseTargets *targets,
                         Arena *arena, size_t columns_to = SIZE_MAX) {

  size_t out = 0;           // bytes of display text written (and kept)
  int16_t column = 0;       // columns of display text the mark-up has produced
  int16_t start_column = 0; // column of the current hotspot's first text byte
  size_t wanted = 0;        // bytes of display text the mark-up has produced
  size_t start_byte = 0;    // where the current hotspot's text begins in them
  bool text_state = false, target_state = false, lead_state = false;
  size_t text_length = 0, target_length = 0;

  for (size_t i = 0; i < source_length; ++i) {
    // Outside a hotspot, a run of bytes that holds no "<", tab or backslash
    // (a double-byte character counts as one step, its trail byte never being
    // mark-up) goes to the display text as it is. This is the common case of
    // every line, and taking it whole keeps a long topic's load quick.
    // Inside one, a run that also holds no ":" and no ">" goes whole to the
    // collectors and the display text, where each of its bytes would go.
    if (!lead_state) {
      bool inside = text_state || target_state;
      size_t run_end = MarkupRunEnd(source, i, source_length, inside);
      size_t run = run_end - i;
      if (text_state) {
        std::memcpy(text + text_length, source + i, run);
        text_length += run;
      }
      if (target_state) {
        std::memcpy(target + target_length, source + i, run);
        target_length += run;
      } else {
        size_t kept = run < DISPLAY_LIMIT - out ? run : DISPLAY_LIMIT - out;
        if (buffer != nullptr) std::memcpy(buffer + out, source + i, kept);
        out += kept;
        wanted += run;
        if (i < columns_to) column = static_cast<int16_t>(column + TextColumns(source + i, run));
      }
      i = run_end;
    }
    if (i == source_length) break;
    unsigned char b = static_cast<unsigned char>(source[i]);
    bool escape = b == '\\' && i + 1 < source_length;
    if (text_state) text[text_length++] = (escape && !lead_state) ? source[i + 1] : static_cast<char>(b);
    bool output = true;
    if (!lead_state) {
      if (b == '<') {
        text_length = 0;
        start_column = static_cast<int16_t>(column + 1);
        start_byte = wanted + 1;
        text_state = true;
      } else if (b == '\t') {
        // Blanks up to the column before the stop; the tab's own blank below.
        for (int16_t stop = static_cast<int16_t>(TabStopAfter(column) - 1); column < stop; ++column, ++wanted)
          if (out < DISPLAY_LIMIT) {
            if (buffer != nullptr) buffer[out] = ' ';
            ++out;
          }
        b = ' ';
      } else if (b == ':' && text_state) {
        text_state = false;
        target_state = true;
        target_length = 0;
        output = false;
      } else if (b == '>' && (text_state || target_state)) {
        text[text_length - 1] = '\0';  // drops the ">" or ":" collected last
        if (target_state) target[target_length] = '\0';
        const char *target_text = target_state ? target : text;
        text_state = target_state = false;
        // A hotspot that begins past the cut would be current and followed
        // without ever being seen: the line shows none of it, so it is none.
        if (start_byte < DISPLAY_LIMIT) {
          if (targets != nullptr) {
            size_t length = std::strlen(target_text) + 1;
            std::memcpy(targets->bytes + targets->used, target_text, length);
            targets->used += length;
            ++targets->count;
          } else if (hotspots != nullptr) {
            Hotspot *hotspot = NewHotspotIn(arena, line_index, start_column, text, target_text);
            if (hotspot == nullptr) return READ_NO_MEMORY;
            BuilderAppend(hotspots, LinkOf(hotspot));
          }
        } else {
          ++notes->lost_hotspots;
        }
      } else if (escape) {
        b = static_cast<unsigned char>(source[++i]);
      }
    }
    if (output) {
      if (target_state) {
        target[target_length++] = static_cast<char>(b);
      } else {
        if (out < DISPLAY_LIMIT) {
          if (buffer != nullptr) buffer[out] = static_cast<char>(b);
          ++out;
        }
        ++wanted;
        if (i < columns_to) column = static_cast<int16_t>(column + TextColumns(reinterpret_cast<const char *>(&b), 1));
      }
    }
    if (lead_state) lead_state = false;
    else lead_state = IsMarkupLead(b);
  }
  if (buffer != nullptr) buffer[out] = '\0';
  if (text_state || target_state) notes->unclosed_column = static_cast<int16_t>(start_column - 1);
  notes->display_cut = wanted > out;
  return READ_OK;
}

// The parse of a line held in the caller's buffer: the source is copied out
// first, since the display text is written over it.
static ReadResult ParseInBuffer(ChainBuilder *hotspots, LineIndex line_index, char *buffer, char *source, char *text,
                             char *target, ParseNotes *notes, ParseTargets *targets, Arena *arena) {
  *notes = ParseNotes{false, false, 0, -1};
  size_t source_length = strnlen(buffer, PARSE_LIMIT);
  notes->source_cut = source_length == PARSE_LIMIT && buffer[PARSE_LIMIT] != '\0';
  std::memcpy(source, buffer, source_length);
  source[source_length] = '\0';
  return ParseWith(hotspots, line_index, buffer, source, source_length, text, target, notes, targets, arena);
}

ReadResult ParseLineInArena(ChainBuilder *hotspots, Arena *arena, LineIndex line_index, char *buffer, ParseWork *work) {
  ParseNotes notes;
  return ParseInBuffer(hotspots, line_index, buffer, work->source, work->text, work->target, &notes, nullptr, arena);
}

// The bytes of a line where it stands that the parse reads: up to its first
// zero byte, and no further than PARSE_LIMIT bytes.
static size_t SpanSourceLength(const char *line, size_t length) {
  size_t limit = length < PARSE_LIMIT ? length : PARSE_LIMIT;
  const char *zero = static_cast<const char *>(std::memchr(line, '\0', limit));
  return zero != nullptr ? static_cast<size_t>(zero - line) : limit;
}

// The display text from the line's acting mark-up bytes alone (ActingMarkup
// in text/block_scan.h, bit p of `acting` for byte p), as ParseWith makes
// it: the bytes between two acting bytes go over in one copy, and the
// acting bytes do what ParseWith does with them in the state it is in (a
// ":" or ">" outside a hotspot stays in its run, as there). Columns are
// counted as ParseWith counts them, over the same runs and single bytes,
// only before `columns_to`. False, with nothing usable made, where a tab
// may widen the text past the line buffer: the parse itself decides what
// is cut there.
static const size_t COPY_STEP = 16;  // bytes a run's copy moves at a step

static bool DisplayFromActing(const char *source, size_t source_length, const uint64_t *acting, char *buffer,
                              size_t columns_to) {
  size_t out = 0, run_from = 0;
  size_t column = 0;
  bool text_state = false, target_state = false;
  auto emit_run = [&](size_t to) {
    if (target_state || to <= run_from) return;
    size_t bytes = to - run_from;
    if (out + bytes + COPY_STEP <= LINE_BUFFER_SIZE) {
      // Most runs are a few characters: steps of a fixed size, past the
      // run's end into bytes the caller's buffer and the padded copy hold,
      // cost less than a call.
      for (size_t done = 0; done < bytes; done += COPY_STEP)
        std::memcpy(buffer + out + done, source + run_from + done, COPY_STEP);
    } else {
      std::memcpy(buffer + out, source + run_from, bytes);
    }
    out += bytes;
    if (run_from < columns_to) column += TextColumns(source + run_from, to - run_from);
  };
  auto emit_byte = [&](size_t at, char b) {
    if (target_state) return;
    buffer[out++] = b;
    if (at < columns_to) column += TextColumns(&b, 1);
  };
  for (size_t word = 0; word * 64 < source_length; ++word) {
    uint64_t bits = acting[word];
    if ((word + 1) * 64 > source_length) bits &= (1ULL << (source_length % 64)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      size_t at = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
      if (at < run_from) continue;  // the byte an escape took
      char c = source[at];
      bool inside = text_state || target_state;
      if ((c == MARKUP_SPLIT && !text_state) || (c == MARKUP_CLOSE && !inside)) continue;
      emit_run(at);
      run_from = at + 1;
      if (c == MARKUP_OPEN) {
        emit_byte(at, c);
        text_state = true;
      } else if (c == '\t') {
        if (out + 8 + (source_length - at - 1) > DISPLAY_LIMIT) return false;
        // Blanks up to the column before the stop, in a target part too.
        for (size_t stop = static_cast<size_t>(TabStopAfter(static_cast<int16_t>(column))) - 1; column < stop; ++column)
          buffer[out++] = ' ';
        emit_byte(at, ' ');
      } else if (c == MARKUP_SPLIT) {
        text_state = false;
        target_state = true;
      } else if (c == MARKUP_CLOSE) {
        text_state = target_state = false;
        emit_byte(at, c);
      } else if (at + 1 < source_length) {  // an escape: the byte after it as it is
        emit_byte(at + 1, source[at + 1]);
        run_from = at + 2;
      } else {
        emit_byte(at, c);
      }
    }
  }
  emit_run(source_length);
  buffer[out] = '\0';
  return true;
}

void ParseSpanDisplay(const char *line, size_t length, size_t readable, char *buffer, ParseWork *work) {
  size_t source_length = SpanSourceLength(line, length);
  const void *last_tab = memrchr(line, '\t', source_length);
  size_t columns_to = last_tab != nullptr ? static_cast<size_t>(static_cast<const char *>(last_tab) - line) + 1 : 0;
  // The masks and the runs' copy steps read whole words and steps: from the
  // line where it stands when the bytes after it may be read, else from a
  // copy padded with zeros.
  char padding[PARSE_LIMIT + 1 + 64];
  size_t words = (source_length + 63) / 64;
  size_t padded = words * 64 > source_length + COPY_STEP ? words * 64 : source_length + COPY_STEP;
  const char *copy = line;
  if (readable < padded) {
    std::memcpy(padding, line, source_length);
    std::memset(padding + source_length, 0, padded - source_length);
    copy = padding;
  }
  constexpr size_t MOST_WORDS = (PARSE_LIMIT + 64) / 64;
  uint64_t acting[MOST_WORDS];
  BlockMasks masks[MOST_WORDS];
  static const LineStops no_roles = LineStopsOf("");
  ScanBlocks(copy, words, &no_roles, masks);
  bool trail_carry = false, escape_carry = false;
  const bool sjis = DocumentEncoding() == ENC_SJIS;
  for (size_t word = 0; word < words; ++word) {
    // Outside Shift-JIS no byte leads for the mark-up.
    uint64_t trails = sjis ? TrailPositions(masks[word].lead_set, trail_carry, &trail_carry) : 0;
    acting[word] = ActingMarkup(masks[word], trails, &escape_carry);
  }
  if (DisplayFromActing(copy, source_length, acting, buffer, columns_to)) return;
  ParseNotes notes{false, false, 0, -1};
  ParseWith(nullptr, 0, buffer, line, source_length, work->text, work->target, &notes, nullptr, nullptr, columns_to);
}

bool LineIsPlain(const char *line, size_t length) {
  return length <= PARSE_LIMIT && MarkupRunEnd(line, 0, length, false) == length;
}

void ParseSpanTargets(const char *line, size_t length, ParseWork *work, ParseNotes *notes, ParseTargets *targets) {
  targets->used = 0;
  targets->count = 0;
  // The parse sees the line as the buffer would hold it.
  size_t source_length = SpanSourceLength(line, length);
  *notes = ParseNotes{false, false, 0, -1};
  notes->source_cut = source_length == PARSE_LIMIT && length > PARSE_LIMIT && line[PARSE_LIMIT] != '\0';
  ParseWith(nullptr, 0, nullptr, line, source_length, work->text, work->target, notes, targets, nullptr);
}

bool LineNeedsParse(const char *line, size_t length) {
  return length > PARSE_LIMIT || HoldsParseByte(line, length);
}

size_t HotspotDisplayLength(const Hotspot *hotspot) {
  int16_t column = hotspot->column;
  if (DocumentEncoding() != ENC_SJIS) {
    // Columns and bytes part: a tab widens to a stop counted in columns.
    const char *text = hotspot->text;
    size_t length = std::strlen(text), bytes = 0;
    for (size_t at = 0; at < length;) {
      if (text[at] == '\t') {
        int16_t stop = TabStopAfter(column);
        bytes += static_cast<size_t>(stop - column);
        column = stop;
        ++at;
        continue;
      }
      CharacterCells cells = CharacterCellsAt(DocumentEncoding(), text, length, at, AmbiguousColumns());
      column = static_cast<int16_t>(column + cells.columns);
      bytes += cells.bytes;
      at += cells.bytes;
    }
    return bytes;
  }
  // A tab is never the second byte of a double-byte character, so the bytes
  // need no walk by characters.
  for (const char *at = hotspot->text; *at != '\0'; ++at)
    column = *at == '\t' ? TabStopAfter(column) : static_cast<int16_t>(column + 1);
  return static_cast<size_t>(column - hotspot->column);
}

// Appends one target: the bytes from `from` up to `to` as the collector of
// the parse gathers them, without the backslashes that escape and, in a
// target part, with a blank for each tab that widens the display.
static void AddMarkedTarget(const char *base, const uint64_t *acting, size_t from, size_t to, bool plain,
                            bool tab_as_blank, ParseTargets *targets) {
  char *out = targets->bytes + targets->used;
  size_t length = 0;
  if (plain) {
    std::memcpy(out, base + from, to - from);
    length = to - from;
  } else {
    for (size_t at = from; at < to; ++at) {
      char c = base[at];
      bool acts = (acting[at / 64] >> (at % 64)) & 1;
      if (acts && c == '\\') continue;
      out[length++] = acts && c == '\t' && tab_as_blank ? ' ' : c;
    }
  }
  out[length] = '\0';
  targets->used += length + 1;
  ++targets->count;
}

bool ParseMarkedTargets(const char *base, const uint64_t *acting, size_t from, size_t to, ParseTargets *targets) {
  targets->used = 0;
  targets->count = 0;
  if (to - from > PARSE_LIMIT) return false;
  bool text_state = false, target_state = false;
  size_t text_from = 0, target_from = 0;
  bool text_plain = true, target_plain = true;  // no escape (or, for a target, tab) in the part so far
  size_t tabs = 0;
  for (size_t word = from / 64; word * 64 < to; ++word) {
    uint64_t bits = acting[word];
    if (word == from / 64) bits &= ~0ULL << (from % 64);
    if ((word + 1) * 64 > to) bits &= (1ULL << (to % 64)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      size_t at = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
      switch (base[at]) {
        case '<':
          text_state = true;
          text_from = at + 1;
          text_plain = true;
          break;
        case ':':
          if (!text_state) break;
          text_state = false;
          target_state = true;
          target_from = at + 1;
          target_plain = true;
          break;
        case '>':
          if (target_state) AddMarkedTarget(base, acting, target_from, at, target_plain, true, targets);
          else if (text_state) AddMarkedTarget(base, acting, text_from, at, text_plain, false, targets);
          text_state = target_state = false;
          break;
        case '\t':
          ++tabs;
          target_plain = false;
          break;
        default:  // a backslash
          text_plain = target_plain = false;
          break;
      }
    }
  }
  // An open hotspot has a note to give, and a line whose tabs may widen it
  // past the line buffer may lose hotspots.
  return !text_state && !target_state && (to - from) + 7 * tabs <= DISPLAY_LIMIT;
}
