// Document windows: every open definition, database or printer definition is shown in one, a
// child of the MDI client holding a form surface and the window's ChildInfo (child_info.h).
//
// Closing a window whose form changed asks first (text 7 for a database window, 75 for the
// others, caption "Quorvane", Yes and No with No the default); only Yes closes it. A window that
// goes closes its database; when the last document window goes the ISAM layer frees what it set
// aside (`isampurge`).
//
// Definition and database windows fit their form surface to their client area. A printer
// definition lays its surface out 1 : 1 over the printer page and scrolls over it with both
// scroll bars: a line is 10 units, a page 100.
#pragma once

#include <QMdiSubWindow>
#include <optional>
#include <string>

#include "app/model/definitions/layout.h"
#include "child_info.h"

class FormSurface;
class QScrollArea;

// The document window's handler, QVMDICHILDWNDPROC.
class DocumentWindow : public QMdiSubWindow {
    Q_OBJECT

public:
    DocumentWindow(const QString& caption, bool scrollBars);
    ~DocumentWindow() override;

    ChildInfo& info() { return info_; }
    const ChildInfo& info() const { return info_; }
    FormSurface* surface() const { return surface_; }
    QScrollArea* scroller() const { return scroller_; }

    // The window's outer rectangle in the MDI client's coordinates.
    Rect16 windowRect() const;

    // A printer definition's surface over the printer page; false when no page is known. With
    // `moveSurface` the surface takes the page's size.
    bool setPageScrollRanges(bool moveSurface);

    static int openWindows();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ChildInfo info_;
    QScrollArea* scroller_;
    FormSurface* surface_;
};

// An empty document window with its form surface, at `rect` (MDI client coordinates) or where
// the client puts a new window. Its ChildInfo: `recordMode` 1, `nextControlId` 100, a zero
// `fontBlock`, everything else zero. Null when there is no MDI client.
DocumentWindow* CreateDocumentWindow(const QString& caption, const std::optional<Rect16>& rect,
                                     bool scrollBars = false);

// The close prompt: true when the window may close.
bool QueryCloseWindow(DocumentWindow* window);

// Asks every document window, topmost first, whether it may close; stops at the first that
// refuses and answers false. True when all agree or there is none.
bool QueryCloseAll();
// Destroys every document window without asking.
void DestroyAllDocuments();

// Whether a document window's definition file is `path` (the same file, or names equal
// ignoring case).
bool IsFileOpen(const std::string& path);

// The window's definition file name with its extension replaced; none when the window has no
// file name.
std::optional<std::string> SiblingFileName(const DocumentWindow* window,
                                           const std::string& extension);

// The printable area of the printer page in its device units, its top-left corner at (0, 0);
// false when there is no page.
bool PrinterPageRect(QRect* page);
