// The view of a bitmap field (FormControl of class "Bitmap").
//
// Painting: the window colour; the field's name at the top left; its picture over it, stretched
// into the whole control (proportions not kept) or, with the stretch flag off, at its own size
// from the top left corner, cut at the control's edges; a one-pixel black frame, four pixels wide
// while the field has the focus.
//
// Mouse: a click gives the field the focus; a double click opens the menu of "Stretch to Fit",
// "Do Not Stretch" (the current one checked) and "Paste From File..."; the right button opens
// the field's whole menu: Cut, Copy, Paste, Paste From File..., Clear and the two stretch items.
// A picture file dragged onto the field is pasted into it. Without a picture source (a form
// being designed) the view takes no drops and its menus offer only the stretch items.
#pragma once

#include <QWidget>

class FormControl;
class QMenu;

class BitmapView : public QWidget {
    Q_OBJECT

public:
    explicit BitmapView(FormControl* field);

    // The menu of a double click (`full` false) or of the right button; owned by the view,
    // deleted when it closes.
    QMenu* makeMenu(bool full);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    FormControl* field_;
};
