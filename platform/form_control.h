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
//   Bitmap    a bitmap field (bitmap_view.h): its picture, stretched to the control or at its
//             own size, or its name; a four-pixel frame while it has the focus
//
// WS_TABSTOP gives the view the focus on Tab, WS_DISABLED disables it, a style without
// WS_VISIBLE hides it. The rectangle is the widget's geometry in its form surface. The text is
// kept as the bytes it was given (an old file's Windows-1252 stays as it was) until the user
// types, after which it is the view's text as UTF-8; a multi-line edit's lines end in CR LF.
//
// In design mode the view takes neither mouse nor keys: the control itself gets every mouse
// event and, when it has the focus, every key, so that the designer can work on it.
//
// Each kind of control answers its own operations below; on a control of another kind they do
// nothing and answer the empty value. Changes made by the user, and every change of a bitmap
// field's state but its stretch flag, are signalled with `edited` (a check box's click with
// `clicked`), so that the form counts as changed.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>
#include <string_view>

class PictureSource;

// An edit field's selection, in characters from the start of its text; start == end is the caret.
struct TextSelection {
    int start = 0;
    int end = 0;

    bool empty() const { return start == end; }
    bool operator==(const TextSelection&) const = default;
};

class FormControl : public QWidget {
    Q_OBJECT

public:
    FormControl(std::string_view className, uint32_t style, uint16_t controlId, QWidget* surface);
    ~FormControl() override;

    const std::string& className() const { return className_; }
    uint32_t style() const { return style_; }
    uint16_t controlId() const { return controlId_; }
    void setControlId(uint16_t id) { controlId_ = id; }
    // Whether the class is `name`, compared as class names are (control_classes.h).
    bool isClass(std::string_view name) const;

    std::string text() const;
    void setText(std::string_view bytes);
    void setFormFont(const QFont& font);

    QWidget* view() const { return view_; }

    // Turns the control into a design control for good.
    void enterDesignMode();
    // The dotted rectangle inside the control that marks it as the selected one.
    void setSelectionMark(bool on);
    bool selectionMark() const;

    // The Edit menu. On an edit field they work on its selection; on a bitmap field on its
    // picture: Cut and Copy put a copy of it on the clipboard, Cut then drops it (keeping its
    // identifier, so that Modify replaces the stored picture), Paste takes the clipboard's
    // picture through the field's source (keeping the identifier), Clear drops the picture and
    // its identifier.
    void cut();
    void copy();
    void paste();
    void clear();
    // Edit fields only.
    void undo();
    bool canUndo() const;
    TextSelection selection() const;
    // Both ends are clamped to the text.
    void setSelection(int start, int end);
    void selectAll();

    // Check boxes: 0 unchecked, 1 checked, 2 the third state of a three-state box. Setting any
    // other value checks the box (2 only a three-state one's third state); it is not signalled.
    uint16_t checkState() const;
    void setCheckState(uint16_t state);

    // Bitmap fields. The picture (null for none), the identifier it is kept under in the bitmap
    // store (0 for none), whether it changed since the record binding last cleared the flag
    // (never, while no picture is shown), and whether it is stretched to the control (the default)
    // or shown at its own size from the top left corner.
    bool hasPicture() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture);
    int32_t pictureId() const { return pictureId_; }
    void setPictureId(int32_t id);
    bool pictureModified() const { return hasPicture() && pictureModified_; }
    void setPictureModified(bool modified);
    bool stretch() const { return stretch_; }
    void setStretch(bool stretch);
    // Whether the clipboard holds a picture to paste.
    bool canPastePicture() const;
    // Where Paste, Paste From File... and dropped files get their pictures; without one (a form
    // being designed) they do nothing. The source is not owned.
    void setPictureSource(PictureSource* source) { pictureSource_ = source; }
    PictureSource* pictureSource() const { return pictureSource_; }
    // Paste From File...: the picture of a file the source lets the user choose.
    void pasteFromFile();
    // The picture of a file dropped on the field.
    void pasteFile(const QString& path);

signals:
    // The user changed an edit's text, or a bitmap field's state changed.
    void edited();
    // The user clicked a button.
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeView();
    void applyCase();
    // A picture that came from the user: shown, marked modified, the identifier kept.
    void takePicture(const QImage& picture);
    void dropPicture();

    std::string className_;
    uint32_t style_;
    uint16_t controlId_;
    std::string text_;
    QWidget* view_ = nullptr;
    QWidget* mark_ = nullptr;
    QImage picture_;
    int32_t pictureId_ = 0;
    bool pictureModified_ = false;
    bool stretch_ = true;
    PictureSource* pictureSource_ = nullptr;
};
