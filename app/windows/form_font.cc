/*
 * Keeps a document window's form font block in its ChildInfo, either normalised by FormFontBlock
 * or stamped with the block size, and builds the QFont from it.
 */
#include "form_font.h"

#include "app/drawing/font_mapping.h"
#include "document_window.h"

void SetFontBlock(DocumentWindow* window, const FontBlock& block) {
    const FontBlock desktop = DesktopDefaultFontBlock();
    window->info().fontBlock = FormFontBlock(block, desktop.lfHeight, desktop.lfWidth);
}

QFont CreateFormFont(DocumentWindow* window, const FontBlock& requested) {
    FontBlock block = requested;
    block.size = kFontBlockSize;
    window->info().fontBlock = block;
    return FontFromBlock(block);
}
