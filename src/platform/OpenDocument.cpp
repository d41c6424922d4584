#include "OpenDocument.h"

#include <QElapsedTimer>
#include <QProcess>

#include <memory>

namespace talmera {

namespace {
// A program that ran this long has started; its own end is none of ours.
constexpr qint64 kStartMs = 10000;
} // namespace

void openDocument(QObject *context, const QString &path, std::function<void()> failed) {
    auto *opener = new QProcess(context);
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({path});
    // Its messages go where the program's own go; it reads nothing.
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardInputFile(QProcess::nullDevice());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    const auto fail = [opener, failed, started] {
        opener->deleteLater();
        if (started->elapsed() < kStartMs && failed) failed();
    };
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, fail](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && code == 0)
                             opener->deleteLater();
                         else
                             fail();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [fail](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) fail();
    });
    // The window closing ends the opener, not the program it started.
    QObject::connect(context, &QObject::destroyed, opener, [opener] {
        opener->disconnect();
        opener->kill();
        opener->waitForFinished(1000);
    });
    opener->start();
}

} // namespace talmera
