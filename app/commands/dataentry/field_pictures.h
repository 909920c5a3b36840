// Where the bitmap fields of a database window get their pictures (picture_source.h): the file
// chosen in the open dialog (Paste From File...), a file dropped on the field, the clipboard. The
// files and the clipboard are read as picture_files.h says; every refusal is an error box with the
// caption " ERROR ", and the field keeps the picture it had.
#pragma once

#include "platform/picture_source.h"

class FieldPictures : public PictureSource {
public:
    QImage chooseFile() override;
    QImage readFile(const QString& path) override;
    QImage readClipboard() override;
};

// The one source of the program's database windows.
PictureSource& DataEntryPictures();
