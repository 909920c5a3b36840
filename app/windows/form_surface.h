// The form surface of a document window: the borderless area on which the form's controls live.
//
// A control made here reports the user's changes (an edit's text, a button's click) to the
// document window, which then counts as changed. Right after the window is made the surface
// gives the focus to its first field control, if it has one.
//
// Enumeration order: the order in which the form's controls are visited when the form is saved
// or searched, the topmost of the Z order first. A control made later goes to the bottom, so that
// a form built from a layout is enumerated in the layout's order; a control brought to the top
// comes first.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string_view>
#include <vector>

class DocumentWindow;
class FormControl;

// The form surface's handler, PARENTDLGPROC.
class FormSurface : public QWidget {
    Q_OBJECT

public:
    explicit FormSurface(DocumentWindow* window);
    ~FormSurface() override;

    DocumentWindow* documentWindow() const { return window_; }

    // A new control at (0, 0) of the surface, at the bottom of the Z order.
    FormControl* createControl(std::string_view className, uint32_t style, uint16_t controlId);

    std::vector<FormControl*> controls() const;

    // Gives the focus to the first field control in enumeration order (FINDCONTROL).
    void focusFirstField();

private:
    DocumentWindow* window_;
};
