#include "Main.h"
#include "Application.h"
#include "platform/Guard.h"

int main(int argc, char **argv) {
    TApplication app(argc, argv);
    app.loadTranslations();
    // Tool tips are on by default in Qt: the toolbar shows its hints.
    talmera::guarded([] {
        TDataBase *window = talmera::createForms();
        window->show();
        window->startRecovery();
        window->openArguments(TApplication::arguments().mid(1));
        TApplication::exec();
    });
    talmera::destroyForms();
    return 0;
}
