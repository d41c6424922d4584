// Saving never loses a collection without a word: the save dialog asks before
// it replaces another file, a file another program changed is not written over
// unasked, temporaries do not pile up, and the replaced file keeps its owner,
// group and mode.
#include "Application.h"
#include "Change.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/SafeWrite.h"
#include "platform/StatusLine.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// What reaches the disk, in order: this executable's own fsync, fdatasync and
// rename stand in front of the C library's while a test records them.
namespace diskLog {
// A file is known by device and inode, not by path: a rename keeps the inode, so what was noted
// under a temporary's name can still be matched with the file found under its final name.
struct Event {
    QByteArray call;
    dev_t device = 0;
    ino_t inode = 0;
};
// The calls may come from whichever thread does the saving, so g_on and g_events are touched only
// with this held.
std::mutex g_mutex;
bool g_on = false;
std::vector<Event> g_events;

// The switch is tested under the same lock as the list, so once a test has turned recording off
// and taken the events, no late call can add another.
void note(const char *call, const struct stat &st) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (g_on) g_events.push_back({call, st.st_dev, st.st_ino});
}
// A descriptor that fstat() cannot describe is left out of the log; the real call still runs
// afterwards and reports its own error.
void noteFd(const char *call, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) note(call, st);
}
template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
} // namespace diskLog

extern "C" int fsync(int fd) {
    static const auto next = diskLog::real<int (*)(int)>("fsync");
    diskLog::noteFd("fsync", fd);
    return next(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto next = diskLog::real<int (*)(int)>("fdatasync");
    // Noted as "fsync" on purpose: a test asks only whether the bytes were synced, and either call
    // will do.
    diskLog::noteFd("fsync", fd);
    return next(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept {
    static const auto next = diskLog::real<int (*)(const char *, const char *)>("rename");
    struct stat st {};
    // Looked at before the call, since `from` no longer exists after a rename that worked. The
    // event therefore stands for an attempt, and a test has to check for itself that the inode
    // arrived. lstat() notes a link itself, not what it points to.
    if (::lstat(from, &st) == 0) diskLog::note("rename", st);
    return next(from, to);
}

using talmera::SafeFile;
using talmera::test::FileSizeLimit;
using talmera::test::Modals;
using talmera::test::readFile;
using talmera::test::Session;
using talmera::test::writeFile;

namespace {

// The same arguments give the same contents. collectionOf(3, ...) holds records 1 to 3 named «Диск
// 1» to «Диск 3», their other four texts empty. Tests tell one writer's version from another's by
// the number of records and the last name.
Collection collectionOf(int records, const QString &name) {
    Collection c;
    c.Name = name;
    c.Author = QStringLiteral("Маша");
    c.CreationDate = QStringLiteral("01.02.2003");
    c.ModificationDate = QStringLiteral("04.05.2006");
    for (int i = 0; i < 6; ++i)
        c.Columns[size_t(i)] = {QStringLiteral("Столбец %1").arg(i), 100};
    for (int i = 0; i < records; ++i)
        c.Records.push_back(Record{i + 1, {QStringLiteral("Диск %1").arg(i + 1), {}, {}, {}, {}}});
    return c;
}

// An answer for the editor: types a name and presses OK.
Modals::Answer typeRecord(const QString &name) {
    // The name is captured by value because the answer runs when the editor opens, long after this
    // function has returned. The editor is reached through the global ChangeDisk, so the widget
    // passed in is not needed.
    return [name](QWidget *) {
        talmera::test::typeText(ChangeDisk->Edits[0]->lineEdit(), name);
        QTest::mouseClick(ChangeDisk->BtnOk, Qt::LeftButton);
    };
}

// An answer for the save dialog: the name typed over the proposed one, then Enter.
Modals::Answer typeFileName(const QString &path) {
    return [path](QWidget *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // A failed check in an answer returns from the lambda only: the test is marked as failed,
        // but its body goes on.
        QVERIFY(name);
        name->setFocus();
        // Selects the proposed name, so that the typed one replaces it instead of being added to
        // it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        talmera::test::typeText(name, path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// `text` may be null when the wording does not matter; otherwise it has to live until the box has
// been answered. It is filled before the click, because the click closes the box.
Modals::Answer answerBox(QString *text, QMessageBox::StandardButton button) {
    return [text, button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        if (text) *text = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    };
}

// Hidden files of a directory too: that is where temporaries would hide.
QStringList filesIn(const QString &dir) {
    // QDir::System also brings in what is no regular file, such as a FIFO or a link to nowhere.
    // Sorting by name fixes the order, which matters to tests that compare whole lists or take the
    // first entry.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Key presses go to the main window again only once it is active, so this is called between
// closing a dialog and the next shortcut.
void activate(QWidget *w) {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// A save cut short by a crash: the bytes are half written when the process dies.
[[noreturn]] void crashWhileSaving(const char *target) {
    // An unnamed temporary would vanish with the process and leave nothing to clean up; a named
    // one stays in the directory.
    SafeFile::forceNamedTemporaries(true);
    SafeFile file(QString::fromLocal8Bit(target));
    // The codes 2 and 3 mean that the crash did not come about. Both count as a normal exit, so
    // the parent's check for a crash exit fails on them.
    if (!file.open(QIODevice::WriteOnly)) _exit(2);
    talmera::writeFully(file, QByteArray(5000, 'x'));
    // SIGKILL cannot be caught, so no destructor or exit handler gets the chance to remove the
    // temporary.
    raise(SIGKILL);
    _exit(3);
}

// One copy of the program saving a shared file again and again, each time
// with a record of its own added to what it opened. A question about the file
// being changed is answered No, as a careful user does, and the round is done
// again from a fresh Open. Prints how often it was asked.
int saveRounds(int argc, char **argv) {
    talmera::test::prepareEnvironment();
    TApplication app(argc, argv);
    app.loadTranslations();
    // main() has already checked that all three arguments are there: the file, the tag and the
    // number of rounds.
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QString tag = QString::fromLocal8Bit(argv[3]);
    const int rounds = QByteArray(argv[4]).toInt();
    talmera::test::Forms forms;
    TDataBase *w = forms.window();
    w->show();
    Modals modals; // no answers armed: every question is refused and counted
    // The number moves on only after a save that went through. A refused round 5 is done again as
    // round 5, so in the end every number from 0 to rounds - 1 has been saved under this tag.
    for (int round = 0; round < rounds;) {
        w->mCloseClick();
        // Opened afresh each time, so that the record is added to the other copy's latest save;
        // adding to the list of an earlier round would write the other's newer records away.
        w->OpenFile(file);
        if (!w->Opened) return 4;
        w->Records->append(
            Record{w->RecordCount() + 1, {tag + QString::number(round), {}, {}, {}, {}}});
        // The record went straight into the list, not through the editor, so the document is
        // marked by hand. Saved() after the save then tells whether this round was written.
        w->Document->setUnsaved();
        w->mSaveClick();
        if (w->Saved()) ++round;
    }
    // The count is what the parent reads from standard output and turns into a number, so nothing
    // else should be printed there.
    std::printf("%lld\n", static_cast<long long>(modals.unexpected.size()));
    return 0;
}

} // namespace

// Qt Test runs init() and cleanup() around every row of every test, so each row has a window and a
// directory of its own. The _data functions run before init(), which means they cannot use path()
// or the window.
class TestSaving : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveDialogAsksBeforeReplacing_data();
    void saveDialogAsksBeforeReplacing();
    void ownFileIsReplacedUnasked();
    void fileChangedByAnotherWriter_data();
    void fileChangedByAnotherWriter();
    void failedSaveLeavesNoTemporary();
    void crashedSaveLeftoverIsRemovedNextTime();
    void temporaryOfARunningSaveIsKept();
    void twoCopiesSavingAtOnceLoseNothing();
    void saveGoesOnWithoutTheLock_data();
    void saveGoesOnWithoutTheLock();
    void savingThroughALink_data();
    void savingThroughALink();
    void newFileGetsTheModeOfTheUmask_data();
    void newFileGetsTheModeOfTheUmask();
    void newFileReachesTheDiskBeforeItReplacesTheOld_data();
    void newFileReachesTheDiskBeforeItReplacesTheOld();
    void replacedFileKeepsOwnerGroupAndMode_data();
    void replacedFileKeepsOwnerGroupAndMode();

private:
    std::unique_ptr<Session> m_session;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Borrowed from m_session, like m_modals: both are valid only between init() and cleanup().
    TDataBase *w = nullptr;
    Modals *m_modals = nullptr;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestSaving::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
}

void TestSaving::cleanup() {
    // This switch belongs to the class and would outlive the session. Putting it back here also
    // covers a test that stopped at a failed check, since cleanup() runs then too.
    SafeFile::forceNamedTemporaries(false);
    m_session->finish();
    // The session goes before the directory, so that no window is left whose file has been deleted
    // under it.
    m_session.reset();
    m_dir.reset();
}

void TestSaving::saveDialogAsksBeforeReplacing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("replace");
    // The dialog itself sees only the name as typed; ".tlm" comes afterwards.
    QTest::newRow("no extension, no") << "Фонотека" << false;
    QTest::newRow("no extension, yes") << "Фонотека" << true;
    // With the extension typed the dialog could notice the file by itself; the same single
    // question is expected all the same.
    QTest::newRow("with extension, no") << "Фонотека.tlm" << false;
}

void TestSaving::saveDialogAsksBeforeReplacing() {
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    const QString existing = path(QStringLiteral("Фонотека.tlm"));
    QVERIFY(CollectionFile::write(existing, collectionOf(50, QStringLiteral("Пятьдесят"))));
    const QByteArray before = readFile(existing);

    // A new collection with one record, to be told apart from the fifty on disk.
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_N));
    m_modals->answer(typeRecord(QStringLiteral("Новый диск")));
    QTest::keySequence(w, QKeySequence(Qt::Key_Insert));
    QTRY_VERIFY(m_modals->allAnswered());
    activate(w);

    QString question, nameAgain;
    // Answers are armed in the order in which the dialogs will appear, and before the shortcut is
    // pressed, because the dialogs may open before that call returns.
    m_modals->answer(typeFileName(path(typed)));
    if (replace) {
        m_modals->answer(answerBox(&question, QMessageBox::Yes));
    } else {
        m_modals->answer(answerBox(&question, QMessageBox::No));
        // Back in the dialog, with the name typed; then the save is called off.
        m_modals->answer([&](QWidget *d) {
            // The answer writes to a local by reference; that holds because the test waits for all
            // answers before it leaves this scope.
            nameAgain = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            QTest::keyClick(d, Qt::Key_Escape);
        });
    }
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(question, QStringLiteral("Файл «Фонотека.tlm» уже существует. Заменить его?"));
    if (replace) {
        QVERIFY(w->Saved());
        const std::optional<Collection> now = CollectionFile::read(existing);
        QVERIFY(now);
        // One record instead of fifty: the file was replaced, not added to.
        QCOMPARE(now->Records.size(), size_t(1));
    } else {
        // Only the end is compared, as the dialog may show the name with its directory.
        QVERIFY(nameAgain.endsWith(typed));
        QVERIFY(!w->Saved());
        // A save that was called off must not take over the chosen name: the collection still has
        // the name of a new one.
        QCOMPARE(w->FileName(), w->NewFileName);
        QCOMPARE(readFile(existing), before);
    }
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("Фонотека.tlm")});
}

void TestSaving::ownFileIsReplacedUnasked() {
    const QString own = path(QStringLiteral("Фонотека.tlm"));
    QVERIFY(CollectionFile::write(own, collectionOf(3, QStringLiteral("Три"))));
    w->OpenFile(own);
    QVERIFY(w->Opened);
    // Typed without the extension, so the program has to see that the completed name is the file
    // it already has open.
    m_modals->answer(typeFileName(path(QStringLiteral("Фонотека"))));
    w->tSaveAs->click();
    QTRY_VERIFY(m_modals->allAnswered());
    // The whole list is compared, so a question of any kind after the dialog would fail the test.
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("SaveDialog")});
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция сохранена"));
}

void TestSaving::fileChangedByAnotherWriter_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("asked");
    QTest::newRow("saved over by another program") << "rewritten" << true;
    // The hard case: size, modification time and inode are all as they were, so comparing those
    // three would not show the change.
    QTest::newRow("changed in place, same size and time") << "in place" << true;
    // Nothing is left to be lost, so the save simply writes the file again.
    QTest::newRow("removed") << "removed" << false;
    QTest::newRow("untouched") << "none" << false;
}

void TestSaving::fileChangedByAnotherWriter() {
    QFETCH(QString, change);
    QFETCH(bool, asked);
    const QString file = path(QStringLiteral("общая.tlm"));
    QVERIFY(CollectionFile::write(file, collectionOf(3, QStringLiteral("Общая"))));
    w->OpenFile(file);
    QVERIFY(w->Opened);
    m_modals->answer(typeRecord(QStringLiteral("Мой диск")));
    QTest::keySequence(w, QKeySequence(Qt::Key_Insert));
    QTRY_VERIFY(m_modals->allAnswered());
    activate(w);

    // The other writer: another window on the same file saves first.
    if (change == u"rewritten") {
        // Four records, as many as this window will have after its own 3 + 1. The count alone
        // cannot tell the two apart later, but the last name can: «Диск 4» is theirs, «Мой диск»
        // is ours.
        QVERIFY(CollectionFile::write(file, collectionOf(4, QStringLiteral("Общая"))));
    } else if (change == u"in place") {
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Five bytes behind the header are overwritten where they stand, which keeps both the
        // length and the inode.
        f.seek(CollectionFile::HeaderSize + 4);
        f.write("Чужой", 5);
        f.close();
        // Both times are put back to the nanosecond, and only after close(): buffered bytes
        // written at closing would move the modification time again.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    } else if (change == u"removed") {
        QVERIFY(QFile::remove(file));
    }
    const QByteArray theirs = readFile(file);

    QString question;
    if (asked) m_modals->answer(answerBox(&question, QMessageBox::No));
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
    QTRY_VERIFY(m_modals->allAnswered());
    if (asked) {
        QCOMPARE(question, QStringLiteral("Файл «") + QDir::toNativeSeparators(file) +
                               QStringLiteral("» изменён другой программой. Заменить его?"));
        QVERIFY(!w->Saved());
        // The refused change is still unsaved, so the user must be able to try again.
        QVERIFY(w->mSave->isEnabled());
        QCOMPARE(readFile(file), theirs);
        // Asked again at the next Save; yes writes.
        m_modals->answer(answerBox(nullptr, QMessageBox::Yes));
        activate(w);
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_S));
        QTRY_VERIFY(m_modals->allAnswered());
    }
    QVERIFY(w->Saved());
    // The three records first opened and the one added here, whichever way the file was changed in
    // between.
    QCOMPARE(CollectionFile::read(file)->Records.size(), size_t(4));
    QCOMPARE(CollectionFile::read(file)->Records.back().Texts[0], QStringLiteral("Мой диск"));
    // What this window wrote itself is no other program's change.
    w->pAuthor->setText(QStringLiteral("Снова"));
    w->mSaveClick();
    QVERIFY(w->Saved());
    // Asked twice in the rows with a question, once answered No and once Yes. Had the last save
    // taken this window's own write for another's, the counts would be 3 and 1 instead of 2 and 0.
    QCOMPARE(m_modals->seen.count(QStringLiteral("ChangedQuestion")), asked ? 2 : 0);
}

void TestSaving::failedSaveLeavesNoTemporary() {
    SafeFile::forceNamedTemporaries(true);
    const QString file = path(QStringLiteral("disks.tlm"));
    w->mNewClick();
    w->Document->setFileName(file);
    w->pAuthor->setText(QStringLiteral("первый"));
    w->mSaveClick();
    // The first save gives the good file that the failing one must leave untouched, byte for byte.
    const QByteArray before = readFile(file);
    for (int i = 0; i < 10; ++i)
        w->Records->append(Record{i + 1, {QStringLiteral("диск"), {}, {}, {}, {}}});
    w->Document->setUnsaved();
    {
        // The limit makes the save fail. The block ends it at once, so that the checks below and
        // later tests run without it.
        FileSizeLimit limit(4000);
        w->mSaveClick();
    }
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Ошибка сохранения файла"));
    QCOMPARE(readFile(file), before);
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("disks.tlm")});
}

void TestSaving::crashedSaveLeftoverIsRemovedNextTime() {
    const QString file = path(QStringLiteral("disks.tlm"));
    QVERIFY(CollectionFile::write(file, collectionOf(3, QStringLiteral("Три"))));
    QProcess crash;
    // The crash happens in a second process of this same executable, so the test itself lives on
    // to look at what was left.
    crash.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--crash-while-saving"), file});
    QVERIFY(crash.waitForFinished(30000));
    // A crash exit shows that the signal ended the process; the codes 2 and 3 would be a normal
    // exit.
    QCOMPARE(crash.exitStatus(), QProcess::CrashExit);
    // Left beside the collection, and plainly this program's.
    const QStringList left = filesIn(m_dir->path());
    // The leftover and the collection. The leftover's name begins with a dot and so sorts first.
    QCOMPARE(left.size(), 2);
    QVERIFY2(left.first().startsWith(QStringLiteral(".disks.tlm.talmera-")), qPrintable(left[0]));

    // The child forced named temporaries for itself only. This save gets one too, so the final
    // listing shows that both the old and the new one are gone.
    SafeFile::forceNamedTemporaries(true);
    w->OpenFile(file);
    w->pAuthor->setText(QStringLiteral("после сбоя"));
    w->mSaveClick();
    QVERIFY(w->Saved());
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("disks.tlm")});
}

void TestSaving::temporaryOfARunningSaveIsKept() {
    SafeFile::forceNamedTemporaries(true);
    const QString file = path(QStringLiteral("disks.tlm"));
    // Another save to the same file is still writing.
    SafeFile other(file);
    // Unlike the leftover of a crash, this temporary has a living owner, and a cleanup has to tell
    // the two apart.
    QVERIFY(other.open(QIODevice::WriteOnly));
    QVERIFY(talmera::writeFully(other, "half"));
    w->mNewClick();
    w->Document->setFileName(file);
    w->pAuthor->setText(QStringLiteral("я"));
    w->mSaveClick();
    QVERIFY(w->Saved());
    // The saved collection and the other save's temporary; a count of 1 would mean that a running
    // save had lost its file.
    QCOMPARE(filesIn(m_dir->path()).size(), 2);
    other.cancelWriting();
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("disks.tlm")});
}

void TestSaving::twoCopiesSavingAtOnceLoseNothing() {
    // Large enough that a save takes a while, so the two overlap often.
    const QString file = path(QStringLiteral("общая.tlm"));
    // The starting records are named «Диск ...», so they cannot be taken for the tagged ones
    // looked for below.
    QVERIFY(CollectionFile::write(file, collectionOf(20000, QStringLiteral("Общая"))));
    const int rounds = 12;
    const QStringList tags{QStringLiteral("первая "), QStringLiteral("вторая ")};
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const QString &tag : tags) {
        copies.push_back(std::make_unique<QProcess>());
        // Errors go straight to this test's own output, while standard output is kept apart
        // because it carries the count.
        copies.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copies.back()->start(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--save-rounds"), file, tag, QString::number(rounds)});
    }
    int asked = 0;
    // Waiting starts only after both copies are running; waiting inside the first loop would run
    // them one after the other.
    for (auto &copy : copies) {
        QVERIFY(copy->waitForFinished(240000));
        QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy->exitCode(), 0);
        asked += copy->readAllStandardOutput().trimmed().toInt();
    }
    // Every save that was not asked about kept what the other had saved.
    const std::optional<Collection> shared = CollectionFile::read(file);
    QVERIFY(shared);
    QStringList names;
    for (size_t i = 0; i < shared->Records.size(); ++i)
        names << shared->Records[i].Texts[0];
    // Looks for «первая 0» to «первая 11» and the same for «вторая », so a lost record is reported
    // by name.
    for (const QString &tag : tags)
        for (int round = 0; round < rounds; ++round)
            QVERIFY2(names.contains(tag + QString::number(round)),
                     qPrintable(tag + QString::number(round) + QStringLiteral(" is lost")));
    // 20000 + 2 * 12 = 20024. With all 24 names found above, the exact total also rules out a
    // record saved twice.
    QCOMPARE(shared->Records.size(), size_t(20000 + tags.size() * rounds));
    QCOMPARE(filesIn(m_dir->path()), QStringList{QStringLiteral("общая.tlm")});
    // Only reported, not checked: how often the saves collide depends on timing.
    qInfo("the later save was asked %d times", asked);
}

void TestSaving::saveGoesOnWithoutTheLock_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("held by a save that never ends") << "held";
    QTest::newRow("a FIFO under the lock's name") << "fifo";
    QTest::newRow("a link under the lock's name") << "link";
}

void TestSaving::saveGoesOnWithoutTheLock() {
    QFETCH(QString, obstacle);
    const QString file = path(QStringLiteral("disks.tlm"));
    QVERIFY(CollectionFile::write(file, collectionOf(3, QStringLiteral("Три"))));
    const QByteArray lock = talmera::SaveLock::lockPath(file);
    // Made in every row but acquired only in the "held" one. It lives to the end of the function,
    // so the save below has to do without the lock.
    talmera::SaveLock stuck(file);
    if (obstacle == u"held") {
        QVERIFY(stuck.acquire());
    } else if (obstacle == u"fifo") {
        // Opening a FIFO can block until someone opens its other end, so a careless open here
        // would hang the save.
        QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
    } else {
        // The target does not exist: an open that creates files and follows links would make
        // "elsewhere", which is looked for below.
        QCOMPARE(::symlink(QFile::encodeName(path(QStringLiteral("elsewhere"))).constData(),
                           lock.constData()),
                 0);
    }
    // A short wait keeps the "held" row quick. The setting is shared by the whole process, so it
    // is put back right after the save, before the first check that could leave the function.
    talmera::SaveLock::setLongestWait(50);
    w->OpenFile(file);
    w->pAuthor->setText(QStringLiteral("всё равно"));
    w->mSaveClick();
    talmera::SaveLock::setLongestWait(20000);
    QVERIFY(w->Saved());
    QCOMPARE(CollectionFile::read(file)->Author, QStringLiteral("всё равно"));
    // Nothing made through the link, nothing of the other's removed.
    QVERIFY(!QFile::exists(path(QStringLiteral("elsewhere"))));
    struct stat st {};
    // lstat(), because stat() would follow the link to its missing target and fail although the
    // link is still there.
    QCOMPARE(::lstat(lock.constData(), &st), 0);
}

void TestSaving::savingThroughALink_data() {
    QTest::addColumn<QString>("pointsTo"); // as the link holds it
    QTest::addColumn<bool>("named");
    // "ABS" stands for the absolute path, which is not known yet: the rows are built before init()
    // makes the directory.
    QTest::newRow("absolute link") << "ABS" << false;
    QTest::newRow("relative link, named temporary") << "real/дом.tlm" << true;
    QTest::newRow("link to a link") << "second.tlm" << false;
}

void TestSaving::savingThroughALink() {
    QFETCH(QString, pointsTo);
    QFETCH(bool, named);
    SafeFile::forceNamedTemporaries(named);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("real")));
    const QString real = path(QStringLiteral("real/дом.tlm"));
    QVERIFY(CollectionFile::write(real, collectionOf(3, QStringLiteral("Дом"))));
    const QString link = path(QStringLiteral("ссылка.tlm"));
    if (pointsTo == u"second.tlm")
        QVERIFY(QFile::link(QStringLiteral("real/дом.tlm"), path(pointsTo)));
    const QString held = pointsTo == u"ABS" ? real : pointsTo;
    // Stores the text exactly as given, relative or not, so that it can be compared with what
    // readlink() returns.
    QCOMPARE(::symlink(QFile::encodeName(held).constData(), QFile::encodeName(link).constData()),
             0);
    w->OpenFile(link);
    w->pAuthor->setText(QStringLiteral("через ссылку"));
    w->mSaveClick();
    QVERIFY(w->Saved());
    // The link is still a link to the same place, and the file it names is new.
    QVERIFY(QFileInfo(link).isSymLink());
    char target[4096] = {};
    // readlink() writes no terminating zero; the zeroed buffer and the byte held back supply it.
    QVERIFY(::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1) > 0);
    QCOMPARE(QFile::decodeName(target), held);
    QCOMPARE(CollectionFile::read(real)->Author, QStringLiteral("через ссылку"));
    // Looks beside the real file, not beside the link: no temporary may be left there either.
    QCOMPARE(filesIn(path(QStringLiteral("real"))), QStringList{QStringLiteral("дом.tlm")});
}

void TestSaving::newFileGetsTheModeOfTheUmask_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("mode");
    // The expected mode is 0666 without the bits of the mask: 022 leaves 0644, 002 leaves 0664 and
    // 027 leaves 0640.
    QTest::newRow("022") << 022 << false << 0644;
    QTest::newRow("022, named temporary") << 022 << true << 0644;
    QTest::newRow("002, a shared directory") << 002 << false << 0664;
    QTest::newRow("027, named temporary") << 027 << true << 0640;
}

void TestSaving::newFileGetsTheModeOfTheUmask() {
    QFETCH(int, mask);
    QFETCH(bool, named);
    QFETCH(int, mode);
    SafeFile::forceNamedTemporaries(named);
    const QString file = path(QStringLiteral("новая.tlm"));
    // The umask belongs to the whole process, so it is restored straight after the save, before
    // any check can return early.
    const mode_t before = ::umask(mode_t(mask));
    w->mNewClick();
    w->Document->setFileName(file);
    w->pAuthor->setText(QStringLiteral("я"));
    w->mSaveClick();
    ::umask(before);
    QVERIFY(w->Saved());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Keeps the permission, set-id and sticky bits and drops the file type.
    QCOMPARE(int(st.st_mode & 07777), mode);
}

void TestSaving::newFileReachesTheDiskBeforeItReplacesTheOld_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed temporary") << false;
    QTest::newRow("named temporary") << true;
}

void TestSaving::newFileReachesTheDiskBeforeItReplacesTheOld() {
    // After a power cut soon after Save, a rename that reached the disk before
    // the bytes it names leaves an empty collection.
    QFETCH(bool, named);
    SafeFile::forceNamedTemporaries(named);
    const QString file = path(QStringLiteral("disks.tlm"));
    QVERIFY(CollectionFile::write(file, collectionOf(3, QStringLiteral("Три"))));
    w->OpenFile(file);
    w->pAuthor->setText(QStringLiteral("новый"));
    {
        // Recording starts only now, so the syncs and renames of the set-up do not count. The lock
        // must be released before the save, because note() takes the same mutex and would wait for
        // ever.
        const std::lock_guard<std::mutex> lock(diskLog::g_mutex);
        diskLog::g_events.clear();
        diskLog::g_on = true;
    }
    w->mSaveClick();
    struct stat saved {
    }, dir{};
    // Taken after the save, so this is the new file's inode, the one it already had as a
    // temporary.
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &saved), 0);
    QCOMPARE(::stat(QFile::encodeName(m_dir->path()).constData(), &dir), 0);
    std::vector<diskLog::Event> events;
    {
        const std::lock_guard<std::mutex> lock(diskLog::g_mutex);
        diskLog::g_on = false;
        // The checks work on a copy of their own, and the shared log is left empty.
        events.swap(diskLog::g_events);
    }
    QVERIFY(w->Saved());
    const auto is = [](const diskLog::Event &e, const char *call, const struct stat &st) {
        return e.call == call && e.device == st.st_dev && e.inode == st.st_ino;
    };
    // The rename splits the log in two: the file's sync is looked for before it, the directory's
    // after it. File sync, rename, directory sync passes; a file sync that comes only after the
    // rename fails.
    const auto renamed = std::find_if(events.begin(), events.end(),
                                      [&](const auto &e) { return is(e, "rename", saved); });
    QVERIFY2(renamed != events.end(), "the new file was put in place without rename()");
    QVERIFY2(
        std::any_of(events.begin(), renamed, [&](const auto &e) { return is(e, "fsync", saved); }),
        "the new file was not synced before it replaced the old");
    // And the rename reaches the disk with its directory.
    QVERIFY2(std::any_of(renamed, events.end(), [&](const auto &e) { return is(e, "fsync", dir); }),
             "the directory was not synced after the rename");
}

void TestSaving::replacedFileKeepsOwnerGroupAndMode_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("given"); // to whom the file is given first
    // "nobody" means given to no one, not the user of that name: the file stays with the user
    // running the test, and only the mode is at stake.
    QTest::newRow("mode") << false << "nobody";
    QTest::newRow("mode, named temporary") << true << "nobody";
    QTest::newRow("a group of this user") << false << "group";
    QTest::newRow("owner and group") << false << "owner";
    QTest::newRow("owner and group, named temporary") << true << "owner";
}

namespace {

// A group of this user other than the one its files get, if it has one.
std::optional<gid_t> otherGroupOfThisUser() {
    // Root may give a file to any group, member or not, so a fixed number will do.
    if (geteuid() == 0) return gid_t(4322);
    // The first call, with size 0, only returns the number of groups and the second fills them in.
    // An error gives -1, which is taken as no groups.
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    for (gid_t g : groups)
        if (g != getegid()) return g;
    return std::nullopt;
}

} // namespace

void TestSaving::replacedFileKeepsOwnerGroupAndMode() {
    QFETCH(bool, named);
    QFETCH(QString, given);
    std::optional<gid_t> group = otherGroupOfThisUser();
    // Only a process that may give files away can keep another's owner: for
    // anyone else the row runs as root of a user namespace of its own.
    if ((given == u"owner" || (given == u"group" && !group)) && geteuid() != 0) {
        // The child runs just this row, named as function:tag. Inside the namespace its user id is
        // 0, so it skips this branch and does the real test instead of starting another child.
        QProcess inside;
        inside.setProcessChannelMode(QProcess::MergedChannels);
        inside.start(QStringLiteral("unshare"),
                     {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                      QStringLiteral("--map-auto"), QCoreApplication::applicationFilePath(),
                      QStringLiteral("replacedFileKeepsOwnerGroupAndMode:") +
                          QString::fromUtf8(QTest::currentDataTag())});
        const bool ran = inside.waitForFinished(120000);
        QVERIFY2(ran && inside.exitStatus() == QProcess::NormalExit && inside.exitCode() == 0,
                 qPrintable(QStringLiteral("run as root of a user namespace (unshare "
                                           "--map-auto, which needs newuidmap and this user "
                                           "in /etc/subuid): ") +
                            QString::fromLocal8Bit(inside.readAll())));
        // The child's exit code was the verdict, and this process could not do the rest.
        return;
    }
    SafeFile::forceNamedTemporaries(named);
    const QString file = path(QStringLiteral("чужая.tlm"));
    const QByteArray native = QFile::encodeName(file);
    QVERIFY(CollectionFile::write(file, collectionOf(3, QStringLiteral("Чужая"))));
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (given == u"owner") {
        // Two different numbers, so owner and group mixed up would show.
        uid = 4321;
        gid = 4322;
    } else if (given == u"group") {
        // Never empty here: without a second group the row went to the child above, and for root a
        // group is always returned.
        gid = *group;
    }
    // A row that cannot give the file away has nothing to check: it fails.
    QVERIFY2(::chown(native.constData(), uid, gid) == 0, std::strerror(errno));
    // Differs from the 0644 that a umask of 022 would give, so a file created anew with the
    // default mode is noticed.
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    w->OpenFile(file);
    w->pAuthor->setText(QStringLiteral("другой"));
    w->mSaveClick();
    QVERIFY(w->Saved());
    struct stat st {};
    QCOMPARE(::stat(native.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(st.st_uid, uid);
    QCOMPARE(st.st_gid, gid);
    QCOMPARE(CollectionFile::read(file)->Author, QStringLiteral("другой"));
}

int main(int argc, char **argv) {
    // Both helper modes come before the test's own set-up. Any other arguments are left to Qt
    // Test, which is how a single row can be asked for by name.
    if (argc == 3 && qstrcmp(argv[1], "--crash-while-saving") == 0) crashWhileSaving(argv[2]);
    if (argc == 5 && qstrcmp(argv[1], "--save-rounds") == 0) return saveRounds(argc, argv);
    talmera::test::prepareEnvironment();
    TApplication app(argc, argv);
    app.loadTranslations();
    TestSaving tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "test_saving.moc"
