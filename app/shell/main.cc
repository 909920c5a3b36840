// The program quorvane: the frame with its menus; given the path of a definition (or of any file
// of a database) it opens that database at once, as Open Database... does.
#include <QApplication>
#include <QSessionManager>
#include <cstdio>
#include <cstdlib>

#include "app/model/strings/string_table.h"
#include "app/windows/document_window.h"
#include "definition_commands.h"
#include "frame_window.h"

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
    // Without a display Qt would abort with a message about platform plugins; say what is missing.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "%s\n", StringText(msg::NoGraphicalSession).c_str());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvane");
    QApplication::setDesktopFileName("quorvane");
    QApplication::setWindowIcon(QIcon(":/icons/quorvane-64.png"));

    auto* frame = new FrameWindow;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(frame, &QObject::destroyed, &app, &QCoreApplication::quit);
    // The session ends only when every document window agrees.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, frame,
                     [](QSessionManager& manager) {
                         if (!QueryCloseAll()) manager.cancel();
                     });
    frame->show();

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        OpenDefinitionFile(arguments.at(1).toStdString(), DatabaseWindow, false);
    }
    return app.exec();
}
