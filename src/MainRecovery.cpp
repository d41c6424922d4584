#include "Main.h"

#include "core/QuitSignals.h"
#include "platform/BusyWork.h"
#include "platform/Guard.h"
#include "platform/Question.h"
#include "platform/ShortDate.h"
#include "platform/StatusLine.h"

#include <QApplication>
#include <QDir>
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
    // In full: a later start may run in another directory.
    s.fileName = FileName() == NewFileName ? FileName() : QFileInfo(FileName()).absoluteFilePath();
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
    connect(RecoveryCopies, &Recovery::notice, StatusLine, &TStatusLine::setText);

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
    std::vector<Recovery::Copy> copies = RecoveryCopies->orphans();
    const QString setAside = Recovery::setAsideText(RecoveryCopies->setAside());
    if (!setAside.isEmpty()) StatusLine->setText(setAside);
    for (Recovery::Copy &copy : copies) {
        // A copy with no file's name in it is a collection never saved.
        const QString named = copy.snapshot.fileName;
        const bool isNew = named == NewFileName || QFileInfo(named).fileName().isEmpty();
        const QString target =
            isNew ? QString() : QFileInfo(CollectionFile::targetName(named)).absoluteFilePath();
        const QDateTime written = copy.written.toLocalTime();
        const QString when = talmera::shortDateText(written.date()) + u' ' +
                             written.time().toString(QStringLiteral("HH:mm"));
        const QString question =
            QStringLiteral("Найдена несохранённая копия коллекции «") +
            copy.snapshot.collection.Name + QStringLiteral("» от ") + when +
            (isNew ? QString()
                   : QStringLiteral(" (файл «") + QDir::toNativeSeparators(target) +
                         QStringLiteral("»)")) +
            QStringLiteral(". Восстановить?");
        if (!talmera::askYesNo(this, QStringLiteral("RecoveryQuestion"), question, true)) {
            RecoveryCopies->drop(copy.id);
            continue;
        }
        // A file named on the command line gives way; the other copies wait
        // for a later start.
        mCloseClick();
        RecoveryCopies->adopt(copy.id);
        Document->setFileName(isNew ? NewFileName : QFileInfo(named).absoluteFilePath());
        Document->setStamp(target, isNew ? FileStamp() : copy.snapshot.stamp);
        m_restoredFile = target;
        // Opened as Open opens, then changed: the window takes the open look,
        // and no undoing makes it the file's.
        Opened = true;
        Document->load(std::move(copy.snapshot.collection));
        Document->setUnsaved();
        StatusLine->setText(setAside.isEmpty()
                                ? QStringLiteral("Коллекция восстановлена")
                                : QStringLiteral("Коллекция восстановлена. ") + setAside);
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
