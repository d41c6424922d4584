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

// Creates the six forms in their order; the first is the main window, which
// owns the others. Returns the main window.
TDataBase *createForms();
// Destroys them and forgets the globals.
void destroyForms();

} // namespace talmera
