// The form font: a 52-byte FontBlock (font_block.h) shown as a QFont.
//
// Face, pixel height (lfHeight; negative: the character height, positive: the cell height, both
// taken as the pixel size; 0: the desktop's size), weight (the block's 100..900 scale is Qt's),
// italic, underline and strike-out. A face that is not installed ("Roman", "Tms Rmn") falls back
// to the generic family of the block's pitch and family byte (0x10 serif, 0x20 sans serif,
// 0x30 or fixed pitch monospace, 0x40 cursive, 0x50 decorative; otherwise sans serif).
#pragma once

#include <QFont>

#include "app/model/definitions/font_block.h"

QFont FontFromBlock(const FontBlock& block);

// The block of a font chosen in the font dialog: lfHeight is minus its pixel size, as the font
// dialog's character height.
FontBlock BlockFromFont(const QFont& font);

// The default form font block measured on the desktop's font (the application font).
FontBlock DesktopDefaultFontBlock();
