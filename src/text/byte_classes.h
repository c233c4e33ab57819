// The Shift-JIS byte classes: which bytes lead a double-byte character and
// which may follow one. Kept apart from the character rules of text/sjis.h,
// which build on them, so that the block scanner (text/block_scan.h) can
// state its plain form by them while sjis.cpp uses the scanner.
#pragma once

inline bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// Half-width katakana: one byte, one character.
inline bool IsKanaByte(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

// The lead bytes numbered 0 to LEAD_BYTE_COUNT - 1 in order, and the trail
// bytes as offsets from FIRST_TRAIL_BYTE, for tables indexed by character.
constexpr int LEAD_BYTE_COUNT = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr int FIRST_TRAIL_BYTE = 0x40;
constexpr int TRAIL_BYTE_SPAN = 0xFC - FIRST_TRAIL_BYTE + 1;
inline int LeadOrdinal(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1); }
