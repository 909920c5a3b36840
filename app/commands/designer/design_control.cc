/*
 * Makes form controls into design controls that are selected, dragged, resized and nudged on a
 * form surface. CreateDesignControl adds style bits, gives the control the window's next id and
 * font, and installs a DesignHandler whose event filter sends the control's events to
 * CONTROLSUBCLASS. That function takes the mouse and key input: a left press captures the control
 * and records the hit zone and anchor, moves redraw a dotted outline, and the release applies the
 * outline as a move or resize. The shared designerState holds capture, drag mode, anchor and the
 * selection rectangle, which is the control's rectangle grown by kOutlineMargin.
 */
#include "design_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/model/definitions/form_fields.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "base/window_styles.h"
#include "platform/form_control.h"
#include "designer_state.h"

namespace {

// Size of every new control, placed at the surface's top-left corner.
constexpr int kNewControlWidth = 50;
constexpr int kNewControlHeight = 25;
constexpr Qt::CursorShape kMoveCursor = Qt::SizeAllCursor;
// Name used to find the one outline view among the surface's direct children.
constexpr char kOutlineName[] = "dragoutline";

// The dotted outline drawn on the surface while a control is dragged, above every control.
class DragOutlineView : public QWidget {
public:
    // Transparent to the mouse, so presses and moves still reach the controls beneath it.
    explicit DragOutlineView(QWidget* surface) : QWidget(surface) {
        setObjectName(kOutlineName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }
    // Covers the whole surface and is raised above every control each time it is shown.
    void showOutline(const SideRect& r) {
        outline_ = r;
        setGeometry(parentWidget()->rect());
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // Right and bottom are exclusive, hence one less on width and height.
        painter.drawRect(outline_.left, outline_.top, outline_.right - outline_.left - 1,
                         outline_.bottom - outline_.top - 1);
    }

private:
    SideRect outline_;
};

// Creates the outline view the first time and reuses it afterwards.
DragOutlineView* Outline(QWidget* surface) {
    if (auto* view = surface->findChild<DragOutlineView*>(kOutlineName,
                                                          Qt::FindDirectChildrenOnly)) {
        return view;
    }
    return new DragOutlineView(surface);
}

// The static_cast requires the control's parent to be a FormSurface.
ChildInfo& InfoOf(FormControl* control) {
    return static_cast<FormSurface*>(control->parentWidget())->documentWindow()->info();
}

// Right and bottom are exclusive: a 50 x 25 control at 0,0 gives {0, 0, 50, 25}.
SideRect OuterRect(const QWidget* control) {
    const QRect g = control->geometry();
    return SideRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void MoveTo(FormControl* control, const SideRect& r) {
    control->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void Select(FormControl* control) {
    InfoOf(control).selectedControl = control;
    designerState.selectionRect = OuterRect(control).inflated(kOutlineMargin);
    control->setSelectionMark(true);
}

// The hit zone and anchor are taken in the control's own coordinates, while Drag passes the
// pointer in the surface's coordinates.
void Press(FormControl* control, QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    designerState.dragMode = HitZone(SideRect{0, 0, control->width(), control->height()}, p.x(),
                                     p.y());
    designerState.captured = control;
    designerState.dragAnchorX = p.x();
    designerState.dragAnchorY = p.y();
    control->raise();
    // Focusing an unselected control also selects it through FocusIn; the Select below covers a
    // control that already has the selection.
    if (InfoOf(control).selectedControl != control) control->setFocus(Qt::MouseFocusReason);
    // Any press marks the definition changed, whether or not the control then moves.
    InfoOf(control).changed = true;
    Select(control);
    Outline(control->parentWidget())->showOutline(designerState.selectionRect);
}

void Drag(FormControl* control, QMouseEvent* event) {
    const QPoint p = control->mapToParent(event->position().toPoint());
    designerState.selectionRect =
        DragOutline(designerState.selectionRect, designerState.dragMode, p.x(), p.y(),
                    designerState.dragAnchorX, designerState.dragAnchorY);
    Outline(control->parentWidget())->showOutline(designerState.selectionRect);
}

void Release(FormControl* control) {
    designerState.captured = nullptr;
    Outline(control->parentWidget())->hide();
    const SideRect r = designerState.selectionRect.inflated(-kOutlineMargin);
    // Right, bottom-right and bottom drags keep the top-left corner and only resize; every other
    // zone, a plain move included, sets the whole rectangle from the outline.
    switch (designerState.dragMode) {
    case kDragRight:
    case kDragBottomRight:
    case kDragBottom:
        control->resize(r.right - r.left, r.bottom - r.top);
        break;
    default:
        MoveTo(control, r);
        break;
    }
    // Grown again from the geometry just applied, so the selection rectangle keeps its margin.
    designerState.selectionRect = r.inflated(kOutlineMargin);
    control->update();
}

// Moves one pixel per arrow key, from the selection rectangle rather than the current geometry.
void Nudge(FormControl* control, int dx, int dy) {
    SideRect r = designerState.selectionRect.inflated(-kOutlineMargin);
    r = SideRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    MoveTo(control, r);
    designerState.selectionRect = r.inflated(kOutlineMargin);
}

// Every key press is consumed and marks the definition changed, arrow or not, so keys never reach
// the control.
bool Key(FormControl* control, QKeyEvent* event) {
    InfoOf(control).changed = true;
    switch (event->key()) {
    case Qt::Key_Left:
        Nudge(control, -1, 0);
        break;
    case Qt::Key_Up:
        Nudge(control, 0, -1);
        break;
    case Qt::Key_Right:
        Nudge(control, 1, 0);
        break;
    case Qt::Key_Down:
        Nudge(control, 0, 1);
        break;
    default:
        break;
    }
    return true;
}

class DesignHandler : public QObject {
public:
    // Parented to the control, so it is deleted with it.
    explicit DesignHandler(FormControl* control) : QObject(control), control_(control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acts only for the control it was made for.
        return watched == control_ && CONTROLSUBCLASS(control_, event);
    }

private:
    FormControl* control_;
};

}  // namespace

FormControl* CreateDesignControl(FormSurface* surface, std::string_view className, uint16_t high,
                                 uint16_t low, bool handOutId) {
    // Edits get a border and a tab stop, buttons and bitmaps a tab stop, and every control is a
    // visible child.
    uint16_t h = high;
    if (SameClassName(className, kEditClass)) h |= HighWord(WS_BORDER | WS_TABSTOP);
    if (SameClassName(className, kButtonClass) || SameClassName(className, kBitmapClass)) {
        h |= HighWord(WS_TABSTOP);
    }
    h |= HighWord(WS_CHILD | WS_VISIBLE);
    ChildInfo& info = surface->documentWindow()->info();
    // The control takes the window's next id even when handOutId is false; the counter then stays,
    // and the next control gets the same id.
    FormControl* control = surface->createControl(className, MakeStyle(h, low), info.nextControlId);
    control->setGeometry(0, 0, kNewControlWidth, kNewControlHeight);
    if (info.font) control->setFormFont(*info.font);
    if (handOutId) ++info.nextControlId;
    control->enterDesignMode();
    control->setCursor(kMoveCursor);
    control->installEventFilter(new DesignHandler(control));
    info.changed = true;
    return control;
}

bool CONTROLSUBCLASS(FormControl* control, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // While this control is captured a move drags it; with no capture it only updates the zone
        // and cursor; while another control is captured the move is ignored.
        if (designerState.captured == control) {
            Drag(control, mouse);
        } else if (!designerState.captured) {
            const QPoint p = mouse->position().toPoint();
            designerState.dragMode =
                HitZone(SideRect{0, 0, control->width(), control->height()}, p.x(), p.y());
            control->setCursor(ZoneCursor(designerState.dragMode, kMoveCursor));
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) Press(control, mouse);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            designerState.captured == control) {
            Release(control);
        }
        return true;
    // Double clicks and key releases are swallowed so the control never sees them.
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
        return Key(control, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        return true;
    // Focus events are not consumed, so the control still handles its focus after being selected
    // or deselected.
    case QEvent::FocusIn:
        Select(control);
        return false;
    case QEvent::FocusOut:
        if (InfoOf(control).selectedControl == control) InfoOf(control).selectedControl = nullptr;
        control->setSelectionMark(false);
        // An empty rectangle stands for no selection.
        designerState.selectionRect = SideRect{};
        return false;
    default:
        return false;
    }
}
