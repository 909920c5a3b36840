// A print job: records printed one a page through one printer layout, on a paged device (a
// printer, or a PDF document in memory). The same job prints for the program and for qvtool.
#pragma once

#include <QFont>
#include <QPainter>

#include "app/model/definitions/layout.h"
#include "printed_page.h"

class QPagedPaintDevice;

class PrintJob {
public:
    // `layout` and `device` must outlive the job.
    PrintJob(QPagedPaintDevice* device, const Layout& layout, const QFont& font);
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Starts the document; false when the device refuses it.
    bool begin();
    // Draws one page, after a page break unless it is the first.
    void printPage(const FormShows& shows);
    // Ends the document; false when the device could not finish it.
    bool end();

    int pages() const { return pages_; }

private:
    QPagedPaintDevice* device_;
    const Layout& layout_;
    QFont font_;
    QPainter painter_;
    int pages_ = 0;
};
