// The frame's MDI client (its handler CLIENTSUBCLASS): the area that holds the document windows. Under them it paints the
// product banner in its middle and the status line along its bottom edge, and it keeps
// `activeDocument` and `dialogTarget` in step with the active document window.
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

    // Every document window in the client's child order: the topmost first.
    QList<DocumentWindow*> documentWindows() const;
    DocumentWindow* activeDocumentWindow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void documentActivated(QMdiSubWindow* window);
    int statusLineHeight() const;
    void paintBanner(QPainter& painter) const;
    void paintStatusLine(QPainter& painter) const;
};
