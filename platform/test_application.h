// The QApplication of a widget test, made on first use and kept for the whole test program.
// Tests run with QT_QPA_PLATFORM=offscreen (set by qv_add_test).
#pragma once

#include <QApplication>

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "quorvane-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
