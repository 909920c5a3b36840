// A control of a form: one model (class name, 32-bit style, control id, text, rectangle) shown by
// a Qt widget, its view.
//
//   edit      QLineEdit, or QPlainTextEdit with ES_MULTILINE: alignment, password echo (single
//             line), upper or lower case as typed, border (WS_BORDER), scroll bars (WS_VSCROLL,
//             WS_HSCROLL) and word wrap (multi-line without WS_HSCROLL or ES_AUTOHSCROLL)
//   button    QCheckBox (three-state for BS_3STATE, BS_AUTO3STATE; text on the left with
//             BS_LEFTTEXT), or a QGroupBox for BS_GROUPBOX
//   static    painted: text left, centred or right (word-wrapped), or a black, gray or white
//             rectangle or frame (SS_BLACKRECT .. SS_WHITEFRAME), which shows no text
//   Bitmap    a frame with the field's name in it
//
// WS_TABSTOP gives the view the focus on Tab, WS_DISABLED disables it, a style without
// WS_VISIBLE hides it. The rectangle is the widget's geometry in its form surface. The text is
// kept as the bytes it was given (an old file's Windows-1252 stays as it was) until the user
// types, after which it is the view's text as UTF-8; a multi-line edit's lines end in CR LF.
//
// In design mode the view takes neither mouse nor keys: the control itself gets every mouse
// event and, when it has the focus, every key, so that the designer can work on it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dib.h"

// Messages of the Edit menu, answered by `FormControl::dispatch` for edit fields (and by bitmap
// fields for the clipboard ones). EM_GETSEL answers the selection's start in the low and its end
// in the high 16 bits; EM_SETSEL takes them as wParam and lParam.
inline constexpr int WM_CUT = 0x0300;
inline constexpr int WM_COPY = 0x0301;
inline constexpr int WM_PASTE = 0x0302;
inline constexpr int WM_CLEAR = 0x0303;
inline constexpr int WM_UNDO = 0x0304;
inline constexpr int EM_GETSEL = 0x0400;
inline constexpr int EM_SETSEL = 0x0401;
inline constexpr int EM_CANUNDO = 0x0416;

// Private messages of bitmap fields.
inline constexpr int BMP_PASTEFILE = 1125;
inline constexpr int BMP_HASBITMAP = 1126;
inline constexpr int BMP_CANPASTE = 1127;
inline constexpr int BMP_SETID = 1128;
inline constexpr int BMP_GETID = 1129;
inline constexpr int BMP_GETBITMAP = 1130;
inline constexpr int BMP_SETBITMAP = 1131;
inline constexpr int BMP_GETMODIFIED = 1132;
inline constexpr int BMP_SETMODIFIED = 1133;
inline constexpr int BMP_GETSTRETCH = 1134;

class FormControl : public QWidget {
    Q_OBJECT

public:
    FormControl(std::string_view className, uint32_t style, uint16_t controlId, QWidget* surface);
    ~FormControl() override;

    const std::string& className() const { return className_; }
    uint32_t style() const { return style_; }
    uint16_t controlId() const { return controlId_; }
    void setControlId(uint16_t id) { controlId_ = id; }
    // Whether the class is `name`, compared without regard to case.
    bool isClass(std::string_view name) const;

    std::string text() const;
    void setText(std::string_view bytes);
    // An edit takes at most `characters` UTF-16 units from the user; what typing or pasting
    // brings beyond them is dropped. Text set by `setText` is not cut.
    void setTextLimit(int characters);
    void setFormFont(const QFont& font);

    QWidget* view() const { return view_; }

    // Turns the control into a design control for good.
    void enterDesignMode();
    // The dotted rectangle inside the control that marks it as the selected one.
    void setSelectionMark(bool on);
    bool selectionMark() const;

    // A message sent to the control; answers 0 for a message the control does not know. Edit
    // fields answer the Edit menu's messages, bitmap fields BMP_*.
    virtual intptr_t dispatch(int message, intptr_t wParam, intptr_t lParam);

signals:
    // The user changed an edit's text or a bitmap field's picture.
    void edited();
    // The user clicked a button.
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeView();
    // A multi-line edit after the user's change of `changeLength_` units at `changeStart_`: the
    // units beyond the limit dropped, the rest put into the edit's case. Only the changed text
    // is touched, so that a long text is not laid out anew on every key press.
    void adjustChange();
    intptr_t bitmapMessage(int message, intptr_t wParam, intptr_t lParam);
    void showPicture(const RgbImage* picture);

    std::string className_;
    uint32_t style_;
    uint16_t controlId_;
    std::string text_;
    QWidget* view_ = nullptr;
    QWidget* mark_ = nullptr;
    int textLimit_ = 0;  // 0: none
    int changeStart_ = 0;
    int changeLength_ = 0;
    bool adjusting_ = false;
    // A bitmap field's picture, its identifier in the bitmap store, and whether it changed
    // since the record binding last cleared the flag.
    std::optional<RgbImage> picture_;
    int32_t bitmapId_ = 0;
    bool bitmapModified_ = false;
};
