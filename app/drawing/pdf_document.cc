/*
 * PdfDocument draws pages through a QPdfWriter into an in-memory buffer. The disk is written only
 * in save, which writes the whole buffer through QSaveFile.
 */
#include "pdf_document.h"

#include <QSaveFile>
#include <filesystem>

#include "app/model/strings/string_table.h"
#include "page_settings.h"

PdfDocument::PdfDocument(const QPageLayout& layout) : writer_(&bytes_) {
    bytes_.open(QIODevice::WriteOnly);
    writer_.setResolution(PrintResolution());
    writer_.setPageLayout(layout);
    writer_.setCreator("Quorvane");
}

bool PdfDocument::save(const std::string& path, std::string* error) {
    const QByteArray& data = bytes_.data();
    QSaveFile file(QString::fromStdString(path));
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(data) == data.size() && file.commit();
    if (!written) {
        *error = StringText(msg::CantWriteFile, {path}) + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

std::string WithPdfExtension(const std::string& path) {
    // Only the last path component is checked: a dot in a folder name does not count, but any dot
    // in the file name does.
    if (std::filesystem::path(path).filename().string().find('.') != std::string::npos) {
        return path;
    }
    return path + ".pdf";
}
