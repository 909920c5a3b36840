/*
 * A separate top-level text browser showing the help page from the program's resources. The frame
 * builds it once and reuses it. Each showIndex call scrolls it to the index anchor and brings it
 * to the front.
 */
#include "help_window.h"

#include <QKeyEvent>

#include "app/model/strings/string_table.h"

namespace {

constexpr char kHelpPage[] = "qrc:/help/quorvane.html";
constexpr char kIndexAnchor[] = "index";

}  // namespace

HelpWindow::HelpWindow(QWidget* frame) : QTextBrowser(frame) {
    // The window flag makes it a top-level window despite its parent, so the frame's key filter
    // leaves its keys alone.
    setWindowFlags(Qt::Window);
    setObjectName("help");
    setWindowTitle(QString::fromStdString(StringText(msg::HelpCaption)));
    setOpenExternalLinks(true);
    resize(640, 560);
    setSource(QUrl(QString::fromLatin1(kHelpPage)));
}

void HelpWindow::showIndex() {
    scrollToAnchor(QString::fromLatin1(kIndexAnchor));
    show();
    raise();
    activateWindow();
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    const QKeySequence pressed(event->keyCombination());
    if (pressed == QKeySequence(Qt::Key_Escape) || pressed == QKeySequence(Qt::CTRL | Qt::Key_W)) {
        close();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}
