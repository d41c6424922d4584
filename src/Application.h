#pragma once

#include <QApplication>

class TDataBase;

// The application object. Its event dispatch is the last guard: an error that
// escapes a handler is shown, never carried across the event loop.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Qt's own Russian texts for the standard dialogs.
    void loadTranslations();
};

namespace talmera {

// The command line split before Qt sees it: the files to open, and the
// arguments (by their index in the list split) that are Qt's own options.
struct CommandLine {
    QStringList files;
    QList<int> forQt;
};
// Everything after "--" is a file, and so is any argument that names an
// existing file (a file called "-style" too); the rest goes to Qt, which
// leaves in place what it does not know. `arguments`: without the program.
CommandLine splitCommandLine(const QStringList &arguments);

// Creates the six forms in their order; the first is the main window, which
// owns the others. Returns the main window.
TDataBase *createForms();
// Destroys them and forgets the globals.
void destroyForms();

} // namespace talmera
