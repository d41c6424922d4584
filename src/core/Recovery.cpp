#include "Recovery.h"

#include "SafeWrite.h"
#include "TalmeraError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>

#include <algorithm>

namespace {

constexpr char kMagic[] = "Talmera recovery copy 1";
constexpr qsizetype kLongestHeader = 1 << 16;

// Writes one copy; on the worker thread.
QString writeCopy(const QString &path, const QByteArray &header, const Collection &c) {
    talmera::SafeFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    bool ok = talmera::writeFully(file, header);
    try {
        if (ok)
            CollectionFile::encode(c, 1 << 20, [&](QByteArrayView piece) {
                ok = talmera::writeFully(file, piece);
                return ok;
            });
    } catch (const talmera::Error &e) {
        return e.text();
    }
    if (!ok) return file.errorString();
    return file.commit() ? QString() : file.errorString();
}

} // namespace

Recovery::Recovery(const QString &dir, Source source, QObject *parent)
    : QObject(parent), m_dir(dir), m_source(std::move(source)) {
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    m_quiet.setSingleShot(true);
    m_longest.setSingleShot(true);
    setDelays(3000, 15000);
    connect(&m_quiet, &QTimer::timeout, this, &Recovery::writeLater);
    connect(&m_longest, &QTimer::timeout, this, &Recovery::writeLater);

    if (!QDir().mkpath(m_dir)) return;
    // Unsaved work is the user's alone.
    QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_id = QStringLiteral("%1-%2")
               .arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    auto lock = std::make_unique<QLockFile>(pathOf(m_id, ".lock"));
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) m_lock = std::move(lock);
}

Recovery::~Recovery() {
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
    if (!isActive() || m_ended) return;
    m_quiet.start();
    if (!m_longest.isActive()) m_longest.start();
}

void Recovery::enqueue(std::function<void()> job) {
    m_worker.start(std::move(job));
}

void Recovery::writeLater() {
    m_quiet.stop();
    m_longest.stop();
    if (!isActive() || m_ended) return;
    if (m_writing) {
        m_again = true;
        return;
    }
    std::optional<Snapshot> s = m_source();
    if (!s) return;
    const QByteArray header = encodeHeader(*s, QDateTime::currentDateTimeUtc());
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
                m_writing = false;
                if (error.isEmpty())
                    emit written();
                else
                    emit failed(error);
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
    if (!isActive() || m_ended) return false;
    m_worker.waitForDone();
    std::optional<Snapshot> s = m_source();
    if (!s) return false;
    const QString error =
        writeCopy(copyPath(), encodeHeader(*s, QDateTime::currentDateTimeUtc()), s->collection);
    if (!error.isEmpty()) emit failed(error);
    return error.isEmpty();
}

void Recovery::end() {
    m_quiet.stop();
    m_longest.stop();
    m_ended = true;
}

void Recovery::discard() {
    m_quiet.stop();
    m_longest.stop();
    m_again = false;
    if (!isActive() || m_ended) return;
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
    h += "\nfile: " + s.fileName.toUtf8().toPercentEncoding();
    h += "\nwritten: " + written.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    h += "\nstamp: " + s.stamp.toText().toLatin1();
    h += "\n\n";
    return h;
}

std::optional<Recovery::Copy> Recovery::decode(QByteArrayView bytes) {
    const qsizetype end = bytes.first(std::min(bytes.size(), kLongestHeader)).indexOf("\n\n");
    if (end < 0) return std::nullopt;
    const QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    if (lines.value(0) != kMagic) return std::nullopt;
    Copy c;
    bool hasFile = false;
    for (const QByteArray &line : lines.mid(1)) {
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
    std::optional<Collection> collection = CollectionFile::decode(bytes.sliced(end + 2));
    if (!hasFile || !c.written.isValid() || !collection) return std::nullopt;
    c.snapshot.collection = std::move(*collection);
    return c;
}

std::vector<Recovery::Copy> Recovery::orphans() {
    std::vector<Copy> found;
    if (!isActive()) return found;
    const QDir dir(m_dir);
    QStringList ids;
    for (const QString &name :
         dir.entryList({QStringLiteral("*.recovery"), QStringLiteral("*.lock")}, QDir::Files)) {
        const QString id = name.left(name.lastIndexOf(u'.'));
        if (id != m_id && !m_reserved.count(id) && !ids.contains(id)) ids << id;
    }
    for (const QString &id : ids) {
        auto lock = std::make_unique<QLockFile>(pathOf(id, ".lock"));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) continue; // its program is still running
        const QString path = pathOf(id, ".recovery");
        QFile file(path);
        std::optional<Copy> copy;
        if (file.open(QIODevice::ReadOnly)) copy = decode(file.readAll());
        if (!copy) {
            // Nothing there, or nothing that can be read: only the lock and
            // the temporaries of a write cut short are left to tidy.
            file.close();
            QFile::remove(path);
            talmera::SafeFile::removeLeftovers(path);
            continue; // the lock goes with `lock`
        }
        copy->id = id;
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
    m_worker.waitForDone();
    const QString from = pathOf(id, ".recovery");
    QFile::remove(copyPath());
    if (!QFile::rename(from, copyPath())) QFile::remove(from);
    talmera::SafeFile::removeLeftovers(from);
    m_reserved.erase(it);
}

void Recovery::drop(const QString &id) {
    const auto it = m_reserved.find(id);
    if (it == m_reserved.end()) return;
    const QString path = pathOf(id, ".recovery");
    QFile::remove(path);
    talmera::SafeFile::removeLeftovers(path);
    m_reserved.erase(it);
}
