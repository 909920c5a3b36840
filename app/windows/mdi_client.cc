/*
 * Extends QMdiArea with a status strip kept below the viewport by a bottom margin one line of the
 * client's font high. The strip is repositioned after every resize, move or font change. The
 * client paints the banner on its viewport after the base paint, and paints the strip's contents
 * for it. Activation changes update the app state's active document and dialog target, then
 * repaint the strip. Tile stores each normal window's size in a dynamic property, which Cascade
 * restores and clears.
 */
#include "mdi_client.h"

#include <QMdiSubWindow>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include "app/drawing/font_mapping.h"
#include "app/model/strings/string_table.h"
#include "platform/display_text.h"
#include "app_state.h"
#include "document_window.h"
#include "form_surface.h"

namespace {

constexpr char kBannerFace[] = "Tms Rmn";
// The size a document window had before Tile gave it another.
constexpr char kUntiledSize[] = "untiledSize";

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

// The strip below the document windows' area; the client paints it.
class StatusLine : public QWidget {
public:
    explicit StatusLine(MdiClient* client) : QWidget(client), client_(client) {
        setObjectName("statusline");
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        client_->paintStatusLine(painter, rect());
    }

private:
    MdiClient* client_;
};

// The strip's height is reserved as a bottom viewport margin, so the viewport, and every
// sub-window in it, ends above the strip.
MdiClient::MdiClient(QWidget* frame) : QMdiArea(frame), statusLine_(new StatusLine(this)) {
    setObjectName("mdiclient");
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    statusLine_->setBackgroundRole(viewport()->backgroundRole());
    setViewportMargins(0, 0, 0, statusLineHeight());
    connect(this, &QMdiArea::subWindowActivated, this, &MdiClient::documentActivated);
}

// A window that loses the activation because the program does keeps being the current one;
// only another window, or none left, changes what the commands act on.
void MdiClient::documentActivated(QMdiSubWindow* window) {
    auto* document = qobject_cast<DocumentWindow*>(window);
    if (document == nullptr) document = activeDocumentWindow();
    appState.activeDocument = document;
    // The dialog target is cleared first and set again only for a database window, to its form
    // surface; other windows leave it null.
    appState.dialogTarget = nullptr;
    if (document != nullptr && document->info().kind == DatabaseWindow) {
        appState.dialogTarget = document->info().formSurface.data();
    }
    statusLine_->update();
}

QList<DocumentWindow*> MdiClient::documentWindows() const {
    QList<DocumentWindow*> windows;
    // StackingOrder lists the bottom window first. Reversing it gives the topmost first, and
    // sub-windows of other types are dropped.
    const QList<QMdiSubWindow*> stacked = subWindowList(QMdiArea::StackingOrder);
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
        if (auto* document = qobject_cast<DocumentWindow*>(*it)) windows.append(document);
    }
    return windows;
}

DocumentWindow* MdiClient::activeDocumentWindow() const {
    return qobject_cast<DocumentWindow*>(currentSubWindow());
}

// The text's height and the line above it.
int MdiClient::statusLineHeight() const {
    const QFontMetrics metrics(font());
    // A font height of 16 with leading 1 gives 18, the extra pixel holding the rule at the strip's
    // top.
    return metrics.height() + metrics.leading() + 1;
}

QRect MdiClient::statusLineRect() const { return statusLine_->geometry(); }

void MdiClient::repaintStatusLine() { statusLine_->repaint(); }

void MdiClient::placeStatusLine() {
    const QRect area = viewport()->geometry();
    // The strip starts one pixel below the viewport's last row, inside the margin reserved by
    // setViewportMargins.
    statusLine_->setGeometry(area.left(), area.bottom() + 1, area.width(), statusLineHeight());
}

void MdiClient::resizeEvent(QResizeEvent* event) {
    viewport()->update();
    QMdiArea::resizeEvent(event);
    // The base handling lays the viewport out first, so the strip is placed against the new
    // geometry.
    placeStatusLine();
}

// The area of the document windows shrinks and grows with its scroll bars; the strip follows.
bool MdiClient::viewportEvent(QEvent* event) {
    const bool handled = QMdiArea::viewportEvent(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) placeStatusLine();
    return handled;
}

void MdiClient::changeEvent(QEvent* event) {
    QMdiArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes the line height, so both the margin and the strip are redone.
        setViewportMargins(0, 0, 0, statusLineHeight());
        placeStatusLine();
    }
}

void MdiClient::tileDocuments() {
    // Only normal windows without a stored size record one, so a second Tile keeps the size from
    // before the first.
    for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized() && !window->isMaximized() &&
            !window->property(kUntiledSize).isValid()) {
            window->setProperty(kUntiledSize, window->size());
        }
    }
    tileSubWindows();
}

// Each window one title bar lower and further right than the one before, at its own size (the
// one it had before it was tiled); a window that would reach past the bottom starts a new run
// from the top.
void MdiClient::cascadeDocuments() {
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int bottom = viewport()->height();
    int at = 0;
    int run = 0;
    for (QMdiSubWindow* window : subWindowList(QMdiArea::CreationOrder)) {
        if (window->isMinimized()) continue;
        // A maximized window is restored first so that it can be moved and resized.
        if (window->isMaximized()) window->showNormal();
        const QVariant untiled = window->property(kUntiledSize);
        if (untiled.isValid()) {
            window->resize(untiled.toSize());
            window->setProperty(kUntiledSize, QVariant());
        }
        QPoint place(at * step + run * step / 2, at * step);
        // The first window of a run never restarts, so a window taller than the viewport is still
        // placed. With step 20 and viewport height 400, a 150-high window at position 13 would end
        // at 410, so it starts run 1 at (10, 0).
        if (at > 0 && place.y() + window->height() > bottom) {
            at = 0;
            ++run;
            place = QPoint(run * step / 2, 0);
        }
        window->move(place);
        window->raise();
        ++at;
    }
    // Raising each window in turn leaves the last on top, so the active window is raised again.
    if (QMdiSubWindow* active = currentSubWindow()) active->raise();
}

void MdiClient::paintEvent(QPaintEvent* event) {
    // The banner is drawn after the base paint, over the viewport's background and under the
    // sub-windows, which paint later.
    QMdiArea::paintEvent(event);
    QPainter painter(viewport());
    paintBanner(painter);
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
    // With a viewport right of 799, average width 20 and a client line of 16, x = 399 - 80 - 16 =
    // 303; y centres one line of the big font.
    const int x = r.right() / 2 - (8 * tmA.averageCharWidth()) / 2 - (tm0.height() + tm0.leading());
    int y = r.bottom() / 2 - (tmA.height() + tmA.leading()) / 2;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(fontA);
    painter.drawText(x, y + tmA.ascent(), product);

    // A fifth of the big font's height at normal weight, drawn on the next line at the same x.
    const QFont fontB = FontFromBlock(BannerFont(tmA.height() / 5, 400, 0x10));
    y += tmA.height() + tmA.leading();
    painter.setFont(fontB);
    painter.drawText(x, y + QFontMetrics(fontB).ascent(),
                     QString::fromStdString(StringText(msg::BannerSubtitle)));
}

void MdiClient::paintStatusLine(QPainter& painter, const QRect& r) const {
    const int lineY = r.top();
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(r.left(), lineY, r.right(), lineY);
    // A string-table number, when set, takes precedence over the free-text message.
    const QString text = appState.statusTextId != 0
                             ? DisplayText(StringText(appState.statusTextId))
                             : DisplayText(appState.statusMessage);
    const QFontMetrics metrics(font());
    // The text is inset two average character widths from either end.
    const int margin = 2 * metrics.averageCharWidth();
    painter.drawText(r.left() + margin, lineY + 1 + metrics.ascent(), text);
    const DocumentWindow* document = activeDocumentWindow();
    // The record position is drawn right-aligned on the same line, only for an active window with
    // a non-empty place.
    if (document != nullptr && !document->info().recordPlace.empty()) {
        const QString place = DisplayText(document->info().recordPlace);
        painter.drawText(r.adjusted(margin, 1, -margin, 0), Qt::AlignRight | Qt::AlignTop, place);
    }
}
