/*
 * Takes a fingerprint of a file from one stat call, and turns it into a line of text and back so
 * that a stored one can be compared with a fresh one.
 */
#include "FileStamp.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

FileStamp FileStamp::of(const QString &path) {
    FileStamp s;
    struct stat st {};
    // Any failure of stat, not only a missing file, gives the default stamp with exists false.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.exists = true;
    s.size = st.st_size;
    s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    return s;
}

QString FileStamp::toText() const {
    if (!exists) return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(size)
        .arg(modified)
        .arg(changed)
        .arg(device)
        .arg(inode);
}

FileStamp FileStamp::fromText(const QString &text) {
    const QStringList parts = text.split(u' ');
    FileStamp s;
    if (parts.size() != 5) return s;
    bool ok[5] = {};
    s.size = parts[0].toLongLong(&ok[0]);
    s.modified = parts[1].toLongLong(&ok[1]);
    s.changed = parts[2].toLongLong(&ok[2]);
    s.device = parts[3].toULongLong(&ok[3]);
    s.inode = parts[4].toULongLong(&ok[4]);
    // One bad number discards the numbers already parsed, so the result equals the stamp of no
    // file.
    for (bool b : ok)
        if (!b) return FileStamp();
    s.exists = true;
    return s;
}
