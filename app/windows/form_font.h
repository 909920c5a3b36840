// The form font of a document window: its 52-byte font block and the font made from it.
#pragma once

#include <QFont>

#include "app/model/definitions/font_block.h"

class DocumentWindow;

// The window's block becomes `block` when its size word says it holds a font, else the default
// form font block.
void SetFontBlock(DocumentWindow* window, const FontBlock& block);

// The font of `requested`, which the window's block then keeps (size word 52). A face that is not
// installed falls back to a family like it (font_mapping.h).
QFont CreateFormFont(DocumentWindow* window, const FontBlock& requested);
