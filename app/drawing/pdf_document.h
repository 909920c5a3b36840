// A PDF document made in memory and written out whole when it is saved, so that a write that
// fails is reported with its reason and never leaves half a file under the name.
#pragma once

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <string>

class PdfDocument {
public:
    // Pages of `layout`, drawn in the printing resolution.
    explicit PdfDocument(const QPageLayout& layout);

    QPdfWriter* device() { return &writer_; }

    // Writes the finished document to `path` (through a temporary file beside it that then takes
    // its name). False with `*error`, "Can't write the file PATH: reason".
    bool save(const std::string& path, std::string* error);

private:
    QBuffer bytes_;
    QPdfWriter writer_;
};

// `path` with ".pdf" added when its last component has no extension.
std::string WithPdfExtension(const std::string& path);
