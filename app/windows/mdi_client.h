// The frame's MDI client (its handler CLIENTSUBCLASS): the area that holds the document windows.
// Under them it paints the product banner in its middle. The status line runs along its bottom
// edge in a strip of its own, below the area of the document windows, so that no window, tiled,
// cascaded or maximized, ever covers it; at its right end it shows where the active database
// window stands ("12 of 36 - Primary"). The client keeps `activeDocument` and `dialogTarget` in
// step with the active document window.
#pragma once

#include <QMdiArea>

class DocumentWindow;

class MdiClient : public QMdiArea {
    Q_OBJECT

public:
    explicit MdiClient(QWidget* frame);

    // The strip of the status line, in the client's coordinates.
    QRect statusLineRect() const;
    void repaintStatusLine();
    // Tiles the document windows; each remembers its own size for Cascade.
    void tileDocuments();
    // Cascades the document windows from the top-left corner, each at its own size.
    void cascadeDocuments();

    // Every document window in the client's child order: the topmost first.
    QList<DocumentWindow*> documentWindows() const;
    DocumentWindow* activeDocumentWindow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class StatusLine;

    void documentActivated(QMdiSubWindow* window);
    int statusLineHeight() const;
    void placeStatusLine();
    void paintBanner(QPainter& painter) const;
    void paintStatusLine(QPainter& painter, const QRect& strip) const;

    QWidget* statusLine_;
};
