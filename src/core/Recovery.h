#pragma once

#include "CollectionFile.h"
#include "FileStamp.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLockFile;

// Recovery copies: the unsaved collection of each running program, written a
// few seconds after its last change into a directory of the user's, so that
// a crash, a kill or a logout loses nothing. Each program holds a lock of its
// own there for as long as it runs; a copy whose lock nobody holds belongs to
// a program that has ended and may be taken over. Copies are encoded and
// written on a worker thread, from a snapshot taken on the caller's thread.
class Recovery : public QObject {
    Q_OBJECT
public:
    // What a copy holds: the collection and the file it belongs to, with what
    // that file looked like when it was last opened or saved.
    struct Snapshot {
        Collection collection;
        QString fileName;
        FileStamp stamp;
    };
    // A copy left by a program that is no longer running.
    struct Copy {
        QString id;
        QDateTime written;
        Snapshot snapshot;
    };
    // Gives the snapshot to keep, or nothing when there is nothing unsaved.
    using Source = std::function<std::optional<Snapshot>()>;

    // Takes this program's lock in `dir`, creating the directory. A `dir`
    // that is a symbolic link is used as it is, never made private, and only
    // when it leads to a directory of this user's that nobody else may write.
    Recovery(const QString &dir, Source source, QObject *parent = nullptr);
    ~Recovery() override;

    // False when the directory or the lock could not be made: nothing is kept
    // until a later copy finds them usable.
    bool isActive() const { return m_lock != nullptr; }
    QString directory() const { return m_dir; }
    // This program's copy.
    QString copyPath() const;

    // A copy is written `quietMs` after the last change, and during a long
    // run of changes at the latest `longestMs` after the first unwritten one.
    void setDelays(int quietMs, int longestMs);
    // The collection has changed.
    void changed();
    // Writes the copy at once and waits for it.
    bool writeNow();
    // The program is ending without its save question: from now on nothing
    // is written or removed.
    void end();
    // The changes were saved or given up: the copy goes.
    void discard();
    // Waits until every copy asked for is written or removed.
    void wait();

    // The copies of programs that are no longer running, newest first. Each is
    // reserved for this program until it is adopted or dropped. Copies that
    // cannot be read are never offered and never deleted: they are renamed
    // to NAME.unreadable beside the others, and setAside() lists them.
    std::vector<Copy> orphans();
    QStringList setAside() const { return m_setAside; }
    // What the status line says of them; empty when there are none.
    static QString setAsideText(const QStringList &paths);
    // The orphan becomes this program's own copy.
    void adopt(const QString &id);
    // The orphan is removed.
    void drop(const QString &id);

    // The bytes of a copy, and back.
    static QByteArray encodeHeader(const Snapshot &s, const QDateTime &written);
    static std::optional<Copy> decode(QByteArrayView bytes);
    // Reads a copy from a regular file, never through a symbolic link and no
    // further than its header says it holds. `missing` tells that there is
    // no file at all, as against one that cannot be read.
    static std::optional<Copy> read(const QString &path, bool *missing = nullptr);
    // A regular file that holds a collection; read no further than its header.
    static bool isCollectionFile(const QString &path);

    // The status texts of copies that fail and of copies that work again.
    static QString failureText(const QString &reason);
    static QString workingAgainText();

signals:
    void written();
    void failed(const QString &reason);
    // A text for the status line, told once when copies stop being written
    // and once when they are written again.
    void notice(const QString &text);

private:
    bool activate();
    void report(const QString &error);
    QString reasonOf(const QString &error) const;
    void writeLater();
    void enqueue(std::function<void()> job);
    QString pathOf(const QString &id, const char *suffix) const;

    QString m_dir;
    QString m_id;
    Source m_source;
    std::unique_ptr<QLockFile> m_lock;
    std::map<QString, std::unique_ptr<QLockFile>> m_reserved;
    QTimer m_quiet, m_longest;
    QThreadPool m_worker;
    bool m_ended = false;
    // Why the directory or the lock could not be made.
    QString m_problem;
    bool m_failing = false;
    QStringList m_setAside;
    // A copy is being written; another was asked for meanwhile. Asked-for
    // copies wait for the one being written rather than pile up behind it.
    bool m_writing = false;
    bool m_again = false;
};
