#include "Main.h"
#include "Application.h"
#include "platform/Guard.h"

#include <vector>

int main(int argc, char **argv) {
    // Qt takes its options out of argv as the application starts: the files
    // are set apart first, so that a file named like an option stays a file.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const talmera::CommandLine line = talmera::splitCommandLine(arguments);
    std::vector<char *> qtArgv{argv[0]};
    for (const int i : line.forQt)
        qtArgv.push_back(argv[i + 1]);
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArgv.size()) - 1;

    TApplication app(qtArgc, qtArgv.data());
    app.loadTranslations();
    // Tool tips are on by default in Qt: the toolbar shows its hints.
    talmera::guarded([&line] {
        TDataBase *window = talmera::createForms();
        window->show();
        window->startRecovery();
        // What Qt did not know of its options counts as a file: none opens.
        window->openArguments(line.files + TApplication::arguments().mid(1));
        TApplication::exec();
    });
    talmera::destroyForms();
    return 0;
}
