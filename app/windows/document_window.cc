/*
 * Builds MDI document windows and the free functions that act on all of them through the client's
 * window list. A window owns a scroll area holding its form surface. It also keeps a ChildInfo
 * that the surface and its controls write to. A file-scope counter tracks the live windows so that
 * the last destructor calls isampurge. Closing goes through QueryCloseWindow, which prompts only
 * when the ChildInfo says the form changed. Printer definition windows take their surface size
 * from PrinterPageRect, which builds a screen-resolution printer from the remembered page layout.
 */
#include "document_window.h"

#include <QCloseEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>

#include "app/drawing/page_settings.h"
#include "app/model/definitions/file_names.h"
#include "app/model/strings/string_table.h"
#include "engine/isam/isam.h"
#include "platform/display_text.h"
#include "app_state.h"
#include "form_surface.h"
#include "mdi_client.h"
#include "message_boxes.h"
#include "program_settings.h"

namespace {

constexpr int kLineStep = 10;
constexpr int kPageStep = 100;
// Window titles are cut to this many characters before they go into the close prompt.
constexpr int kMaxCaptionForPrompt = 63;

// Each constructor increments this and each destructor decrements it; the destructor that brings
// it to zero calls isampurge.
int liveWindows = 0;

// A scroll bar that keeps the program's steps, which a scroll area would set to its own.
class SteppedScrollBar : public QScrollBar {
public:
    SteppedScrollBar(Qt::Orientation orientation, QWidget* parent)
        : QScrollBar(orientation, parent) {
        keepSteps();
    }

protected:
    void sliderChange(SliderChange change) override {
        // A step change is reported here whoever made it, so the program's values are put back.
        // keepSteps sets only a value that differs, so its own calls do not loop.
        if (change == SliderStepsChange) keepSteps();
        QScrollBar::sliderChange(change);
    }

private:
    void keepSteps() {
        if (singleStep() != kLineStep) setSingleStep(kLineStep);
        if (pageStep() != kPageStep) setPageStep(kPageStep);
    }
};

}  // namespace

DocumentWindow::DocumentWindow(const QString& caption, bool scrollBars)
    : scroller_(new QScrollArea(this)), surface_(new FormSurface(this)) {
    ++liveWindows;
    // The window is deleted once it closes, so the destructor runs on every accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setWindowIcon(QIcon(":/icons/document-32.png"));
    scroller_->setFrameShape(QFrame::NoFrame);
    const Qt::ScrollBarPolicy bars = scrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    scroller_->setHorizontalScrollBarPolicy(bars);
    scroller_->setVerticalScrollBarPolicy(bars);
    // The new bars replace the area's own and keep the fixed line and page steps.
    scroller_->setHorizontalScrollBar(new SteppedScrollBar(Qt::Horizontal, scroller_));
    scroller_->setVerticalScrollBar(new SteppedScrollBar(Qt::Vertical, scroller_));
    // Without scroll bars the surface stretches with the window. With them it keeps the size that
    // setPageScrollRanges gives it.
    scroller_->setWidgetResizable(!scrollBars);
    scroller_->setWidget(surface_);
    setWidget(scroller_);
    // documentActivated reads the surface from here and uses it as a database window's dialog
    // target.
    info_.formSurface = surface_;
    info_.recordMode = 1;
    info_.nextControlId = kFirstNewControlId;
}

DocumentWindow::~DocumentWindow() {
    // The form goes while the ChildInfo that its controls report to is still here.
    delete scroller_;
    // Only a database window with a file name remembers its geometry, and only in the normal
    // state, so a minimized or maximized geometry is never saved.
    if (info_.kind == DatabaseWindow && info_.fileName && !isMinimized() && !isMaximized()) {
        RememberWindowPlace(*info_.fileName, geometry());
    }
    if (info_.database != nullptr) isamclose(info_.database);
    // Only the last live window triggers the purge: with three windows, the third destructor takes
    // the count from 1 to 0.
    if (--liveWindows == 0) isampurge();
}

int DocumentWindow::openWindows() { return liveWindows; }

// Qt's right() is left + width - 1, so right and bottom are built as left + width and top +
// height. A window at (10, 20) sized 300 by 200 gives (10, 20, 310, 220), each value cast to 16
// bits.
Rect16 DocumentWindow::windowRect() const {
    const QRect r = geometry();
    return Rect16{static_cast<int16_t>(r.left()), static_cast<int16_t>(r.top()),
                  static_cast<int16_t>(r.left() + r.width()),
                  static_cast<int16_t>(r.top() + r.height())};
}

// Nothing changes when no page is known. The page rectangle starts at (0, 0), so the surface's
// size is the printable area's size.
bool DocumentWindow::setPageScrollRanges(bool moveSurface) {
    QRect page;
    if (!PrinterPageRect(&page)) return false;
    if (moveSurface) {
        surface_->setGeometry(0, 0, page.x() + page.width(), page.y() + page.height());
    }
    return true;
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    // A refused close ignores the event, so the window stays and is not deleted.
    if (!QueryCloseWindow(this)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

DocumentWindow* CreateDocumentWindow(const QString& caption, const std::optional<Rect16>& rect,
                                     bool scrollBars) {
    MdiClient* client = appState.mdiClient;
    // Without an MDI client no window is made.
    if (client == nullptr) return nullptr;
    auto* window = new DocumentWindow(caption, scrollBars);
    client->addSubWindow(window);
    // A rectangle of a damaged file that would hide the window is left to the client.
    const QRect wanted = rect ? QRect(QPoint(rect->left, rect->top),
                                      QPoint(rect->right - 1, rect->bottom - 1))
                              : QRect();
    // Exclusive right and bottom edges become QRect's inclusive ones by subtracting one, so (10,
    // 20, 310, 220) gives 300 by 200. The rectangle is used only when valid and overlapping the
    // viewport.
    if (wanted.isValid() && wanted.intersects(client->viewport()->rect())) {
        window->setGeometry(wanted);
    } else {
        const QSize area = client->viewport()->size();
        // Otherwise three quarters of the viewport, at least 200 by 150: 1000 by 600 gives 750 by
        // 450, and 240 by 160 gives 200 by 150.
        window->resize(std::max(area.width() * 3 / 4, 200), std::max(area.height() * 3 / 4, 150));
    }
    window->show();
    return window;
}

bool QueryCloseWindow(DocumentWindow* window) {
    // An unchanged window closes without a prompt.
    if (!window->info().changed) return true;
    const std::string caption = TextBytes(window->windowTitle().left(kMaxCaptionForPrompt));
    const int text =
        window->info().kind == DatabaseWindow ? msg::RecordChanged : msg::DefinitionChanged;
    const BoxStyle question{BoxButtons::YesNo, BoxIcon::Question, 1};
    return ShowMessageFormatted(text, msg::ProductName, question, {caption}) == BoxAnswer::Yes;
}

bool QueryCloseAll() {
    if (!appState.mdiClient) return true;
    // documentWindows lists the topmost first, so after a refusal the windows below it are not
    // asked.
    for (DocumentWindow* window : appState.mdiClient->documentWindows()) {
        if (!QueryCloseWindow(window)) return false;
    }
    return true;
}

void DestroyAllDocuments() {
    MdiClient* client = appState.mdiClient;
    if (client == nullptr) return;
    client->hide();
    // Deleting bypasses closeEvent, so nothing is asked. Each destructor still saves the place,
    // closes the database and lowers the count.
    for (DocumentWindow* window : client->documentWindows()) delete window;
    client->show();
}

bool IsFileOpen(const std::string& path) {
    if (!appState.mdiClient) return false;
    for (DocumentWindow* window : appState.mdiClient->documentWindows()) {
        const std::optional<std::string>& name = window->info().fileName;
        // Windows without a file name are skipped; SameFileName decides equality.
        if (name && SameFileName(*name, path)) return true;
    }
    return false;
}

std::optional<std::string> SiblingFileName(const DocumentWindow* window,
                                           const std::string& extension) {
    const std::optional<std::string>& name = window->info().fileName;
    if (!name) return std::nullopt;
    return ReplaceExtension(*name, extension);
}

// The default printer's page, or, on a machine without printers, the page of a PDF file, with
// the paper, orientation and margins chosen last; in screen resolution, so that a form is laid
// out on it as on the screen.
bool PrinterPageRect(QRect* page) {
    QPrinter printer(QPrinter::ScreenResolution);
    if (QPrinterInfo::defaultPrinter().isNull()) printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(RememberedPageLayout());
    // The printable area, from its own top-left corner: where printing puts layout unit (0, 0).
    *page = QRect(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
    // An empty printable area counts as no page.
    return !page->isEmpty();
}
