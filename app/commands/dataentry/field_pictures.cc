/*
 * Supplies the bitmap fields of the database windows with pictures from three places: a file
 * chosen in the open dialog, a file path handed over by the field, or the clipboard's MIME data.
 * Each read goes through ReadPictureFile or ReadClipboardPicture with ShowRefusal as the callback,
 * so a refusal reaches the user as an error box.
 */
#include "field_pictures.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/drawing/picture_files.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/message_boxes.h"

namespace {

// The open dialog lists the pictures it can read.
constexpr char kPictureFileNames[] =
    "*.bmp *.png *.jpg *.jpeg *.gif *.BMP *.PNG *.JPG *.JPEG *.GIF";

void ShowRefusal(const std::string& text) { ShowMessageText(text, msg::Error, kErrorBox); }

}  // namespace

QImage FieldPictures::chooseFile() {
    // A cancelled dialog yields a null QImage. Otherwise the chosen name is read back from
    // appState.lastFileName.
    if (!ChooseFileName(false, kPictureFileNames)) return {};
    return ReadPictureFile(appState.lastFileName, ShowRefusal);
}

QImage FieldPictures::readFile(const QString& path) {
    return ReadPictureFile(path.toStdString(), ShowRefusal);
}

QImage FieldPictures::readClipboard() {
    return ReadClipboardPicture(QGuiApplication::clipboard()->mimeData(), ShowRefusal);
}

PictureSource& DataEntryPictures() {
    // A function-local static, so one instance is built on the first call and shared by every
    // later caller.
    static FieldPictures pictures;
    return pictures;
}
