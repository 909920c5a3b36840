#include "form_control.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>
#include <algorithm>

#include "bmp_file.h"
#include "display_text.h"
#include "form_fields.h"
#include "prompter.h"
#include "window_styles.h"

namespace {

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
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            return;
        }
        default: {
            const Qt::Alignment align = kind == SS_CENTER  ? Qt::AlignHCenter
                                        : kind == SS_RIGHT ? Qt::AlignRight
                                                           : Qt::AlignLeft;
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

QImage ToQImage(const RgbImage& picture) {
    return QImage(picture.pixels.data(), picture.width, picture.height, picture.width * 3,
                  QImage::Format_RGB888)
        .copy();
}

RgbImage FromQImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    RgbImage picture;
    picture.width = rgb.width();
    picture.height = rgb.height();
    picture.pixels.reserve(size_t(rgb.width()) * size_t(rgb.height()) * 3);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        picture.pixels.insert(picture.pixels.end(), row, row + size_t(rgb.width()) * 3);
    }
    return picture;
}

// A bitmap field: its picture when it holds one, else its name in a frame (as a form that is
// being designed shows it).
class BitmapNameView : public QWidget {
public:
    using QWidget::QWidget;
    void setText(const QString& text) {
        text_ = text;
        update();
    }
    void setPicture(const RgbImage* picture) {
        picture_ = picture == nullptr ? QImage() : ToQImage(*picture);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        if (!picture_.isNull()) {
            const QImage shown = picture_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawImage((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown);
        } else {
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text_);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QString text_;
    QImage picture_;
};

// The dotted rectangle drawn inside a selected control.
class SelectionMark : public QWidget {
public:
    SelectionMark(int inset, QWidget* parent) : QWidget(parent), inset_(inset) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(inset_, inset_, -inset_ - 1, -inset_ - 1));
    }

private:
    int inset_;
};

}  // namespace

FormControl::FormControl(std::string_view className, uint32_t style, uint16_t controlId,
                         QWidget* surface)
    : QWidget(surface), className_(className), style_(style), controlId_(controlId) {
    view_ = makeView();
    view_->setGeometry(rect());
    const bool tabStop = (style_ & WS_TABSTOP) != 0;
    view_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    if (isClass(kStaticClass) || isClass(kBitmapClass)) view_->setFocusPolicy(Qt::NoFocus);
    if (isClass(kBitmapClass) && tabStop) view_->setFocusPolicy(Qt::StrongFocus);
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
            const bool wrap = (style_ & (WS_HSCROLL | ES_AUTOHSCROLL)) == 0;
            edit->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
            QTextOption option = edit->document()->defaultTextOption();
            option.setAlignment(EditAlignment(style_));
            edit->document()->setDefaultTextOption(option);
            connect(edit->document(), &QTextDocument::contentsChange, this,
                    [this](int position, int, int added) {
                        changeStart_ = position;
                        changeLength_ = added;
                    });
            connect(edit, &QPlainTextEdit::textChanged, this, [this] {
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
    if (isClass(kBitmapClass)) return new BitmapNameView(this);
    return new StaticView(style_, this);
}

// Multi-line edits have no validator and no length limit of their own: both are applied to each
// change, within the user's edit step, so that one Undo takes back the change as it was typed.
void FormControl::adjustChange() {
    auto* edit = qobject_cast<QPlainTextEdit*>(view_);
    QTextDocument* document = edit->document();
    const int length = document->characterCount() - 1;
    const int excess = textLimit_ > 0 ? length - textLimit_ : 0;
    const bool cased = (style_ & (ES_UPPERCASE | ES_LOWERCASE)) != 0;
    if (excess <= 0 && !cased) return;
    const int start = std::clamp(changeStart_, 0, length);
    int end = std::clamp(changeStart_ + changeLength_, start, length);
    adjusting_ = true;
    QTextCursor cursor(document);
    cursor.joinPreviousEditBlock();
    if (excess > 0) {
        cursor.setPosition(std::max(start, end - excess));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        end = cursor.selectionStart();
        cursor.removeSelectedText();
    }
    if (cased && end > start) {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        const QString text = cursor.selectedText();
        // The selection gives line breaks as paragraph separators; inserted they must be breaks.
        const QString recased = CaseOf(style_, text).replace(QChar::ParagraphSeparator, '\n');
        if (CaseOf(style_, text) != text) cursor.insertText(recased);
    }
    cursor.endEditBlock();
    adjusting_ = false;
}

void FormControl::setTextLimit(int characters) {
    textLimit_ = characters;
    if (auto* line = qobject_cast<QLineEdit*>(view_)) line->setMaxLength(characters);
}

std::string FormControl::text() const {
    QString shown;
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        shown = line->text();
        if (shown == DisplayText(text_)) return text_;
        return TextBytes(shown);
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        shown = plain->toPlainText();
        if (shown == WithLineFeeds(DisplayText(text_))) return text_;
        return TextBytes(WithCrLf(shown));
    }
    return text_;
}

void FormControl::setText(std::string_view bytes) {
    text_ = bytes;
    const QString shown = DisplayText(bytes);
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        // A stored text longer than the limit is shown whole; it only cannot grow.
        if (textLimit_ > 0) line->setMaxLength(std::max(textLimit_, int(shown.size())));
        line->setText(shown);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        const QSignalBlocker block(plain);
        plain->setPlainText(WithLineFeeds(shown));
    } else if (auto* box = qobject_cast<QCheckBox*>(view_)) {
        box->setText(shown);
    } else if (auto* group = qobject_cast<QGroupBox*>(view_)) {
        group->setTitle(shown);
    } else if (auto* bitmap = dynamic_cast<BitmapNameView*>(view_)) {
        bitmap->setText(shown);
    } else if (auto* label = dynamic_cast<StaticView*>(view_)) {
        label->setText(shown);
    }
}

void FormControl::setFormFont(const QFont& font) {
    setFont(font);
    view_->setFont(font);
}

void FormControl::enterDesignMode() {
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

intptr_t FormControl::dispatch(int message, intptr_t wParam, intptr_t lParam) {
    if (isClass(kBitmapClass)) return bitmapMessage(message, wParam, lParam);
    if (auto* line = qobject_cast<QLineEdit*>(view_)) {
        switch (message) {
        case WM_UNDO:
            line->undo();
            return 1;
        case WM_CUT:
            line->cut();
            return 0;
        case WM_COPY:
            line->copy();
            return 0;
        case WM_PASTE:
            line->paste();
            return 0;
        case WM_CLEAR:
            line->del();
            return 0;
        case EM_CANUNDO:
            return line->isUndoAvailable() ? 1 : 0;
        case EM_GETSEL: {
            const int start = line->hasSelectedText() ? line->selectionStart()
                                                      : line->cursorPosition();
            const int end = start + int(line->selectedText().size());
            return intptr_t(end) << 16 | start;
        }
        case EM_SETSEL: {
            const int length = int(line->text().size());
            const int start = std::clamp(int(wParam), 0, length);
            const int end = std::clamp(int(lParam), 0, length);
            line->setSelection(start, end - start);
            return 0;
        }
        }
        return 0;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(view_)) {
        switch (message) {
        case WM_UNDO:
            plain->undo();
            return 1;
        case WM_CUT:
            plain->cut();
            return 0;
        case WM_COPY:
            plain->copy();
            return 0;
        case WM_PASTE:
            plain->paste();
            return 0;
        case WM_CLEAR:
            plain->textCursor().removeSelectedText();
            return 0;
        case EM_CANUNDO:
            return plain->document()->isUndoAvailable() ? 1 : 0;
        case EM_GETSEL: {
            const QTextCursor cursor = plain->textCursor();
            return intptr_t(cursor.selectionEnd()) << 16 | cursor.selectionStart();
        }
        case EM_SETSEL: {
            const int length = plain->document()->characterCount() - 1;
            QTextCursor cursor = plain->textCursor();
            cursor.setPosition(std::clamp(int(wParam), 0, length));
            cursor.setPosition(std::clamp(int(lParam), 0, length), QTextCursor::KeepAnchor);
            plain->setTextCursor(cursor);
            return 0;
        }
        }
    }
    return 0;
}

void FormControl::showPicture(const RgbImage* picture) {
    if (picture != nullptr) {
        picture_ = *picture;
    } else {
        picture_.reset();
    }
    if (auto* view = dynamic_cast<BitmapNameView*>(view_)) view->setPicture(picture);
}

intptr_t FormControl::bitmapMessage(int message, intptr_t wParam, intptr_t lParam) {
    switch (message) {
    case BMP_HASBITMAP:
        return picture_ ? 1 : 0;
    case BMP_SETID:
        bitmapId_ = static_cast<int32_t>(lParam);
        bitmapModified_ = true;
        return 0;
    case BMP_GETID:
        return bitmapId_;
    case BMP_GETBITMAP:
        return picture_ ? reinterpret_cast<intptr_t>(&*picture_) : 0;
    case BMP_SETBITMAP:
        // The control keeps its own copy; the caller's picture may go away.
        showPicture(reinterpret_cast<const RgbImage*>(wParam));
        bitmapModified_ = true;
        return 0;
    case BMP_CANPASTE:
        return QGuiApplication::clipboard()->image().isNull() ? 0 : 1;
    case WM_COPY:
    case WM_CUT:
        if (!picture_) return 0;
        QGuiApplication::clipboard()->setImage(ToQImage(*picture_));
        if (message == WM_CUT) {
            showPicture(nullptr);
            bitmapModified_ = true;  // the identifier stays: its store entry is replaced
            emit edited();
        }
        return 0;
    case WM_PASTE: {
        const QImage image = QGuiApplication::clipboard()->image();
        if (image.isNull()) return 0;
        const RgbImage pasted = FromQImage(image);
        showPicture(&pasted);
        bitmapModified_ = true;
        emit edited();
        return 0;
    }
    case BMP_PASTEFILE: {
        FileRequest request;
        request.initialText = "*.bmp";
        const std::optional<std::string> path = CurrentPrompter().ChooseFile(request, this);
        if (!path) return 0;
        // The reader's messages are error boxes; a file that fails keeps the picture shown.
        const std::optional<RgbImage> read = ReadBmpFile(*path, [this](const std::string& text) {
            CurrentPrompter().ShowBox({text, " ERROR ", BoxIcon::Error, BoxButtons::Ok, 0}, this);
        });
        if (!read) return 0;
        showPicture(&*read);
        bitmapModified_ = true;  // the identifier stays: its store entry is replaced
        emit edited();
        return 0;
    }
    case WM_CLEAR:
        if (!picture_) return 0;
        showPicture(nullptr);
        bitmapId_ = 0;
        bitmapModified_ = false;
        return 0;
    case BMP_GETMODIFIED:
        if (!picture_) bitmapModified_ = false;
        return bitmapModified_ ? 1 : 0;
    case BMP_SETMODIFIED:
        bitmapModified_ = wParam != 0;
        return 0;
    }
    return 0;
}

void FormControl::resizeEvent(QResizeEvent*) {
    view_->setGeometry(rect());
    mark_->setGeometry(rect());
}
