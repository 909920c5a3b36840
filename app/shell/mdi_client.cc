/*
 * The MDI area that holds the document windows and paints, over its viewport, a product banner in
 * the middle and a status line along the bottom. Activation changes update appState's active
 * document and dialog target, which the frame's commands and dialogs read.
 */
#include "mdi_client.h"

#include <QPainter>
#include <QResizeEvent>

#include "app_state.h"
#include "display_text.h"
#include "document_window.h"
#include "font_mapping.h"
#include "form_surface.h"
#include "string_table.h"

namespace {

constexpr char kBannerFace[] = "Tms Rmn";
constexpr char kSubtitle[] = "A form-based flat-file database";

FontBlock BannerFont(int height, int16_t weight, uint8_t pitchAndFamily) {
    FontBlock block;
    block.size = kFontBlockSize;
    block.lfHeight = static_cast<int16_t>(height);
    block.lfWeight = weight;
    block.lfQuality = 2;
    block.lfPitchAndFamily = pitchAndFamily;
    block.lfFaceName = kBannerFace;
    return block;
}

}  // namespace

MdiClient::MdiClient(QWidget* frame) : QMdiArea(frame) {
    setObjectName("mdiclient");
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QMdiArea::subWindowActivated, this, &MdiClient::documentActivated);
}

// A window that loses the activation because the program does keeps being the current one;
// only another window, or none left, changes what the commands act on.
void MdiClient::documentActivated(QMdiSubWindow* window) {
    auto* document = qobject_cast<DocumentWindow*>(window);
    if (document == nullptr) document = activeDocumentWindow();
    // The dialog target is cleared first, so it points at a form surface only while a database
    // window is current.
    appState.activeDocument = document;
    appState.dialogTarget = nullptr;
    if (document != nullptr && document->info().kind == DatabaseWindow) {
        appState.dialogTarget = document->info().formSurface.data();
    }
}

QList<DocumentWindow*> MdiClient::documentWindows() const {
    QList<DocumentWindow*> windows;
    // Stacking order is reversed, so the topmost window comes first.
    const QList<QMdiSubWindow*> stacked = subWindowList(QMdiArea::StackingOrder);
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
        if (auto* document = qobject_cast<DocumentWindow*>(*it)) windows.append(document);
    }
    return windows;
}

DocumentWindow* MdiClient::activeDocumentWindow() const {
    return qobject_cast<DocumentWindow*>(currentSubWindow());
}

int MdiClient::statusLineHeight() const {
    const QFontMetrics metrics(font());
    return metrics.height() + metrics.leading();
}

QRect MdiClient::statusLineRect() const {
    const QRect r = viewport()->rect();
    const int h = statusLineHeight();
    // The status line is the bottom strip, one text line high. With a viewport bottom of 599 and h
    // of 16, its top is 584.
    return QRect(r.left(), r.bottom() - h + 1, r.width(), h);
}

void MdiClient::repaintStatusLine() { viewport()->repaint(statusLineRect()); }

void MdiClient::resizeEvent(QResizeEvent* event) {
    // Repaints the whole viewport so the banner is centred again and the status line moves to the
    // new bottom.
    viewport()->update();
    QMdiArea::resizeEvent(event);
}

void MdiClient::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the banner and status line are drawn over the background.
    QMdiArea::paintEvent(event);
    QPainter painter(viewport());
    paintBanner(painter);
    paintStatusLine(painter);
}

// "Quorvane" large, bold, italic and underlined in the middle, a line below it in a fifth of its
// height.
void MdiClient::paintBanner(QPainter& painter) const {
    const QRect r = viewport()->rect();
    const QFontMetrics tm0(font());
    const QFont fontA = FontFromBlock([&] {
        FontBlock a = BannerFont(3 * tm0.height(), 700, 0x12);
        a.lfItalic = 1;
        a.lfUnderline = 1;
        return a;
    }());
    const QFontMetrics tmA(fontA);
    const QString product = DisplayText(StringText(msg::ProductName));
    // Centres a span eight average characters wide, then shifts it left by one line of the normal
    // font. With right 799, average width 20 and line height 16, x is 399 - 80 - 16 = 303.
    const int x = r.right() / 2 - (8 * tmA.averageCharWidth()) / 2 - (tm0.height() + tm0.leading());
    int y = r.bottom() / 2 - (tmA.height() + tmA.leading()) / 2;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(fontA);
    painter.drawText(x, y + tmA.ascent(), product);

    // The subtitle is drawn at the same x, directly below the name, at a fifth of the banner's
    // height and normal weight.
    const QFont fontB = FontFromBlock(BannerFont(tmA.height() / 5, 400, 0x10));
    y += tmA.height() + tmA.leading();
    painter.setFont(fontB);
    painter.drawText(x, y + QFontMetrics(fontB).ascent(), QString::fromLatin1(kSubtitle));
}

void MdiClient::paintStatusLine(QPainter& painter) const {
    const QRect r = viewport()->rect();
    const int h = statusLineHeight();
    // The rule lies one pixel above the rectangle that repaintStatusLine redraws.
    const int lineY = r.bottom() - h;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(r.left(), lineY, r.right(), lineY);
    // A string-table id takes precedence; with id 0, the free-form message is shown.
    const QString text = appState.statusTextId != 0
                             ? DisplayText(StringText(appState.statusTextId))
                             : DisplayText(appState.statusMessage);
    const QFontMetrics metrics(font());
    painter.drawText(r.left() + 2 * metrics.averageCharWidth(), lineY + 1 + metrics.ascent(), text);
}
