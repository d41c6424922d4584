// Recovery copies: unsaved work survives a crash, a kill and a logout. The
// copies themselves, the window that keeps and offers them, and real
// processes killed while they hold unsaved changes.
#include "Application.h"
#include "Change.h"
#include "Columnname.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/Recovery.h"
#include "core/ValueHistory.h"
#include "platform/Guard.h"
#include "platform/StatusLine.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::readFile;
using talmera::test::Session;
using talmera::test::writeFile;

namespace {

Collection collectionOf(int records) {
    Collection c;
    c.Name = QStringLiteral("Старая фонотека");
    c.Author = QStringLiteral("Маша");
    c.CreationDate = QStringLiteral("01.02.2003");
    c.ModificationDate = QStringLiteral("04.05.2006");
    const char16_t *captions[] = {u"№",    u"Название", u"Автор",
                                  u"Жанр", u"Кто взял", u"Комментарий"};
    for (int i = 0; i < 6; ++i)
        c.Columns[size_t(i)] = {QString::fromUtf16(captions[i]), 90 + i};
    for (int i = 0; i < records; ++i)
        c.Records.push_back(Record{i + 1,
                                   {QStringLiteral("Диск %1").arg(i + 1),
                                    QStringLiteral("Цой"),
                                    QStringLiteral("Рок"),
                                    {},
                                    QStringLiteral("№%1").arg(i)}});
    c.Histories[1] = QStringList{QStringLiteral("Цой")};
    c.Histories[2] = QStringList{QStringLiteral("Рок")};
    return c;
}

QString recoveryDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/recovery");
}

QStringList copiesIn(const QString &dir) {
    return QDir(dir).entryList({QStringLiteral("*.recovery")}, QDir::Files);
}

// Types the five texts into the record editor and presses OK; plain code, so
// that the child process can use it too.
void typeRecord(const std::array<QString, 5> &texts) {
    for (int i = 0; i < 5; ++i)
        talmera::test::typeText(ChangeDisk->Edits[size_t(i)]->lineEdit(), texts[size_t(i)]);
    QTest::mouseClick(ChangeDisk->BtnOk, Qt::LeftButton);
}

// What the child process does with the open file before it is killed: a new
// name typed, two records added through the editor (the histories grow), a
// column renamed through its dialog, a column made wider.
void makeUnsavedChanges(TDataBase *w) {
    Modals modals;
    w->PageControl->setCurrentIndex(0);
    w->pName->setFocus();
    w->pName->selectAll();
    talmera::test::typeText(w->pName, QStringLiteral("Моя фонотека"));
    modals.answer([](QWidget *) {
        typeRecord({QStringLiteral("Группа крови"),
                    QStringLiteral("Кино"),
                    QStringLiteral("Рок"),
                    QStringLiteral("Петя"),
                    {}});
    });
    w->mpAddClick();
    modals.answer([](QWidget *) {
        typeRecord({QStringLiteral("Abbey Road"),
                    QStringLiteral("The Beatles"),
                    QStringLiteral("Rock"),
                    {},
                    QStringLiteral("ремастер")});
    });
    w->mpAddClick();
    modals.answer([](QWidget *) {
        QLineEdit *edit = ColumnNameForm->ColumnName;
        edit->selectAll();
        talmera::test::typeText(edit, QStringLiteral("Стиль"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    w->ListViewColumnClick(3);
    w->ListView->setColumnWidth(5, 333);
}

// The child: the program with the file open and unsaved changes. It writes
// what it holds into `expected`, says "ready" once that can be recovered, and
// runs until it is killed.
int runChild(int argc, char **argv) {
    const QString file = QString::fromLocal8Bit(argv[2]);
    const bool bySignal = qstrcmp(argv[3], "signal") == 0;
    TApplication app(argc, argv);
    app.loadTranslations();
    Forms forms;
    TDataBase *w = forms.window();
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) return 2;
    w->startRecovery();
    // Killed by a signal, the copy must come from the signal alone.
    if (bySignal)
        w->RecoveryCopies->setDelays(3600000, 3600000);
    else
        w->RecoveryCopies->setDelays(50, 200);
    QCoreApplication::processEvents();
    w->OpenFile(file);
    makeUnsavedChanges(w);
    const QByteArray expected = CollectionFile::encode(w->snapshot().collection);
    talmera::test::writeFile(file + QStringLiteral(".expected"), expected);
    talmera::test::writeFile(file + QStringLiteral(".title"), w->windowTitle().toUtf8());
    if (!bySignal) {
        // Ready once the copy on disk holds every change.
        const QString copy = w->RecoveryCopies->copyPath();
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const std::optional<Recovery::Copy> c = Recovery::decode(readFile(copy));
            if (c && CollectionFile::encode(c->snapshot.collection) == expected) break;
            if (waited.elapsed() > 20000) return 3;
            QTest::qWait(20);
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return TApplication::exec();
}

Modals::Answer answerBox(QString *text, QMessageBox::StandardButton button) {
    return [text, button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        if (text) *text = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    };
}

Recovery::Snapshot sampleSnapshot() {
    Recovery::Snapshot s;
    s.collection = collectionOf(3);
    s.fileName = QStringLiteral("/дом/диски\nс переводом строки.tlm");
    s.stamp.exists = true;
    s.stamp.size = 1234;
    s.stamp.modified = 1700000000123456789;
    s.stamp.changed = 1700000000987654321;
    s.stamp.device = 2049;
    s.stamp.inode = 77;
    return s;
}

// Ctrl+S to whatever has the focus in the window, as the keyboard sends it.
void pressSave(TDataBase *w) {
    if (QApplication::activeWindow() != w) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
}

// A copy an ended program left, written straight into `dir`.
QString plantCopy(const QString &dir, const QString &id, const Recovery::Snapshot &s,
                  const QDateTime &when = QDateTime::currentDateTimeUtc()) {
    QDir().mkpath(dir);
    const QString path = dir + u'/' + id + QStringLiteral(".recovery");
    writeFile(path, Recovery::encodeHeader(s, when) + CollectionFile::encode(s.collection));
    return path;
}

// The kind of a directory entry, links not followed.
mode_t kindOf(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

mode_t modeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// No file can be made in `dir`, for root too (which modes do not stop).
bool setReadOnly(const QString &dir, bool on) {
    if (::geteuid() != 0) return ::chmod(QFile::encodeName(dir).constData(), on ? 0500 : 0700) == 0;
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    return done;
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // The copies on their own.
    void copyKeepsEverything();
    void copyIsWrittenAfterChangesAndDiscarded();
    void runningProgramsKeepTheirCopies();
    void hostileCopiesAreSetAside_data();
    void hostileCopiesAreSetAside();
    void steadyChangesStillGetACopy();
    void linkedFolderKeepsItsMode_data();
    void linkedFolderKeepsItsMode();

    // The window.
    void changesGoWhenSavedOrGivenUp_data();
    void changesGoWhenSavedOrGivenUp();
    void noAnswerOffersNothingAgain();
    void newestCopyFirstAndNoDropsThatOneOnly();
    void setAsideCopiesAreToldOfOnce();
    void failingCopiesAreToldOfOnce_data();
    void failingCopiesAreToldOfOnce();
    void plantedCopyCannotReplaceAFileUnasked_data();
    void plantedCopyCannotReplaceAFileUnasked();
    void offeredOverAFileNamedOnTheCommandLine();
    void logoutWithoutInteractionWritesTheCopy();
    void logoutCalledOffWhenTheSaveIs();

    // Real processes.
    void killedProgramsChangesAreRestored_data();
    void killedProgramsChangesAreRestored();

private:
    std::unique_ptr<Session> m_session;
    std::unique_ptr<QTemporaryDir> m_dir;
    TDataBase *w = nullptr;
    Modals *m_modals = nullptr;
    void startWindowRecovery();
    void newSession();
};

void TestRecovery::init() {
    QDir(recoveryDir()).removeRecursively();
    m_dir = std::make_unique<QTemporaryDir>();
    newSession();
}

void TestRecovery::newSession() {
    if (m_session) m_session->finish();
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
}

void TestRecovery::cleanup() {
    m_session->finish();
    m_session.reset();
    m_dir.reset();
    QDir(recoveryDir()).removeRecursively();
}

void TestRecovery::startWindowRecovery() {
    w->startRecovery();
    QVERIFY(w->RecoveryCopies->isActive());
    w->RecoveryCopies->setDelays(20, 100);
    QCoreApplication::processEvents(); // the offer at start
}

void TestRecovery::copyKeepsEverything() {
    const Recovery::Snapshot s = sampleSnapshot();
    const QDateTime when = QDateTime(QDate(2026, 12, 22), QTime(7, 40, 5, 120), Qt::UTC);
    const QByteArray bytes = Recovery::encodeHeader(s, when) + CollectionFile::encode(s.collection);
    const std::optional<Recovery::Copy> back = Recovery::decode(bytes);
    QVERIFY(back);
    QCOMPARE(back->snapshot.fileName, s.fileName);
    QCOMPARE(back->snapshot.stamp, s.stamp);
    QCOMPARE(back->snapshot.collection, s.collection);
    QCOMPARE(back->written, when);
    // A copy cut short is no copy.
    QVERIFY(!Recovery::decode(bytes.left(bytes.size() - 10)));
    QVERIFY(!Recovery::decode(bytes.mid(1)));
}

void TestRecovery::copyIsWrittenAfterChangesAndDiscarded() {
    const QString dir = m_dir->filePath(QStringLiteral("copies"));
    std::optional<Recovery::Snapshot> unsaved = sampleSnapshot();
    Recovery r(dir, [&] { return unsaved; });
    QVERIFY(r.isActive());
    r.setDelays(10, 50);
    int written = 0;
    connect(&r, &Recovery::written, this, [&] { ++written; });
    for (int i = 0; i < 5; ++i)
        r.changed();
    QTRY_COMPARE(written, 1);
    const std::optional<Recovery::Copy> copy = Recovery::decode(readFile(r.copyPath()));
    QVERIFY(copy);
    QCOMPARE(copy->snapshot.collection, unsaved->collection);
    r.discard();
    r.wait();
    QVERIFY(!QFile::exists(r.copyPath()));
    // Nothing unsaved at the time: nothing written.
    unsaved.reset();
    r.changed();
    QTest::qWait(100);
    QCOMPARE(written, 1);
    QVERIFY(!QFile::exists(r.copyPath()));
    // After the last copy at the end, nothing more is removed.
    unsaved = sampleSnapshot();
    QVERIFY(r.writeNow());
    r.end();
    r.discard();
    r.wait();
    QVERIFY(QFile::exists(r.copyPath()));
}

void TestRecovery::runningProgramsKeepTheirCopies() {
    const QString dir = m_dir->filePath(QStringLiteral("copies"));
    const auto source = [] { return std::optional<Recovery::Snapshot>(sampleSnapshot()); };
    auto running = std::make_unique<Recovery>(dir, source);
    QVERIFY(running->writeNow());
    Recovery second(dir, source);
    QVERIFY(second.orphans().empty());
    // Its program ended: the copy is offered, and reserved for one program.
    running.reset();
    QCOMPARE(copiesIn(dir).size(), 1);
    std::vector<Recovery::Copy> found = second.orphans();
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0].snapshot.fileName, sampleSnapshot().fileName);
    {
        Recovery third(dir, source);
        QVERIFY(third.orphans().empty());
    }
    second.adopt(found[0].id);
    QCOMPARE(copiesIn(dir), QStringList{QFileInfo(second.copyPath()).fileName()});
    Recovery fourth(dir, source);
    QVERIFY(fourth.orphans().empty());
}

void TestRecovery::hostileCopiesAreSetAside_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry"); // what is planted in the folder
    for (const char *kind :
         {"link to /dev/zero", "link to a good copy", "sparse, 5 GB", "a byte too long",
          "cut short", "wrong first line", "directory", "FIFO"})
        QTest::newRow(kind) << kind << "123-abc.recovery";
    QTest::newRow("FIFO as the lock") << "FIFO"
                                      << "123-abc.lock";
}

// Nothing an ended program's place may hold freezes the start, fills the
// memory or is offered; nothing is deleted either: it is set aside, once.
void TestRecovery::hostileCopiesAreSetAside() {
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    const QString dir = m_dir->filePath(QStringLiteral("copies"));
    const QString path = dir + u'/' + entry;
    const QString good = plantCopy(m_dir->path(), QStringLiteral("good"), sampleSnapshot());
    const QByteArray goodBytes = readFile(good);
    QVERIFY(QDir().mkpath(dir));
    const QByteArray p = QFile::encodeName(path);
    if (kind == u"link to /dev/zero") QCOMPARE(::symlink("/dev/zero", p.constData()), 0);
    if (kind == u"link to a good copy")
        QCOMPARE(::symlink(QFile::encodeName(good).constData(), p.constData()), 0);
    if (kind == u"sparse, 5 GB") {
        writeFile(path, goodBytes);
        QVERIFY(QFile::resize(path, 5LL << 30));
    }
    if (kind == u"a byte too long") writeFile(path, goodBytes + '\0');
    if (kind == u"cut short") writeFile(path, goodBytes.chopped(1));
    if (kind == u"wrong first line") writeFile(path, "not a copy\n\n" + goodBytes.mid(24));
    if (kind == u"directory") QVERIFY(QDir().mkpath(path));
    if (kind == u"FIFO") QCOMPARE(::mkfifo(p.constData(), 0600), 0);
    const mode_t planted = kindOf(path);

    Recovery r(dir, [] { return std::optional<Recovery::Snapshot>(); });
    QVERIFY(r.orphans().empty());
    const QString aside = path + QStringLiteral(".unreadable");
    QCOMPARE(r.setAside(), QStringList{aside});
    QCOMPARE(kindOf(path), mode_t(0));
    QCOMPARE(kindOf(aside), planted);
    QCOMPARE(readFile(good), goodBytes);
    // Never offered, nor told of, again.
    Recovery later(dir, [] { return std::optional<Recovery::Snapshot>(); });
    QVERIFY(later.orphans().empty());
    QVERIFY(later.setAside().isEmpty());
    QCOMPARE(kindOf(aside), planted);
}

void TestRecovery::steadyChangesStillGetACopy() {
    const QString dir = m_dir->filePath(QStringLiteral("copies"));
    Recovery r(dir, [] { return std::optional<Recovery::Snapshot>(sampleSnapshot()); });
    // Typing that never pauses long enough for the quiet wait.
    r.setDelays(3600000, 200);
    int written = 0;
    connect(&r, &Recovery::written, this, [&] { ++written; });
    QTimer typing;
    connect(&typing, &QTimer::timeout, &r, &Recovery::changed);
    typing.start(20);
    r.changed();
    QTRY_VERIFY_WITH_TIMEOUT(written >= 2, 10000);
    typing.stop();
    QVERIFY(Recovery::read(r.copyPath()));
}

void TestRecovery::linkedFolderKeepsItsMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("used");
    QTest::newRow("others may write there") << 0777 << false;
    QTest::newRow("the user's own") << 0750 << true;
}

void TestRecovery::linkedFolderKeepsItsMode() {
    QFETCH(int, mode);
    QFETCH(bool, used);
    const QString target = m_dir->filePath(QStringLiteral("elsewhere"));
    const QString link = m_dir->filePath(QStringLiteral("copies"));
    QVERIFY(QDir().mkpath(target));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    QVERIFY(QFile::link(target, link));
    Recovery r(link, [] { return std::optional<Recovery::Snapshot>(sampleSnapshot()); });
    QStringList notices;
    connect(&r, &Recovery::notice, this, [&](const QString &text) { notices << text; });
    QCOMPARE(r.isActive(), used);
    QCOMPARE(r.writeNow(), used);
    QCOMPARE(modeOf(target), mode_t(mode));
    QCOMPARE(copiesIn(target).size(), used ? 1 : 0);
    if (!used)
        QCOMPARE(notices, QStringList{QStringLiteral("Копия для восстановления не записана: в "
                                                     "папку ") +
                                      link + QStringLiteral(" могут писать другие")});
    else
        QVERIFY(notices.isEmpty());
}

void TestRecovery::changesGoWhenSavedOrGivenUp_data() {
    QTest::addColumn<QString>("how");
    for (const char *how : {"Save", "Close, no", "New, no", "Open, no", "logout, no"})
        QTest::newRow(how) << how;
}

void TestRecovery::changesGoWhenSavedOrGivenUp() {
    QFETCH(QString, how);
    startWindowRecovery();
    const QString file = m_dir->filePath(QStringLiteral("disks.tlm"));
    QVERIFY(CollectionFile::write(file, collectionOf(2)));
    w->OpenFile(file);
    m_modals->answer([](QWidget *) { typeRecord({QStringLiteral("Новый"), {}, {}, {}, {}}); });
    w->mpAddClick();
    QTRY_COMPARE(copiesIn(recoveryDir()).size(), 1);

    if (how == u"Save") {
        w->mSaveClick();
        QVERIFY(w->Saved());
    } else {
        m_modals->answer(Modals::click(QStringLiteral("BitBtn2")));
        if (how == u"Open, no") m_modals->answer(Modals::reject());
        if (how == u"Close, no") w->mCloseClick();
        if (how == u"New, no") w->mNewClick();
        if (how == u"Open, no") w->mOpenClick();
        if (how == u"logout, no") QVERIFY(w->SessionCommitData(true));
        QTRY_VERIFY(m_modals->allAnswered());
    }
    w->RecoveryCopies->wait();
    QVERIFY(copiesIn(recoveryDir()).isEmpty());
}

void TestRecovery::noAnswerOffersNothingAgain() {
    // A copy an ended program left, turned down: it is gone.
    {
        Recovery ended(recoveryDir(),
                       [] { return std::optional<Recovery::Snapshot>(sampleSnapshot()); });
        QVERIFY(ended.writeNow());
    }
    m_modals->answer(answerBox(nullptr, QMessageBox::No));
    startWindowRecovery();
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(!w->Opened);
    QVERIFY(copiesIn(recoveryDir()).isEmpty());
    newSession();
    startWindowRecovery(); // asks nothing
}

void TestRecovery::newestCopyFirstAndNoDropsThatOneOnly() {
    // Named so that the folder lists the oldest first.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const char16_t *names[] = {u"Первая", u"Вторая", u"Третья"};
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        Recovery::Snapshot s = sampleSnapshot();
        s.collection.Name = QString::fromUtf16(names[i]);
        paths << plantCopy(recoveryDir(), QStringLiteral("%1-a").arg(i + 1), s,
                           now.addSecs(-3600 * (3 - i)));
    }
    const QByteArray oldest = readFile(paths[0]);
    QString first, second;
    m_modals->answer(answerBox(&first, QMessageBox::No));
    m_modals->answer(answerBox(&second, QMessageBox::Yes));
    startWindowRecovery();
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY2(first.contains(QStringLiteral("«Третья»")), qPrintable(first));
    QVERIFY2(second.contains(QStringLiteral("«Вторая»")), qPrintable(second));
    QCOMPARE(w->pName->text(), QStringLiteral("Вторая"));
    // The one turned down is gone, the one taken is this program's, and the
    // one never asked about waits untouched for a later start.
    w->RecoveryCopies->wait();
    QVERIFY(!QFile::exists(paths[2]));
    QCOMPARE(readFile(paths[0]), oldest);
    QCOMPARE(copiesIn(recoveryDir()).size(), 2);
}

void TestRecovery::setAsideCopiesAreToldOfOnce() {
    const QString bad = plantCopy(recoveryDir(), QStringLiteral("1-bad"), sampleSnapshot());
    QVERIFY(QFile::resize(bad, QFileInfo(bad).size() - 1));
    plantCopy(recoveryDir(), QStringLiteral("2-good"), sampleSnapshot());
    const int width = w->width();
    QString shown;
    m_modals->answer([&](QWidget *box) {
        shown = w->StatusLine->text();
        answerBox(nullptr, QMessageBox::No)(box);
    });
    startWindowRecovery();
    QTRY_VERIFY(m_modals->allAnswered());
    const QString told =
        QStringLiteral("Нечитаемая копия отложена: ") + bad + QStringLiteral(".unreadable");
    QCOMPARE(shown, told);
    QCOMPARE(w->StatusLine->text(), told);
    // A text longer than the window has room for is cut, the window kept.
    QCoreApplication::processEvents();
    QCOMPARE(w->width(), width);
    QVERIFY(QFile::exists(bad + QStringLiteral(".unreadable")));
    newSession();
    startWindowRecovery();
    QVERIFY(w->StatusLine->text().isEmpty());
}

void TestRecovery::failingCopiesAreToldOfOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    const QString noAccess = QStringLiteral("нет доступа к папке ") + recoveryDir();
    QTest::newRow("read-only folder") << "read-only folder" << noAccess;
    QTest::newRow("a file in its place") << "a file in its place" << noAccess;
    QTest::newRow("full disk") << "full disk" << QStringLiteral("нет места на диске");
}

void TestRecovery::failingCopiesAreToldOfOnce() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    const QString dir = recoveryDir();
    std::unique_ptr<talmera::test::FileSizeLimit> full;
    // Writable again however the test ends, so that the folder can go.
    struct Writable {
        QString dir;
        ~Writable() {
            if (!dir.isEmpty()) setReadOnly(dir, false);
        }
    } writable;
    if (how == u"read-only folder") {
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(setReadOnly(dir, true));
        writable.dir = dir;
    }
    if (how == u"a file in its place") {
        QVERIFY(QDir().mkpath(QFileInfo(dir).path()));
        writeFile(dir, "a file");
    }
    w->startRecovery();
    w->RecoveryCopies->setDelays(20, 100);
    int failures = 0;
    connect(w->RecoveryCopies, &Recovery::failed, this, [&] { ++failures; });
    QCoreApplication::processEvents();
    w->mNewClick();
    if (how == u"full disk") full = std::make_unique<talmera::test::FileSizeLimit>(1000);
    m_modals->answer([](QWidget *) { typeRecord({QStringLiteral("Кино"), {}, {}, {}, {}}); });
    w->mpAddClick();
    QTRY_COMPARE(w->StatusLine->text(),
                 QStringLiteral("Копия для восстановления не записана: ") + reason);
    // Told once: the next failures leave the status line to the commands.
    m_modals->answer([](QWidget *) { typeRecord({QStringLiteral("Алиса"), {}, {}, {}, {}}); });
    w->mpAddClick();
    const int before = failures;
    QTRY_VERIFY(failures > before);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Запись добавлена"));

    // Copies work again, and the user hears so.
    full.reset();
    if (how == u"read-only folder") QVERIFY(setReadOnly(dir, false));
    if (how == u"a file in its place") QVERIFY(QFile::remove(dir));
    w->pAuthor->setFocus();
    talmera::test::typeText(w->pAuthor, QStringLiteral("Я"));
    QTRY_COMPARE(w->StatusLine->text(),
                 QStringLiteral("Копия для восстановления снова записывается"));
    QCOMPARE(copiesIn(dir).size(), 1);
}

void TestRecovery::plantedCopyCannotReplaceAFileUnasked_data() {
    QTest::addColumn<QString>("named"); // what the copy names
    QTest::newRow("a text file") << "notes.txt";
    QTest::newRow("another collection") << "other.tlm";
    QTest::newRow("no name") << "";
}

void TestRecovery::plantedCopyCannotReplaceAFileUnasked() {
    QFETCH(QString, named);
    const QString file = named.isEmpty() ? QString() : m_dir->filePath(named);
    const bool collection = named.endsWith(u".tlm");
    if (collection) QVERIFY(CollectionFile::write(file, collectionOf(1)));
    if (!file.isEmpty() && !collection) writeFile(file, "my own notes\n");
    const QByteArray before = readFile(file);
    Recovery::Snapshot s = sampleSnapshot();
    s.fileName = file;
    s.stamp = FileStamp::of(file); // its real stamp: no "changed elsewhere" to catch it
    plantCopy(recoveryDir(), QStringLiteral("1-planted"), s);
    // Where an empty name would land.
    struct Back {
        QString dir = QDir::currentPath();
        ~Back() { QDir::setCurrent(dir); }
    } back;
    QDir::setCurrent(m_dir->path());

    QString question;
    m_modals->answer(answerBox(&question, QMessageBox::Yes));
    startWindowRecovery();
    QTRY_VERIFY(m_modals->allAnswered());
    const QString start =
        QStringLiteral("Найдена несохранённая копия коллекции «Старая фонотека» от ");
    QVERIFY2(question.startsWith(start), qPrintable(question));
    if (file.isEmpty())
        QVERIFY2(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d\\. Восстановить\\?$"))
                     .match(question)
                     .hasMatch(),
                 qPrintable(question));
    else
        QVERIFY2(question.endsWith(QStringLiteral(" (файл «") + file +
                                   QStringLiteral("»). Восстановить?")),
                 qPrintable(question));
    QVERIFY(w->Opened && !w->Saved());

    if (file.isEmpty()) {
        // A collection never saved: Save asks for a name.
        QCOMPARE(w->FileName(), w->NewFileName);
        m_modals->answer(Modals::reject());
        pressSave(w);
        QTRY_VERIFY(m_modals->allAnswered());
        QCOMPARE(m_modals->seen.last(), QStringLiteral("SaveDialog"));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral(".tlm"))));
        QVERIFY(!w->Saved());
        return;
    }
    if (!collection) {
        // Kept when the user says no; replaced only on yes.
        m_modals->answer(answerBox(&question, QMessageBox::No));
        pressSave(w);
        QTRY_VERIFY(m_modals->allAnswered());
        QCOMPARE(question, QStringLiteral("Файл «") + file +
                               QStringLiteral("» не является коллекцией. Заменить его?"));
        QCOMPARE(readFile(file), before);
        QVERIFY(!w->Saved());
        m_modals->answer(answerBox(nullptr, QMessageBox::Yes));
    }
    pressSave(w);
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(w->Saved());
    QCOMPARE(CollectionFile::read(file)->Records.size(), size_t(3));
}

void TestRecovery::offeredOverAFileNamedOnTheCommandLine() {
    {
        Recovery ended(recoveryDir(),
                       [] { return std::optional<Recovery::Snapshot>(sampleSnapshot()); });
        QVERIFY(ended.writeNow());
    }
    const QString other = m_dir->filePath(QStringLiteral("other.tlm"));
    QVERIFY(CollectionFile::write(other, collectionOf(1)));
    w->startRecovery();
    w->openArguments({other});
    QVERIFY(w->Opened);
    m_modals->answer(answerBox(nullptr, QMessageBox::Yes));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->FileName(), sampleSnapshot().fileName);
    QCOMPARE(w->RecordCount(), 3);
    QVERIFY(!w->Saved());
    w->RecoveryCopies->wait();
    QCOMPARE(copiesIn(recoveryDir()),
             QStringList{QFileInfo(w->RecoveryCopies->copyPath()).fileName()});
}

void TestRecovery::logoutWithoutInteractionWritesTheCopy() {
    startWindowRecovery();
    w->RecoveryCopies->setDelays(3600000, 3600000);
    w->mNewClick();
    w->pAuthor->setText(QStringLiteral("Я"));
    QVERIFY(w->SessionCommitData(false));
    QCOMPARE(copiesIn(recoveryDir()).size(), 1);
    QVERIFY(w->Opened && !w->Saved());
    // The logout was called off elsewhere; saved now, the copy goes.
    w->Document->setFileName(m_dir->filePath(QStringLiteral("later.tlm")));
    w->mSaveClick();
    w->RecoveryCopies->wait();
    QVERIFY(copiesIn(recoveryDir()).isEmpty());
}

void TestRecovery::logoutCalledOffWhenTheSaveIs() {
    startWindowRecovery();
    w->mNewClick();
    w->pAuthor->setText(QStringLiteral("Я"));
    m_modals->answer(Modals::click(QStringLiteral("BitBtn1"))); // yes, save
    m_modals->answer(Modals::reject());                         // but no name given
    bool goOn = true;
    QVERIFY(!talmera::guarded([&] { goOn = w->SessionCommitData(true); }));
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("AskForm"), QStringLiteral("SaveDialog")}));
    QVERIFY(w->Opened && !w->Saved());
}

void TestRecovery::killedProgramsChangesAreRestored_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("kill -9") << int(SIGKILL);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestRecovery::killedProgramsChangesAreRestored() {
    QFETCH(int, signal);
    const QString file = m_dir->filePath(QStringLiteral("фонотека.tlm"));
    QVERIFY(CollectionFile::write(file, collectionOf(3)));
    const QByteArray onDisk = readFile(file);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--child"), file, QLatin1String(signal == SIGKILL ? "wait" : "signal")});
    QVERIFY(child.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!child.canReadLine() && waited.elapsed() < 60000)
        child.waitForReadyRead(100);
    QCOMPARE(child.readLine(), QByteArray("ready\n"));

    // A second program started meanwhile leaves the running one's copy alone.
    startWindowRecovery();
    QTest::qWait(50);
    QVERIFY(m_modals->seen.isEmpty());

    ::kill(pid_t(child.processId()), signal);
    QVERIFY(child.waitForFinished(30000));
    if (signal == SIGKILL) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
    QCOMPARE(copiesIn(recoveryDir()).size(), 1);

    // The next start offers it once; yes restores it unsaved under its file's name.
    newSession();
    QString question;
    m_modals->answer(answerBox(&question, QMessageBox::Yes));
    startWindowRecovery();
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY2(QRegularExpression(QStringLiteral("^Найдена несохранённая копия коллекции «Моя "
                                               "фонотека» от \\d\\d\\.\\d\\d\\.\\d{4} "
                                               "\\d\\d:\\d\\d \\(файл «") +
                                QRegularExpression::escape(file) +
                                QStringLiteral("»\\)\\. Восстановить\\?$"))
                 .match(question)
                 .hasMatch(),
             qPrintable(question));
    QVERIFY(w->Opened);
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
    QVERIFY(w->mSaveAs->isEnabled() && w->mClose->isEnabled());
    QVERIFY(w->PageControl->isVisible());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция восстановлена"));
    QCOMPARE(w->FileName(), file);
    QCOMPARE(w->windowTitle(), QString::fromUtf8(readFile(file + QStringLiteral(".title"))));
    QCOMPARE(CollectionFile::encode(w->snapshot().collection),
             readFile(file + QStringLiteral(".expected")));
    QCOMPARE(w->RecordCount(), 5);
    QCOMPARE(w->Records->caption(3), QStringLiteral("Стиль"));
    QCOMPARE(ChangeDisk->Histories[1]->entries(),
             (QStringList{QStringLiteral("Кино"), QStringLiteral("Цой"),
                          QStringLiteral("The Beatles")}));
    QCOMPARE(w->pLast->text(), QStringLiteral("04.05.2006"));
    QCOMPARE(readFile(file), onDisk); // untouched until saved
    // Not offered to a later start as well.
    {
        Recovery later(recoveryDir(), [] { return std::optional<Recovery::Snapshot>(); });
        QVERIFY(later.orphans().empty());
    }

    // Saved: the copy goes, and the file holds everything, asked nothing.
    w->mSaveClick();
    QVERIFY(w->Saved());
    w->RecoveryCopies->wait();
    QVERIFY(copiesIn(recoveryDir()).isEmpty());
    QCOMPARE(CollectionFile::read(file)->Records.size(), size_t(5));
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("RecoveryQuestion")});
}

int main(int argc, char **argv) {
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        // The parent's home and locale; Qt offscreen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        return runChild(argc, argv);
    }
    talmera::test::prepareEnvironment();
    TApplication app(argc, argv);
    app.loadTranslations();
    TestRecovery tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "test_recovery.moc"
