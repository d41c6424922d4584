#include "Application.h"

#include "About.h"
#include "Ask.h"
#include "Change.h"
#include "Clear.h"
#include "Columnname.h"
#include "Main.h"
#include "platform/Guard.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("talmera"));
    setApplicationVersion(QStringLiteral("1.6"));
    setDesktopFileName(QStringLiteral("talmera"));
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    bool handled = false;
    talmera::guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void TApplication::loadTranslations() {
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    else
        delete translator;
}

namespace talmera {

TDataBase *createForms() {
    // The dialogs are built when first reached (FormOnUse), as children of this window.
    DataBase = new TDataBase;
    return DataBase;
}

void destroyForms() {
    delete DataBase;
    DataBase = nullptr;
    AboutForm = nullptr;
    ChangeDisk = nullptr;
    AskForm = nullptr;
    ColumnNameForm = nullptr;
    ClearForm = nullptr;
}

} // namespace talmera
