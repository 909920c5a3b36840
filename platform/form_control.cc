/*
 * Wraps one form control around a Qt widget chosen from its class name and style bits: a line or
 * plain text edit, a check box or group box, a BitmapView, or a painted static control. Text is
 * kept as the stored bytes in text_ and read back unchanged unless the shown text differs from
 * their decoding. Edit commands and selections test the view's type and act on whichever widget it
 * is. Bitmap commands act on picture_, pictureId_ and pictureModified_, which BitmapView reads
 * when it paints.
 */
#include "form_control.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>
#include <algorithm>
#include <limits>

#include "base/control_classes.h"
#include "base/window_styles.h"
#include "bitmap_view.h"
#include "display_text.h"
#include "picture_source.h"

namespace {

// Stored text breaks lines with CR LF, while the plain text editor uses single line feeds.
QString WithLineFeeds(QString text) { return text.replace(QLatin1String("\r\n"), "\n"); }

QString WithCrLf(QString text) { return text.replace('\n', QLatin1String("\r\n")); }

Qt::Alignment EditAlignment(uint32_t style) {
    if (style & ES_RIGHT) return Qt::AlignRight;
    if (style & ES_CENTER) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Upper or lower case as the user types (ES_UPPERCASE, ES_LOWERCASE).
QString CaseOf(uint32_t style, const QString& text) {
    if (style & ES_UPPERCASE) return text.toUpper();
    if (style & ES_LOWERCASE) return text.toLower();
    return text;
}

class CaseValidator : public QValidator {
public:
    CaseValidator(uint32_t style, QObject* parent) : QValidator(parent), style_(style) {}
    // The input is rewritten in place and always accepted, so typed letters change case and are
    // never refused.
    State validate(QString& input, int&) const override {
        input = CaseOf(style_, input);
        return Acceptable;
    }

private:
    uint32_t style_;
};

// A static control: text, or a rectangle or frame in black, gray or white.
class StaticView : public QWidget {
public:
    StaticView(uint32_t style, QWidget* parent) : QWidget(parent), style_(style) {}
    void setText(const QString& text) {
        text_ = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The kind is the low byte with SS_NOPREFIX masked out, so a text control carrying that
        // flag still reaches the text case below.
        const uint32_t kind = style_ & 0xFF & ~SS_NOPREFIX;
        const QRect r = rect();
        switch (kind) {
        case SS_BLACKRECT:
            painter.fillRect(r, Qt::black);
            return;
        case SS_GRAYRECT:
            painter.fillRect(r, Qt::gray);
            return;
        case SS_WHITERECT:
            painter.fillRect(r, Qt::white);
            return;
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME: {
            const Qt::GlobalColor colour = kind == SS_BLACKFRAME  ? Qt::black
                                           : kind == SS_GRAYFRAME ? Qt::gray
                                                                  : Qt::white;
            painter.setPen(colour);
            // A one-pixel pen draws a rectangle one pixel wider and taller than the one given, so
            // it is shrunk by one to stay inside the control.
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            return;
        }
        default: {
            const Qt::Alignment align = kind == SS_CENTER  ? Qt::AlignHCenter
                                        : kind == SS_RIGHT ? Qt::AlignRight
                                                           : Qt::AlignLeft;
            // Without SS_NOPREFIX, an ampersand marks a mnemonic and is not drawn itself.
            const int mnemonic = (style_ & SS_NOPREFIX) ? 0 : int(Qt::TextShowMnemonic);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(r, int(align | Qt::AlignTop) | Qt::TextWordWrap | mnemonic, text_);
        }
        }
    }

private:
    uint32_t style_;
    QString text_;
};

// The dotted rectangle drawn inside a selected control.
class SelectionMark : public QWidget {
public:
    SelectionMark(int inset, QWidget* parent) : QWidget(parent), inset_(inset) {
        // Letting mouse events through and painting no background keeps the control under the mark
        // usable and visible. The mark stays hidden until setSelectionMark.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // Inset by one inside a bordered control, so the dots fall inside the border.
        painter.drawRect(rect().adjusted(inset_, inset_, -inset_ - 1, -inset_ - 1));
    }

private:
    int inset_;
};

}  // namespace

FormControl::FormControl(std::string_view className, uint32_t style, uint16_t controlId,
                         QWidget* surface)
    : QWidget(surface), className_(className), style_(style), controlId_(controlId) {
    // The view is made first, since geometry, focus policy and focus proxy all act on it. The
    // mark, made later, starts above it among the control's children.
    view_ = makeView();
    view_->setGeometry(rect());
    const bool tabStop = (style_ & WS_TABSTOP) != 0;
    view_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    // Static controls never take the focus, whatever WS_TABSTOP says.
    if (isClass(kStaticClass)) view_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(view_);
    mark_ = new SelectionMark((style_ & WS_BORDER) ? 1 : 0, this);
    setEnabled((style_ & WS_DISABLED) == 0);
    setVisible((style_ & WS_VISIBLE) != 0);
}

// A control that goes while it has the focus loses it first, while it is still whole, so that
// whoever watches its focus sees a FormControl.
FormControl::~FormControl() {
    if (hasFocus()) clearFocus();
}

bool FormControl::isClass(std::string_view name) const { return SameClassName(className_, name); }

QWidget* FormControl::makeView() {
    if (isClass(kEditClass)) {
        if (style_ & ES_MULTILINE) {
            auto* edit = new QPlainTextEdit(this);
            edit->setFrameShape((style_ & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
            edit->setVerticalScrollBarPolicy((style_ & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
            edit->setHorizontalScrollBarPolicy((style_ & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAlwaysOff);
            // Lines wrap only when neither horizontal scrolling style is set.
            const bool wrap = (style_ & (WS_HSCROLL | ES_AUTOHSCROLL)) == 0;
            edit->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            QTextOption option = edit->document()->defaultTextOption();
            option.setAlignment(EditAlignment(style_));
            edit->document()->setDefaultTextOption(option);
            // Records where the latest change starts and how many characters it added, for
            // adjustChange to read when textChanged follows.
            connect(edit->document(), &QTextDocument::contentsChange, this,
                    [this](int position, int, int added) {
                        changeStart_ = position;
                        changeLength_ = added;
                    });
            connect(edit, &QPlainTextEdit::textChanged, this, [this] {
                // The edits made by adjustChange raise textChanged again; the flag keeps them from
                // running it a second time or emitting edited twice.
                if (adjusting_) return;
                adjustChange();
                emit edited();
            });
            return edit;
        }
        auto* edit = new QLineEdit(this);
        edit->setFrame((style_ & WS_BORDER) != 0);
        edit->setAlignment(EditAlignment(style_) | Qt::AlignVCenter);
        if (style_ & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
        if (style_ & (ES_UPPERCASE | ES_LOWERCASE)) {
            edit->setValidator(new CaseValidator(style_, edit));
        }
        // textEdited comes only from the user's typing, not from setText, so text set by the
        // program emits no edited.
        connect(edit, &QLineEdit::textEdited, this, &FormControl::edited);
        return edit;
    }
    if (isClass(kButtonClass)) {
        if ((style_ & BS_KINDMASK) == BS_GROUPBOX) return new QGroupBox(this);
        auto* box = new QCheckBox(this);
        const uint32_t kind = style_ & BS_KINDMASK;
        box->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
        if (style_ & BS_LEFTTEXT) box->setLayoutDirection(Qt::RightToLeft);
        connect(box, &QCheckBox::clicked, this, &FormControl::clicked);
        return box;
    }
    if (isClass(kBitmapClass)) return new BitmapView(this);
    return new StaticView(style_, this);
}

// Multi-line edits have no validator and no length limit of their own: both are applied to each
// change, within the user's edit step, so that one Undo takes back the change as it was typed.
void FormControl::adjustChange() {
    auto* edit = qobject_cast<QPlainTextEdit*>(view_);
    QTextDocument* document = edit->document();
    // characterCount includes the final paragraph separator, hence the minus one.
    const int length = document->characterCount() - 1;
    // A limit of 0 or less means no limit. With limit 10 and 13 characters, the excess is 3.
    const int excess = textLimit_ > 0 ? length - textLimit_ : 0;
    const bool cased = (style_ & (ES_UPPERCASE | ES_LOWERCASE)) != 0;
    if (excess <= 0 && !cased) return;
    // The recorded range is clamped to the text as it now stands.
    const int start = std::clamp(changeStart_, 0, length);
    int end = std::clamp(changeStart_ + changeLength_, start, length);
    adjusting_ = true;
    QTextCursor cursor(document);
    cursor.joinPreviousEditBlock();
    if (excess > 0) {
        // Characters go from the end of the inserted range and never from before its start. With 4
        // characters added at 5 and an excess of 3, positions 6 to 9 go; with only 2 added, just
        // those 2 go.
        cursor.setPosition(std::max(start, end - excess));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // The selection's start, before removal, is where the change ends once the excess is gone.
        end = cursor.selectionStart();
        cursor.removeSelectedText();
    }
    if (cased && end > start) {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        const QString text = cursor.selectedText();
        // The selection gives line breaks as paragraph separators; inserted they must be breaks.
        const QString recased = CaseOf(style_, text).replace(QChar::ParagraphSeparator, '\n');
        // Only text whose case actually changes is replaced, so typing in the right case adds no
        // extra edit.
        if (CaseOf(style_, text) != text) cursor.insertText(recased);
    }
    cursor.endEditBlock();
    adjusting_ = false;
}

void FormControl::setTextLimit(int characters) {
    textLimit_ = characters;
    // A line edit enforces the limit itself; a plain edit relies on adjustChange.
    if (auto* line = qobject_cast<QLineEdit*>(view_)) line->setMaxLength(characters);
}

std::string FormControl::text() const {
    QString shown;
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        shown = line->text();
        // Returning the stored bytes while the display is unchanged keeps text that is not UTF-8
        // byte for byte. Once edited, the text comes back as UTF-8.
        if (shown == DisplayText(text_)) return text_;
        return TextBytes(shown);
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        shown = plain->toPlainText();
        if (shown == WithLineFeeds(DisplayText(text_))) return text_;
        // An edited multi-line text gets its CR LF breaks back.
        return TextBytes(WithCrLf(shown));
    }
    return text_;
}

void FormControl::setText(std::string_view bytes) {
    // text_ is kept for every kind; a bitmap field paints it as its name.
    text_ = bytes;
    const QString shown = DisplayText(bytes);
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        // A stored text longer than the limit is shown whole; it only cannot grow.
        if (textLimit_ > 0) line->setMaxLength(std::max(textLimit_, int(shown.size())));
        line->setText(shown);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        // Blocking the editor's signals keeps setText from running adjustChange or emitting
        // edited.
        const QSignalBlocker block(plain);
        plain->setPlainText(WithLineFeeds(shown));
    } else if (auto* box = qobject_cast<QCheckBox*>(view_)) {
        box->setText(shown);
    } else if (auto* group = qobject_cast<QGroupBox*>(view_)) {
        group->setTitle(shown);
    } else if (isClass(kBitmapClass)) {
        view_->update();
    } else if (auto* label = dynamic_cast<StaticView*>(view_)) {
        label->setText(shown);
    }
}

void FormControl::setFormFont(const QFont& font) {
    setFont(font);
    view_->setFont(font);
}

void FormControl::enterDesignMode() {
    // In design mode, clicks pass through the view to the control, which takes the focus itself
    // and tracks the mouse without a button held.
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusProxy(nullptr);
    view_->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
}

void FormControl::setSelectionMark(bool on) {
    mark_->setVisible(on);
    if (on) mark_->raise();
}

bool FormControl::selectionMark() const { return !mark_->isHidden(); }

void FormControl::cut() {
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        line->cut();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        plain->cut();
    } else if (hasPicture()) {
        // Reached only with a picture, so an empty bitmap field cuts nothing and emits nothing.
        copy();
        picture_ = QImage();
        pictureModified_ = true;  // the identifier stays: its stored picture is replaced
        view_->update();
        emit edited();
    }
}

void FormControl::copy() {
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        line->copy();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        plain->copy();
    } else if (hasPicture()) {
        QGuiApplication::clipboard()->setImage(picture_);  // the clipboard gets its own copy
    }
}

void FormControl::paste() {
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        line->paste();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        plain->paste();
    } else if (isClass(kBitmapClass) && pictureSource_ != nullptr && canPastePicture()) {
        takePicture(pictureSource_->readClipboard());
    }
}

void FormControl::clear() {
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        line->del();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        // Only the selection is removed, through a cursor copy that still edits the document.
        plain->textCursor().removeSelectedText();
    } else if (hasPicture()) {
        // Unlike cut, clearing also resets the identifier and the modified flag.
        dropPicture();
    }
}

void FormControl::undo() {
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        line->undo();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        plain->undo();
    }
}

bool FormControl::canUndo() const {
    if (auto* line = qobject_cast<QLineEdit*>(view_)) return line->isUndoAvailable();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        return plain->document()->isUndoAvailable();
    }
    return false;
}

TextSelection FormControl::selection() const {
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        // Without a selection, both ends are the cursor position.
        const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        return {start, start + int(line->selectedText().size())};
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        const QTextCursor cursor = plain->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd()};
    }
    return {};
}

void FormControl::setSelection(int start, int end) {
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        const int length = int(line->text().size());
        start = std::clamp(start, 0, length);
        end = std::clamp(end, 0, length);
        // A negative length selects backwards: (5, 2) selects characters 2 to 5, with the cursor
        // ending at 2.
        line->setSelection(start, end - start);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        const int length = plain->document()->characterCount() - 1;
        QTextCursor cursor = plain->textCursor();
        cursor.setPosition(std::clamp(start, 0, length));
        cursor.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
        plain->setTextCursor(cursor);
    }
}

// The largest int is clamped to the text length, selecting everything.
void FormControl::selectAll() { setSelection(0, std::numeric_limits<int>::max()); }

uint16_t FormControl::checkState() const {
    const auto* box = qobject_cast<QCheckBox*>(view_);
    if (box == nullptr) return 0;
    // Checked maps to 1, partly checked to 2, anything else to 0.
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void FormControl::setCheckState(uint16_t state) {
    auto* box = qobject_cast<QCheckBox*>(view_);
    if (box == nullptr) return;
    // Any non-zero state checks the box, and 2 gives the partial state only on a three-state box.
    box->setCheckState(state == 0                         ? Qt::Unchecked
                       : state == 2 && box->isTristate() ? Qt::PartiallyChecked
                                                          : Qt::Checked);
}

void FormControl::setPicture(const QImage& picture) {
    picture_ = picture;
    // Any new picture counts as modified and emits edited, even one equal to the old.
    pictureModified_ = true;
    view_->update();
    emit edited();
}

void FormControl::setPictureId(int32_t id) {
    pictureId_ = id;
    pictureModified_ = true;
    emit edited();
}

void FormControl::setPictureModified(bool modified) {
    pictureModified_ = modified;
    // Emits on every call, whatever the value; the signal counts in the bitmap field's test
    // include these.
    emit edited();
}

void FormControl::setStretch(bool stretch) {
    // Stretching only changes how the picture is shown, so no edited is emitted.
    stretch_ = stretch;
    view_->update();
}

bool FormControl::canPastePicture() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasImage();
}

void FormControl::pasteFromFile() {
    if (isClass(kBitmapClass) && pictureSource_ != nullptr) {
        takePicture(pictureSource_->chooseFile());
    }
}

void FormControl::pasteFile(const QString& path) {
    if (isClass(kBitmapClass) && pictureSource_ != nullptr) {
        takePicture(pictureSource_->readFile(path));
    }
}

void FormControl::takePicture(const QImage& picture) {
    // A null image, from a cancelled choice or a refused file, leaves the field unchanged.
    if (!picture.isNull()) setPicture(picture);
}

void FormControl::dropPicture() {
    picture_ = QImage();
    pictureId_ = 0;
    pictureModified_ = false;
    view_->update();
    emit edited();
}

void FormControl::resizeEvent(QResizeEvent*) {
    view_->setGeometry(rect());
    mark_->setGeometry(rect());
}
