/*
 * Draws a bitmap field and turns its mouse, focus, menu and drag events into calls on the
 * FormControl that owns it. The view keeps nothing but the field pointer. Picture, stretch flag,
 * name and picture source are read from the field on each paint or menu build. Each menu is built
 * anew and deleted when closed.
 */
#include "bitmap_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "display_text.h"
#include "form_control.h"

namespace {

// The frame is one pixel wide, three more while the field has the focus.
constexpr int kFocusFrameWidth = 4;

// The first local file among the dragged URLs; empty when there is none.
QString DraggedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        // Web URLs are passed over, so a drag holding a web URL and then a local file yields the
        // local path.
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

}  // namespace

BitmapView::BitmapView(FormControl* field) : QWidget(field), field_(field) {
    setAcceptDrops(true);
}

void BitmapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    const QString name = DisplayText(field_->text());
    if (!name.isEmpty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, name);
    }
    const QImage& picture = field_->picture();
    if (!picture.isNull()) {
        if (field_->stretch()) {
            painter.drawImage(area, picture);
        } else {
            // The source rectangle cuts the picture to the view's size. A 400 x 200 picture in a
            // 120 x 60 view shows its top left 120 x 60 pixels, and a smaller one leaves the rest
            // in the base colour.
            painter.drawImage(QPoint(0, 0), picture, QRect(QPoint(0, 0), area.size()));
        }
    }
    const int frames = hasFocus() ? kFocusFrameWidth : 1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    // Ring i is the border of the area inset by i pixels. With the focus on a 120 x 60 view,
    // columns 0 to 3 are black and column 4 is not.
    for (int i = 0; i < frames; ++i) {
        const QRect r = area.adjusted(i, i, -i, -i);
        if (r.isEmpty()) break;
        painter.fillRect(r.x(), r.y(), r.width(), 1, Qt::black);
        painter.fillRect(r.x(), r.bottom(), r.width(), 1, Qt::black);
        painter.fillRect(r.x(), r.y(), 1, r.height(), Qt::black);
        painter.fillRect(r.right(), r.y(), 1, r.height(), Qt::black);
    }
}

void BitmapView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repainting switches the frame between one and four pixels.
    update();
}

void BitmapView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void BitmapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !hasFocus() && focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    QWidget::mouseReleaseEvent(event);
}

void BitmapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    makeMenu(false)->popup(event->globalPosition().toPoint());
}

void BitmapView::contextMenuEvent(QContextMenuEvent* event) {
    makeMenu(true)->popup(event->globalPos());
}

QMenu* BitmapView::makeMenu(bool full) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool source = field_->pictureSource() != nullptr;
    const bool picture = field_->hasPicture();
    // Paste From File sits among the edit commands in the full menu and last in the short one, so
    // both paths add it through this lambda.
    const auto addPasteFromFile = [&] {
        menu->addAction("Paste From File...", field_, &FormControl::pasteFromFile)
            ->setEnabled(source);
    };
    if (full) {
        menu->addAction("Cu&t", field_, &FormControl::cut)->setEnabled(source && picture);
        menu->addAction("&Copy", field_, &FormControl::copy)->setEnabled(picture);
        menu->addAction("&Paste", field_, &FormControl::paste)
            ->setEnabled(source && field_->canPastePicture());
        addPasteFromFile();
        menu->addAction("C&lear", field_, &FormControl::clear)->setEnabled(source && picture);
        menu->addSeparator();
    }
    QAction* stretch = menu->addAction("Stretch to Fit", [this] { field_->setStretch(true); });
    QAction* natural = menu->addAction("Do Not Stretch", [this] { field_->setStretch(false); });
    stretch->setCheckable(true);
    natural->setCheckable(true);
    stretch->setChecked(field_->stretch());
    natural->setChecked(!field_->stretch());
    if (!full) addPasteFromFile();
    return menu;
}

void BitmapView::dragEnterEvent(QDragEnterEvent* event) {
    // A drag left unaccepted is refused, so a field without a source, or a drag without a local
    // file, gets no drop.
    if (field_->pictureSource() != nullptr && !DraggedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void BitmapView::dropEvent(QDropEvent* event) {
    const QString path = DraggedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    field_->pasteFile(path);
}
