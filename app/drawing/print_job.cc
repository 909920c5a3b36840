#include "print_job.h"

#include <QPagedPaintDevice>

PrintJob::PrintJob(QPagedPaintDevice* device, const Layout& layout, const QFont& font)
    : device_(device), layout_(layout), font_(font) {}

bool PrintJob::begin() { return painter_.begin(device_); }

void PrintJob::printPage(const FormShows& shows) {
    if (pages_ > 0) device_->newPage();
    // The page is the device's printable area, which the painter's origin stands at.
    const QRect page(0, 0, device_->width(), device_->height());
    DrawPrintedPage(painter_, layout_, shows, font_, page);
    ++pages_;
}

bool PrintJob::end() { return painter_.end(); }
