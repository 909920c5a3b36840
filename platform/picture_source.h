// Where a bitmap field's pictures come from: files and the clipboard, read by the application.
//
// A bitmap field in data entry has a source; it asks it for a picture when the user pastes, picks
// a file or drops one, and shows what it gets. The source does the asking (the file dialog) and
// the refusing (its messages); a null image means there is no picture to take,
// the user having been told why where that is due.
#pragma once

#include <QImage>
#include <QString>

class PictureSource {
public:
    virtual ~PictureSource() = default;

    // The picture of a file the user chooses (Paste From File...); null on Cancel.
    virtual QImage chooseFile() = 0;
    // The picture of the file at `path` (a file dropped on the field).
    virtual QImage readFile(const QString& path) = 0;
    // The clipboard's picture (Paste).
    virtual QImage readClipboard() = 0;
};
