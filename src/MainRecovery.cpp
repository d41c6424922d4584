#include "Main.h"

#include "core/QuitSignals.h"
#include "platform/BusyWork.h"
#include "platform/Guard.h"
#include "platform/Question.h"
#include "platform/ShortDate.h"
#include "platform/StatusLine.h"

#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QStandardPaths>

using talmera::connectGuarded;

// ---------------------------------------------------------------------------
// Recovery copies

Recovery::Snapshot TDataBase::snapshot() const {
    Recovery::Snapshot s;
    // The date of the last save as the file has it, not today's: nothing was saved.
    s.collection = Document->collection(Document->modificationDate());
    s.fileName = FileName();
    s.stamp = Document->stampOfFile();
    return s;
}

void TDataBase::startRecovery() {
    if (RecoveryCopies) return;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                        QStringLiteral("/recovery");
    RecoveryCopies = new Recovery(
        dir,
        [this]() -> std::optional<Recovery::Snapshot> {
            if (!Opened || Saved()) return std::nullopt;
            return snapshot();
        },
        this);
    if (!RecoveryCopies->isActive())
        qWarning("talmera: no recovery copies can be kept in %s", qPrintable(dir));
    connect(RecoveryCopies, &Recovery::failed, this, [](const QString &reason) {
        qWarning("talmera: the recovery copy was not written: %s", qPrintable(reason));
    });

    // Every change to what the file holds reaches it through the document's
    // changed(): see followDocument.

    auto *quit = new QuitSignals(this);
    connectGuarded(quit, &QuitSignals::received, this, [this] { SessionEnd(); });
    connect(
        qApp, &QGuiApplication::commitDataRequest, this,
        [this](QSessionManager &manager) {
            if (!Opened || Saved()) return;
            const bool interaction = manager.allowsInteraction();
            bool goOn = false;
            talmera::guarded([&] { goOn = SessionCommitData(interaction); });
            if (!goOn) manager.cancel();
            if (interaction) manager.release();
        },
        Qt::DirectConnection);

    talmera::whenNotBusy(this, [this] { talmera::guarded([this] { offerRecovery(); }); });
}

bool TDataBase::offerRecovery() {
    if (!RecoveryCopies) return false;
    for (Recovery::Copy &copy : RecoveryCopies->orphans()) {
        const QDateTime written = copy.written.toLocalTime();
        const QString when = talmera::shortDateText(written.date()) + u' ' +
                             written.time().toString(QStringLiteral("HH:mm"));
        const QString question = QStringLiteral("Найдена несохранённая копия коллекции «") +
                                 copy.snapshot.collection.Name + QStringLiteral("» от ") + when +
                                 QStringLiteral(". Восстановить?");
        if (!talmera::askYesNo(this, QStringLiteral("RecoveryQuestion"), question, true)) {
            RecoveryCopies->drop(copy.id);
            continue;
        }
        // A file named on the command line gives way; the other copies wait
        // for a later start.
        mCloseClick();
        RecoveryCopies->adopt(copy.id);
        Document->setFileName(copy.snapshot.fileName);
        Document->setStamp(
            QFileInfo(CollectionFile::targetName(copy.snapshot.fileName)).absoluteFilePath(),
            copy.snapshot.stamp);
        // Opened as Open opens, then changed: the window takes the open look,
        // and no undoing makes it the file's.
        Opened = true;
        Document->load(std::move(copy.snapshot.collection));
        Document->setUnsaved();
        StatusLine->setText(QStringLiteral("Коллекция восстановлена"));
        return true;
    }
    return false;
}

void TDataBase::discardRecovery() {
    if (RecoveryCopies) RecoveryCopies->discard();
}

void TDataBase::SessionEnd() {
    if (RecoveryCopies) {
        if (Opened && !Saved()) RecoveryCopies->writeNow();
        // Handlers that a dialog's end lets go on must not remove it.
        RecoveryCopies->end();
    }
    ReadWriteSettings(false);
    // Every event loop ends, open dialogs too, without Close's question.
    QCoreApplication::exit(0);
}

bool TDataBase::SessionCommitData(bool interactionAllowed) {
    if (!Opened || Saved()) return true;
    if (!interactionAllowed) {
        if (RecoveryCopies) RecoveryCopies->writeNow();
        return true;
    }
    mCloseClick();
    return true;
}
