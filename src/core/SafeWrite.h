#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

namespace talmera {

// Writes every byte of `data` to `file`, going on after short writes; false as
// soon as the system takes no more (a full disk, a file size limit). Use it on
// an unbuffered device: a buffer would report a short write too late.
bool writeFully(QIODevice &file, QByteArrayView data);

// A file that replaces its target only once it is written completely. The
// bytes go to a temporary beside the target: an unnamed one where the file
// system has O_TMPFILE, else a hidden file named after the target and this
// program (".NAME.talmera-XXXXXX"). A save that fails removes its temporary
// at once; one cut short by a crash leaves it, and the next save to the same
// place removes it, unless a save still running holds it. The new file keeps
// the owner, group and mode of the file it replaces wherever this process
// may set them.
class SafeFile : public QIODevice {
public:
    explicit SafeFile(const QString &target);
    ~SafeFile() override;

    // Only WriteOnly; the file is always unbuffered.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // The bytes written so far.
    qint64 size() const override { return m_written; }
    // Puts the file in place of the target. False, with the reason in
    // errorString(), when it could not; the target is then untouched.
    bool commit();
    // Drops what was written; the target is untouched.
    void cancelWriting();

    // The temporaries of saves to `target` begin with this name.
    static QByteArray temporaryPrefix(const QString &target);
    // Removes the temporaries that earlier saves to `target` left behind.
    static void removeLeftovers(const QString &target);
    // Tests take the path of file systems without O_TMPFILE on any machine.
    static void forceNamedTemporaries(bool on);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override;

private:
    bool fail(int error);
    void drop();

    QString m_target;      // as given
    QByteArray m_final;    // where the file goes: the target, or what its link points to
    QByteArray m_tempName; // empty for an unnamed temporary
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_replacing = false;
};

// Keeps the other saves of this program to one file waiting while held: from
// the look that tells whether another program changed the file to the rename
// that replaces it, so the later of two saves sees the earlier one's file. It
// is an advisory lock on a hidden file beside the target, ".NAME.talmera-lock",
// made with the target's mode (whoever may read the collection may lock it)
// and removed again when let go.
class SaveLock {
public:
    explicit SaveLock(const QString &target);
    ~SaveLock();
    SaveLock(const SaveLock &) = delete;
    SaveLock &operator=(const SaveLock &) = delete;

    // Waits a bounded time for another save to let go. False when no lock
    // could be had: a file system without locks, a directory where the lock
    // file cannot be made, a save that held it all that time. The caller then
    // goes on without it, as a program without locks would.
    bool acquire();
    // The same, waiting no longer than `milliseconds` either.
    bool acquire(int milliseconds);
    void release();
    bool held() const { return m_fd >= 0; }

    // Where the lock of saves to `target` lives.
    static QByteArray lockPath(const QString &target);
    // The longest wait of acquire(), in milliseconds; tests shorten it.
    static void setLongestWait(int milliseconds);

private:
    QString m_target;
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace talmera
