/*
 * Decodes stored text bytes for display: as UTF-8 when the whole text is valid UTF-8, otherwise
 * byte by byte through Windows1252Character, so one invalid byte anywhere sends the whole text to
 * the byte-wise mapping. TextBytes gives UTF-8 back.
 */
#include "display_text.h"

#include <QStringDecoder>

#include "base/windows1252.h"

namespace {

QString Windows1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) text.append(QChar(Windows1252Character(static_cast<unsigned char>(c))));
    return text;
}

}  // namespace

QString DisplayText(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return utf8.hasError() ? Windows1252(bytes) : text;
}

std::string TextBytes(const QString& text) { return text.toStdString(); }
