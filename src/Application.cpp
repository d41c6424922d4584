/*
 * Holds the application object and the start and end of its windows. Events pass through notify,
 * which runs each delivery under a guard. splitCommandLine sorts arguments into files to open and
 * positions meant for Qt. createForms sets the global main window that dialogs take as their
 * parent, and destroyForms takes it down and clears the globals, after which createForms can be
 * called again.
 */
#include "Application.h"

#include "About.h"
#include "Ask.h"
#include "Change.h"
#include "Clear.h"
#include "Columnname.h"
#include "Main.h"
#include "platform/Guard.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("talmera"));
    setApplicationVersion(QStringLiteral("1.6"));
    setDesktopFileName(QStringLiteral("talmera"));
}

// The result starts as false so that it is defined even if delivery ends before the assignment.
bool TApplication::notify(QObject *receiver, QEvent *event) {
    bool handled = false;
    talmera::guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

// Covers the texts of Qt's own dialogs and buttons. If no Russian qtbase file is found, they stay
// in their source language and start-up goes on.
void TApplication::loadTranslations() {
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    else
        delete translator;
}

namespace talmera {

// forQt receives indexes into this very list, files receives the texts. For "-style", "fusion",
// "a.tlm", "--", "-b.tlm" the result is forQt 0 and 1, files "a.tlm" and "-b.tlm". The first
// element is sorted like the rest, so a program name left in would count as a file.
CommandLine splitCommandLine(const QStringList &arguments) {
    // Qt's options that take the next argument as their value.
    static const QStringList withValue = {QStringLiteral("-style"),
                                          QStringLiteral("-stylesheet"),
                                          QStringLiteral("-platform"),
                                          QStringLiteral("-platformpluginpath"),
                                          QStringLiteral("-platformtheme"),
                                          QStringLiteral("-plugin"),
                                          QStringLiteral("-qwindowgeometry"),
                                          QStringLiteral("-qwindowtitle"),
                                          QStringLiteral("-qwindowicon"),
                                          QStringLiteral("-display"),
                                          QStringLiteral("-geometry"),
                                          QStringLiteral("-title"),
                                          QStringLiteral("-name"),
                                          QStringLiteral("-session"),
                                          QStringLiteral("-qmljsdebugger"),
                                          QStringLiteral("-visual"),
                                          QStringLiteral("-cmap"),
                                          QStringLiteral("-fn"),
                                          QStringLiteral("-font"),
                                          QStringLiteral("-bg"),
                                          QStringLiteral("-background"),
                                          QStringLiteral("-fg"),
                                          QStringLiteral("-foreground"),
                                          QStringLiteral("-btn"),
                                          QStringLiteral("-button"),
                                          QStringLiteral("-im"),
                                          QStringLiteral("-inputstyle")};
    CommandLine line;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // Tested before the dash check, which would otherwise take it for an option. The marker
        // itself lands in neither list.
        if (a == u"--") {
            line.files << arguments.mid(i + 1);
            break;
        }
        // An existing file whose name begins with a dash is still a file, even if the name matches
        // an option.
        if (!a.startsWith(u'-') || QFileInfo::exists(a)) {
            line.files << a;
            continue;
        }
        line.forQt << i;
        // Qt takes "--style" as "-style".
        const QString option = a.startsWith(u"--") ? a.mid(1) : a;
        // The value is taken whatever it looks like, and stepping i keeps it out of files. An
        // option in last place is recorded alone, and "-style=fusion" does not match the list, so
        // it takes no second argument.
        if (withValue.contains(option) && i + 1 < arguments.size()) line.forQt << ++i;
    }
    return line;
}

// The window is returned hidden unless its constructor shows it. A second call without
// destroyForms would overwrite the pointer and leak the first window.
TDataBase *createForms() {
    // The dialogs are built when first reached (FormOnUse), as children of this window.
    DataBase = new TDataBase;
    return DataBase;
}

// Deleting the window also deletes the dialogs that are its children, so their globals are cleared
// afterwards to leave no pointer to a dead form.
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
