#include "SafeWrite.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talmera {

namespace {

std::atomic<bool> g_forceNamed{false};
// Long enough for another copy to write a large collection to a slow disk.
std::atomic<int> g_longestLockWait{20000};

constexpr char kMark[] = ".talmera-";
constexpr int kRandomLength = 6;
// Room for the mark and the random part within a name of at most 255 bytes.
constexpr int kLongestBase = 200;

QByteArray directoryOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseOf(const QByteArray &path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The temporary's name in the target's directory without the random part.
QByteArray prefixFor(const QByteArray &final) {
    QByteArray base = baseOf(final);
    if (base.size() > kLongestBase) {
        // Cut at the start of a UTF-8 sequence, never inside one.
        qsizetype cut = kLongestBase;
        while (cut > 0 && (uchar(base.at(cut)) & 0xC0) == 0x80)
            --cut;
        base.truncate(cut);
    }
    return '.' + base + kMark;
}

bool isRandomPart(const char *s) {
    for (int i = 0; i < kRandomLength; ++i) {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return s[kRandomLength] == '\0';
}

QByteArray randomPart() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray s(kRandomLength, '\0');
    for (char &c : s)
        c = alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))];
    return s;
}

// Creates a new hidden temporary beside `final`, locked for as long as it is open.
int createNamed(const QByteArray &final, mode_t mode, QByteArray *name) {
    const QByteArray prefix = directoryOf(final) + '/' + prefixFor(final);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = prefix + randomPart();
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// The path the bytes finally go to: a link is followed, so it keeps pointing
// at the collection.
QByteArray finalPath(const QString &target) {
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        return QFile::encodeName(canonical.isEmpty() ? info.symLinkTarget() : canonical);
    }
    return QFile::encodeName(target);
}

mode_t currentUmask() {
    // Read from the kernel: setting and restoring it would race other threads.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

} // namespace

bool writeFully(QIODevice &file, QByteArrayView data) {
    const char *p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const qint64 n = file.write(p, left);
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

SafeFile::SafeFile(const QString &target) : m_target(target) {}

SafeFile::~SafeFile() {
    if (m_fd >= 0) drop();
}

void SafeFile::forceNamedTemporaries(bool on) {
    g_forceNamed = on;
}

QByteArray SafeFile::temporaryPrefix(const QString &target) {
    return prefixFor(finalPath(target));
}

void SafeFile::removeLeftovers(const QString &target) {
    const QByteArray final = finalPath(target);
    const QByteArray dirPath = directoryOf(final);
    const QByteArray prefix = prefixFor(final);
    DIR *dir = ::opendir(dirPath.constData());
    if (!dir) return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strncmp(name, prefix.constData(), size_t(prefix.size())) != 0 ||
            !isRandomPart(name + prefix.size()))
            continue;
        const QByteArray path = dirPath + '/' + name;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // A save still running holds its temporary locked. Where the file
            // system has no locks, only a temporary untouched for an hour is old.
            bool leftover = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (!leftover && errno != EWOULDBLOCK) leftover = now - st.st_mtim.tv_sec > 3600;
            if (leftover) ::unlink(path.constData());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

bool SafeFile::fail(int error) {
    setErrorString(qt_error_string(error));
    return false;
}

bool SafeFile::open(OpenMode mode) {
    if (isOpen() || (mode & ~(WriteOnly | Unbuffered | Truncate)) != 0 || !(mode & WriteOnly)) {
        setErrorString(QStringLiteral("Unsupported open mode"));
        return false;
    }
    m_final = finalPath(m_target);
    m_written = 0;
    struct stat st {};
    m_replacing = ::stat(m_final.constData(), &st) == 0;
    if (m_replacing && S_ISDIR(st.st_mode)) return fail(EISDIR);
    removeLeftovers(m_target);
    // A new file gets the mode a plain create gives; a replacing one its
    // target's, set at commit, and until then no one else may read it.
    const mode_t createMode = m_replacing ? 0600 : 0666;
    m_tempName.clear();
#ifdef O_TMPFILE
    if (!g_forceNamed)
        m_fd =
            ::open(directoryOf(m_final).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX | LOCK_NB);
#endif
    if (m_fd < 0) m_fd = createNamed(m_final, createMode, &m_tempName);
    if (m_fd < 0) return fail(errno);
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 SafeFile::writeData(const char *data, qint64 length) {
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, data + done, size_t(length - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += n;
    }
    m_written += done;
    return done;
}

void SafeFile::drop() {
    if (!m_tempName.isEmpty()) ::unlink(m_tempName.constData());
    m_tempName.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (isOpen()) QIODevice::close();
}

void SafeFile::cancelWriting() {
    drop();
}

bool SafeFile::commit() {
    if (m_fd < 0) {
        setErrorString(QStringLiteral("Not open"));
        return false;
    }
    if (::fsync(m_fd) != 0) {
        const int error = errno;
        drop();
        return fail(error);
    }
    // The owner first: changing it clears the set-id bits of the mode.
    struct stat old {};
    if (::stat(m_final.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        struct stat mine {};
        if (::fstat(m_fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            ::fchown(m_fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(m_fd, uid_t(-1), old.st_gid) != 0) {
            // Neither is ours to give: the file becomes this user's.
        }
        if (::fchmod(m_fd, old.st_mode & 07777) != 0) {
            // Only the mode a new file gets.
        }
    }
    if (m_tempName.isEmpty()) {
        // An unnamed temporary gets a name of its own first: a link cannot
        // replace an existing file, a rename can.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        const QByteArray prefix = directoryOf(m_final) + '/' + prefixFor(m_final);
        int error = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = prefix + randomPart();
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(),
                         AT_SYMLINK_FOLLOW) == 0) {
                m_tempName = candidate;
                break;
            }
            error = errno;
            if (error != EEXIST) break;
        }
        if (m_tempName.isEmpty()) {
            drop();
            return fail(error);
        }
    }
    if (::rename(m_tempName.constData(), m_final.constData()) != 0) {
        const int error = errno;
        drop();
        return fail(error);
    }
    m_tempName.clear();
    // The rename itself reaches the disk only with its directory.
    const int dir = ::open(directoryOf(m_final).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    drop();
    return true;
}

SaveLock::SaveLock(const QString &target) : m_target(target) {}

SaveLock::~SaveLock() {
    release();
}

void SaveLock::setLongestWait(int milliseconds) {
    g_longestLockWait = milliseconds;
}

QByteArray SaveLock::lockPath(const QString &target) {
    const QByteArray final = finalPath(target);
    return directoryOf(final) + '/' + prefixFor(final) + "lock";
}

bool SaveLock::acquire() {
    return acquire(g_longestLockWait);
}

bool SaveLock::acquire(int milliseconds) {
    release();
    m_path = lockPath(m_target);
    struct stat target {};
    const mode_t mode =
        ::stat(finalPath(m_target).constData(), &target) == 0 && S_ISREG(target.st_mode)
            ? (target.st_mode & 0666) | 0600
            : 0666 & ~currentUmask();
    QDeadlineTimer deadline(std::min(milliseconds, g_longestLockWait.load()));
    for (;;) {
        // Never through a link, never blocking on a FIFO planted under the name.
        constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::open(m_path.constData(), flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(m_path.constData(), flags | O_CREAT | O_EXCL, mode);
            // Made to the mode asked for whatever the umask, so that the other
            // users of a shared collection can lock it too.
            if (fd >= 0)
                ::fchmod(fd, mode);
            else if (errno == EEXIST)
                continue;
        }
        if (fd < 0) return false;
        struct stat mine {};
        if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            ::close(fd);
            return false;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK &&
               !deadline.hasExpired())
            QThread::msleep(5);
        if (locked != 0) {
            ::close(fd);
            return false;
        }
        // The save before may have removed the file as it let go: a lock on
        // that one keeps no one out.
        struct stat now {};
        if (::stat(m_path.constData(), &now) == 0 && now.st_dev == mine.st_dev &&
            now.st_ino == mine.st_ino) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
        if (deadline.hasExpired()) return false;
    }
}

void SaveLock::release() {
    if (m_fd < 0) return;
    // Removed while still held, so no clutter stays beside the collection;
    // a save waiting on it sees that and makes a fresh one.
    struct stat mine {};
    struct stat now {};
    if (::fstat(m_fd, &mine) == 0 && ::stat(m_path.constData(), &now) == 0 &&
        now.st_dev == mine.st_dev && now.st_ino == mine.st_ino)
        ::unlink(m_path.constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace talmera
