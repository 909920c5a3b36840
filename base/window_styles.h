// The 32-bit window style of a form control, as layout files store it: the low word holds the
// control's own style bits, the high word the general window bits.
#pragma once

#include <cstdint>

// General window bits (high word).
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_HSCROLL = 0x00100000;
inline constexpr uint32_t WS_TABSTOP = 0x00010000;

// Edit fields.
inline constexpr uint32_t ES_CENTER = 0x0001;
inline constexpr uint32_t ES_RIGHT = 0x0002;
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_UPPERCASE = 0x0008;
inline constexpr uint32_t ES_LOWERCASE = 0x0010;
inline constexpr uint32_t ES_PASSWORD = 0x0020;
inline constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
// The designer's "Border" option, kept beside WS_BORDER.
inline constexpr uint32_t ES_BORDEROPTION = 0x0200;

// Buttons: the low four bits are the kind.
inline constexpr uint32_t BS_KINDMASK = 0x000F;
inline constexpr uint32_t BS_CHECKBOX = 0x0002;
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x0003;
inline constexpr uint32_t BS_3STATE = 0x0005;
inline constexpr uint32_t BS_AUTO3STATE = 0x0006;
inline constexpr uint32_t BS_GROUPBOX = 0x0007;
inline constexpr uint32_t BS_LEFTTEXT = 0x0020;

// Statics: the low byte is the kind.
inline constexpr uint32_t SS_LEFT = 0;
inline constexpr uint32_t SS_CENTER = 1;
inline constexpr uint32_t SS_RIGHT = 2;
inline constexpr uint32_t SS_BLACKRECT = 4;
inline constexpr uint32_t SS_GRAYRECT = 5;
inline constexpr uint32_t SS_WHITERECT = 6;
inline constexpr uint32_t SS_BLACKFRAME = 7;
inline constexpr uint32_t SS_GRAYFRAME = 8;
inline constexpr uint32_t SS_WHITEFRAME = 9;
inline constexpr uint32_t SS_NOPREFIX = 0x0080;

inline constexpr uint16_t LowWord(uint32_t style) { return static_cast<uint16_t>(style); }
inline constexpr uint16_t HighWord(uint32_t style) { return static_cast<uint16_t>(style >> 16); }
inline constexpr uint32_t MakeStyle(uint16_t high, uint16_t low) {
    return static_cast<uint32_t>(high) << 16 | low;
}
