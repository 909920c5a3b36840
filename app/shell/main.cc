// The program quorvane: the frame with its menus; given the path of a definition (or of any file
// of a database) it opens that database at once, as Open Database... does.
#include <QApplication>
#include <QSessionManager>

#include "document_window.h"
#include "definition_commands.h"
#include "frame_window.h"

int main(int argc, char** argv) {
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
