/*
 * Keeps a copy of unsaved work on disk while the program runs, and finds the copies that ended
 * programs left behind. changed() starts two timers that lead to writeLater(), which takes a
 * snapshot, hands it to the worker and gets the result back through a queued call. The worker has
 * one thread, so writes and removals run in the order they were asked for. The flags have no
 * mutex, so the public methods belong on the object's own thread. orphans() has to run before
 * adopt() or drop(), which act only on ids it has reserved by holding their locks.
 */
#include "Recovery.h"

#include "SafeWrite.h"
#include "TalmeraError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// decode() compares the whole first line with this, so a changed text makes existing copies
// unreadable and orphans() sets them aside.
constexpr char kMagic[] = "Talmera recovery copy 1";
// Limits the search for the blank line, and with it how much of a foreign file is read before it
// is turned down.
constexpr qsizetype kLongestHeader = 1 << 16;

// Writes one copy; on the worker thread.
QString writeCopy(const QString &path, const QByteArray &header, const Collection &c) {
    // The bytes go to a temporary that replaces `path` only at commit(). Each early return drops
    // the temporary and leaves the previous copy in place. An empty result means success.
    talmera::SafeFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    bool ok = talmera::writeFully(file, header);
    try {
        if (ok)
            CollectionFile::encode(c, 1 << 20, [&](QByteArrayView piece) {
                // The callback's result goes to encode(), so a failed write reaches this function
                // through `ok`.
                ok = talmera::writeFully(file, piece);
                return ok;
            });
    } catch (const talmera::Error &e) {
        return e.text();
    }
    if (!ok) return file.errorString();
    return file.commit() ? QString() : file.errorString();
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QString noAccess(const QString &dir) {
    return QStringLiteral("нет доступа к папке ") + native(dir);
}

// Makes `dir` ready for copies; the reason when it cannot be used.
QString prepareDirectory(const QString &dir) {
    const QByteArray path = QFile::encodeName(dir);
    if (!QDir().mkpath(dir)) return noAccess(dir);
    // O_NOFOLLOW makes a link fail here and take the branch below. The descriptor ties the owner
    // test and the mode change to the same directory, whatever happens to its name.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        // A link the user made to a folder elsewhere: its mode is the user's
        // choice, but copies that others may plant or remove are no safety.
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode) ||
            ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return noAccess(dir);
        // 022 are the write bits of group and others: a linked folder of mode 0755 passes, one of
        // 0775 is refused.
        if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
            return QStringLiteral("в папку ") + native(dir) +
                   QStringLiteral(" могут писать другие");
        return {};
    }
    // The owner is tested before the mode is touched. A folder of mode 0755 has bits within 077
    // and is narrowed to 0700; one that is already 0700 is left alone.
    const bool own = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    // Unsaved work is the user's alone.
    if (own && (st.st_mode & 077) != 0) ::fchmod(fd, 0700);
    ::close(fd);
    return own ? QString() : noAccess(dir);
}

// Reads `n` bytes at `at`; false when the file ends first or cannot be read.
bool readAt(int fd, char *to, qint64 n, qint64 at) {
    while (n > 0) {
        // pread may return less than asked, so the loop goes on from where it stopped; 0 means the
        // file ended early.
        const ssize_t got = ::pread(fd, to, size_t(n), off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        at += got;
        n -= got;
    }
    return true;
}

// Where the text header of a copy ends, the blank line included; -1 when
// `head` holds none.
qsizetype headerEnd(QByteArrayView head) {
    const qsizetype end = head.first(std::min(head.size(), kLongestHeader)).indexOf("\n\n");
    // The 2 steps over both line feeds: a blank line found at 80 puts the collection's first byte
    // at 82.
    return end < 0 ? -1 : end + 2;
}

// Renames an entry that cannot be read out of the way, never over another.
QString putAside(const QString &path) {
    const QByteArray from = QFile::encodeName(path);
    // The first try is NAME.unreadable, then NAME.2.unreadable and so on up to 99. When all are
    // taken the result is empty and the entry stays where it is.
    for (int n = 1; n < 100; ++n) {
        const QString to = path + (n == 1 ? QString() : QStringLiteral(".%1").arg(n)) +
                           QStringLiteral(".unreadable");
        const QByteArray target = QFile::encodeName(to);
        // The flag makes the kernel refuse an existing target in the same step as the rename, so
        // nothing can slip in between a test and the move.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return to;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system without the flag: look first.
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0) continue;
        return ::rename(from.constData(), target.constData()) == 0 ? to : QString();
    }
    return {};
}

} // namespace

Recovery::Recovery(const QString &dir, Source source, QObject *parent)
    : QObject(parent), m_dir(dir), m_source(std::move(source)) {
    // One thread keeps jobs in order: a removal queued after a write cannot overtake it. The
    // expiry of -1 keeps that thread alive between copies.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    m_quiet.setSingleShot(true);
    m_longest.setSingleShot(true);
    setDelays(3000, 15000);
    connect(&m_quiet, &QTimer::timeout, this, &Recovery::writeLater);
    connect(&m_longest, &QTimer::timeout, this, &Recovery::writeLater);

    // A process number can come round again while an old copy still lies in the directory, so 64
    // random bits are added as 16 hex digits, padded with zeros.
    m_id = QStringLiteral("%1-%2")
               .arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // A failure here is not final: the reason stays in m_problem, and writeLater() and writeNow()
    // try again.
    activate();
}

bool Recovery::activate() {
    if (m_lock) return true;
    m_problem = prepareDirectory(m_dir);
    if (!m_problem.isEmpty()) return false;
    auto lock = std::make_unique<QLockFile>(pathOf(m_id, ".lock"));
    // With 0, a lock never goes stale through age. Qt's default of 30 seconds would let another
    // program take over the lock of one that is still running.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        m_problem = noAccess(m_dir);
        return false;
    }
    // m_lock is set only once the lock is held, since isActive() reads nothing else.
    m_lock = std::move(lock);
    return true;
}

QString Recovery::failureText(const QString &reason) {
    return QStringLiteral("Копия для восстановления не записана: ") + reason;
}

QString Recovery::workingAgainText() {
    return QStringLiteral("Копия для восстановления снова записывается");
}

QString Recovery::reasonOf(const QString &error) const {
    // Only the text of the error arrives here, so it is compared with the system's text for each
    // code. An error that matches none is passed on unchanged.
    for (int e : {ENOSPC, EDQUOT, EFBIG})
        if (error == qt_error_string(e)) return QStringLiteral("нет места на диске");
    for (int e : {EACCES, EPERM, EROFS, ENOENT, ENOTDIR})
        if (error == qt_error_string(e)) return noAccess(m_dir);
    return error;
}

// Told of every copy asked for: the status line hears of a change only.
void Recovery::report(const QString &error) {
    if (error.isEmpty()) {
        emit written();
        if (m_failing) {
            m_failing = false;
            emit notice(workingAgainText());
        }
        return;
    }
    emit failed(error);
    // Three failures and then a success send failed() three times, but only two notices: one at
    // the first failure and one at the success.
    if (!m_failing) {
        m_failing = true;
        emit notice(failureText(reasonOf(error)));
    }
}

Recovery::~Recovery() {
    // A running job still uses `this` to post its result, so it has to finish before the members
    // go. The posted result is dropped with the object.
    m_worker.waitForDone();
}

QString Recovery::pathOf(const QString &id, const char *suffix) const {
    return m_dir + u'/' + id + QLatin1String(suffix);
}

QString Recovery::copyPath() const {
    return pathOf(m_id, ".recovery");
}

void Recovery::setDelays(int quietMs, int longestMs) {
    m_quiet.setInterval(quietMs);
    m_longest.setInterval(longestMs);
}

void Recovery::changed() {
    if (m_ended) return;
    // The quiet timer starts afresh with each change, the other only when it is not running. With
    // 3000 and 15000 ms, a single edit is written after 3 seconds, while edits every second are
    // written 15 seconds after the first.
    m_quiet.start();
    if (!m_longest.isActive()) m_longest.start();
}

void Recovery::enqueue(std::function<void()> job) {
    m_worker.start(std::move(job));
}

void Recovery::writeLater() {
    // Both timers stop, whichever fired, or the other would ask for a second copy of the same
    // changes.
    m_quiet.stop();
    m_longest.stop();
    if (m_ended) return;
    if (m_writing) {
        // A flag and not a counter: five requests during one write lead to one more copy, which
        // takes the newest state.
        m_again = true;
        return;
    }
    std::optional<Snapshot> s = m_source();
    // Nothing is unsaved, so there is nothing to write; a copy already on disk is left to
    // discard().
    if (!s) return;
    if (!activate()) {
        report(m_problem);
        return;
    }
    const QByteArray header = encodeHeader(*s, QDateTime::currentDateTimeUtc());
    // std::function needs a callable that can be copied, so the collection is held through a
    // shared pointer and not copied with the job.
    auto collection = std::make_shared<Collection>(std::move(s->collection));
    m_writing = true;
    enqueue([this, path = copyPath(), header, collection]() mutable {
        const QString error = writeCopy(path, header, *collection);
        // Let go of the snapshot here, before the next one is taken: both
        // count references on the same texts.
        collection.reset();
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                // This runs on the object's thread. The flag has to fall before writeLater() is
                // called, which would otherwise only set m_again once more.
                m_writing = false;
                report(error);
                if (m_again) {
                    m_again = false;
                    writeLater();
                }
            },
            Qt::QueuedConnection);
    });
}

bool Recovery::writeNow() {
    m_quiet.stop();
    m_longest.stop();
    if (m_ended) return false;
    // Both this thread and the worker write to copyPath(), so a job under way has to finish first.
    // The copy is then written on the calling thread. The result is false also when there was
    // nothing to write.
    m_worker.waitForDone();
    std::optional<Snapshot> s = m_source();
    if (!s) return false;
    const QString error =
        activate() ? writeCopy(copyPath(), encodeHeader(*s, QDateTime::currentDateTimeUtc()),
                               s->collection)
                   : m_problem;
    report(error);
    return error.isEmpty();
}

void Recovery::end() {
    m_quiet.stop();
    m_longest.stop();
    // m_again needs no clearing: the writeLater() it leads to returns at the test of m_ended.
    m_ended = true;
}

void Recovery::discard() {
    m_quiet.stop();
    m_longest.stop();
    // Otherwise the write now running would be followed by another, which would bring the copy
    // back after its removal.
    m_again = false;
    if (!isActive() || m_ended) return;
    // The removal is queued behind any write in progress, so it comes last. A copy asked for later
    // lines up behind it in turn.
    enqueue([path = copyPath()] {
        QFile::remove(path);
        talmera::SafeFile::removeLeftovers(path);
    });
}

void Recovery::wait() {
    m_worker.waitForDone();
}

QByteArray Recovery::encodeHeader(const Snapshot &s, const QDateTime &written) {
    QByteArray h = kMagic;
    // Percent-encoding keeps line feeds in a file name from ending the line or forging the blank
    // line: a name of "a", a line feed and "b" becomes a%0Ab.
    h += "\nfile: " + s.fileName.toUtf8().toPercentEncoding();
    h += "\nwritten: " + written.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    h += "\nstamp: " + s.stamp.toText().toLatin1();
    h += "\n\n";
    return h;
}

std::optional<Recovery::Copy> Recovery::decode(QByteArrayView bytes) {
    const qsizetype body = headerEnd(bytes);
    if (body < 0) return std::nullopt;
    // Exactly what the collection's header says it holds, not a byte more.
    const std::optional<qint64> size = CollectionFile::sizeOf(bytes.sliced(body));
    // A copy cut short or followed by extra bytes is refused as a whole.
    if (!size || body + *size != bytes.size()) return std::nullopt;
    // The blank line's two line feeds are left off, so split() yields no empty lines at the end.
    const QList<QByteArray> lines = bytes.first(body - 2).toByteArray().split('\n');
    if (lines.value(0) != kMagic) return std::nullopt;
    Copy c;
    bool hasFile = false;
    for (const QByteArray &line : lines.mid(1)) {
        // The first ": " divides key and value. Unknown keys are passed over, while a line without
        // the separator spoils the copy.
        const qsizetype colon = line.indexOf(": ");
        if (colon < 0) return std::nullopt;
        const QByteArray key = line.left(colon), value = line.mid(colon + 2);
        if (key == "file") {
            c.snapshot.fileName = QString::fromUtf8(QByteArray::fromPercentEncoding(value));
            hasFile = true;
        } else if (key == "written") {
            c.written = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        } else if (key == "stamp") {
            c.snapshot.stamp = FileStamp::fromText(QString::fromLatin1(value));
        }
    }
    std::optional<Collection> collection = CollectionFile::decode(bytes.sliced(body));
    // The file name line, a valid time and the collection are required; a copy without a stamp
    // line is still accepted.
    if (!hasFile || !c.written.isValid() || !collection) return std::nullopt;
    c.snapshot.collection = std::move(*collection);
    return c;
}

std::optional<Recovery::Copy> Recovery::read(const QString &path, bool *missing) {
    if (missing) *missing = false;
    // Not blocking: a FIFO put in a copy's place must not hold up the start.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing. A symbolic link or a file without read permission is
        // there but unreadable, and orphans() sets it aside.
        if (missing) *missing = errno == ENOENT;
        return std::nullopt;
    }
    std::optional<Copy> copy;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const qint64 size = st.st_size;
        // Enough for the longest text header with the collection's own header behind it, so the
        // expected size can be worked out before more memory is taken.
        QByteArray bytes(std::min(size, qint64(kLongestHeader + CollectionFile::HeaderSize)),
                         Qt::Uninitialized);
        if (readAt(fd, bytes.data(), bytes.size(), 0)) {
            const qsizetype body = headerEnd(bytes);
            const std::optional<qint64> expected =
                body < 0 ? std::nullopt
                         : CollectionFile::sizeOf(QByteArrayView(bytes).sliced(body));
            // Only a file of the size its header tells is read whole.
            if (expected && body + *expected == size) {
                const qsizetype had = bytes.size();
                bytes.resize(size);
                // Only the part after the first read is fetched. A copy of 5000 bytes is already
                // complete by then, and readAt() returns true at once for the 0 bytes left.
                if (readAt(fd, bytes.data() + had, size - had, had)) copy = decode(bytes);
            }
        }
    }
    ::close(fd);
    return copy;
}

bool Recovery::isCollectionFile(const QString &path) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char header[CollectionFile::HeaderSize];
    std::optional<qint64> size;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAt(fd, header, sizeof header, 0))
        size = CollectionFile::sizeOf(QByteArrayView(header, sizeof header));
    ::close(fd);
    // Links are followed here, unlike in read(), and bytes beyond the stated size are allowed; a
    // file shorter than that size is not.
    return size && *size <= st.st_size;
}

QString Recovery::setAsideText(const QStringList &paths) {
    if (paths.isEmpty()) return {};
    if (paths.size() == 1)
        return QStringLiteral("Нечитаемая копия отложена: ") + native(paths.front());
    return QStringLiteral("Нечитаемые копии отложены (%1): ").arg(paths.size()) +
           native(QFileInfo(paths.front()).path());
}

std::vector<Recovery::Copy> Recovery::orphans() {
    std::vector<Copy> found;
    // The list describes the latest call only.
    m_setAside.clear();
    if (!isActive()) return found;
    const QDir dir(m_dir);
    QStringList ids;
    // Every kind of entry: what is not a copy is set aside, not passed over.
    for (const QString &name :
         dir.entryList({QStringLiteral("*.recovery"), QStringLiteral("*.lock")},
                       QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        // A copy and its lock share the name before the last dot, so the pair gives one id. This
        // program's own id and those already reserved are left out.
        const QString id = name.left(name.lastIndexOf(u'.'));
        if (id != m_id && !m_reserved.count(id) && !ids.contains(id)) ids << id;
    }
    for (const QString &id : ids) {
        // A lock that is no plain file could hold up the start when read.
        const QString lockPath = pathOf(id, ".lock");
        struct stat st {};
        if (::lstat(QFile::encodeName(lockPath).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            const QString aside = putAside(lockPath);
            // With an odd entry still in the lock's place the copy cannot be reserved, so it is
            // left untouched.
            if (aside.isEmpty()) continue;
            m_setAside << aside;
        }
        auto lock = std::make_unique<QLockFile>(lockPath);
        lock->setStaleLockTime(0);
        // The lock is taken before the copy is read, so its owner cannot be writing meanwhile and
        // no other program can offer the same copy.
        if (!lock->tryLock(0)) continue; // its program is still running
        const QString path = pathOf(id, ".recovery");
        bool missing = false;
        std::optional<Copy> copy = read(path, &missing);
        if (!copy) {
            // Only the lock and the temporaries of a write cut short are left
            // to tidy; what cannot be read may still be worth something.
            if (!missing) {
                const QString aside = putAside(path);
                if (!aside.isEmpty()) m_setAside << aside;
            }
            talmera::SafeFile::removeLeftovers(path);
            continue; // the lock goes with `lock`
        }
        // The id comes from the file name; decode() does not fill it.
        copy->id = id;
        // Holding the lock here reserves the copy beyond this call, until adopt() or drop() erases
        // the entry.
        m_reserved[id] = std::move(lock);
        found.push_back(std::move(*copy));
    }
    std::sort(found.begin(), found.end(),
              [](const Copy &a, const Copy &b) { return a.written > b.written; });
    return found;
}

void Recovery::adopt(const QString &id) {
    const auto it = m_reserved.find(id);
    if (it == m_reserved.end()) return;
    // A write or removal still queued for this program's own copy would otherwise hit the adopted
    // one.
    m_worker.waitForDone();
    const QString from = pathOf(id, ".recovery");
    // QFile::rename does not replace an existing file, so this program's own copy has to go first.
    QFile::remove(copyPath());
    if (!QFile::rename(from, copyPath())) QFile::remove(from);
    talmera::SafeFile::removeLeftovers(from);
    // Erasing the entry releases the lock. It comes last, so no other program finds the orphan
    // unlocked while its files are being moved.
    m_reserved.erase(it);
}

void Recovery::drop(const QString &id) {
    const auto it = m_reserved.find(id);
    if (it == m_reserved.end()) return;
    // No wait for the worker is needed: its jobs touch only this program's own copy. The lock
    // again goes last.
    const QString path = pathOf(id, ".recovery");
    QFile::remove(path);
    talmera::SafeFile::removeLeftovers(path);
    m_reserved.erase(it);
}
