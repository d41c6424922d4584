#pragma once

#include <QString>

// What the file system tells about a file without reading it: enough to see
// that another program has written it since. Any write changes the change
// time, which no program can set back, and a file put in place by renaming
// has a new inode, so content rewritten at the same size and modification
// time shows too.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0;  // the same, for the inode's change time
    quint64 device = 0;
    quint64 inode = 0;

    static FileStamp of(const QString &path);

    // One line of numbers, and back; a text that does not parse is no file.
    QString toText() const;
    static FileStamp fromText(const QString &text);

    bool operator==(const FileStamp &) const = default;
};
