// A whole process from its start to its main window on screen, which it says
// on its output, then out:
// "program" goes the program's own way; "minimal" shows a minimal Qt main
// window: a menu bar with one menu and a status line, so that it too loads the
// fonts any window with text needs; "bare" shows an empty QMainWindow.
// bench_window runs them and compares.
#include "Application.h"
#include "Generate.h"
#include "Main.h"
#include "platform/AppDir.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QWindow>

#include <cstdio>
#include <cstring>

#include <stdlib.h>
#include <unistd.h>

namespace {

void waitExposed(QWidget *w) {
    while (!w->windowHandle() || !w->windowHandle()->isExposed())
        QCoreApplication::processEvents();
}

// Tells bench_window that the window is on screen.
void shown() {
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    const bool program = argc > 1 && std::strcmp(argv[1], "program") == 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::quietOffscreen();
    if (!program) {
        QApplication app(argc, argv);
        QMainWindow w;
        if (argc > 1 && std::strcmp(argv[1], "minimal") == 0) {
            w.menuBar()->addMenu(QStringLiteral("&Файл"))->addAction(QStringLiteral("В&ыход"));
            w.statusBar()->showMessage(QStringLiteral("Готово"));
        }
        w.show();
        waitExposed(&w);
        shown();
        return 0;
    }
    TApplication app(argc, argv);
    app.loadTranslations();
    // No settings file of anybody's. Not a QTemporaryDir: its name would seed
    // Qt's random generator, work of the benchmark that the program never does.
    QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/bench_startup-XXXXXX";
    if (!mkdtemp(dir.data())) return 1;
    talmera::setExecutableDirForTesting(QFile::decodeName(dir));
    TDataBase *w = talmera::createForms();
    w->show();
    waitExposed(w);
    shown();
    talmera::destroyForms();
    rmdir(dir.constData());
    return 0;
}
