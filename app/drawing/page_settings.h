// The page that printing lays records out on: paper, orientation and margins, chosen with Printer
// Setup and remembered across runs; and the resolution pages are drawn in.
//
// Pages are drawn in screen resolution, so that a form lays out on paper as on the screen (a page
// is about 800 by 1100 units).
#pragma once

#include <QPageLayout>

// The page chosen last, or the default page (the locale's paper, portrait, 10 mm margins) when
// none was chosen or the remembered one is unusable.
QPageLayout RememberedPageLayout();
void RememberPageLayout(const QPageLayout& layout);

// Dots per inch of printed pages: the screen's, 96 without a screen.
int PrintResolution();
