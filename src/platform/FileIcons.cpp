/*
 * Picks file icons and type names by looking the name's extension up in the MIME database, so a
 * regular file's contents are not read.
 */
#include "FileIcons.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace talmera {

namespace {

QMimeType byName(const QFileInfo &info) {
    return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

} // namespace

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const {
    // A root is a directory too, so it is tested first to get the drive icon.
    if (info.isRoot()) return icon(Drive);
    if (info.isDir()) return icon(Folder);
    if (info.isFile()) {
        const QMimeType type = byName(info);
        QIcon themed = QIcon::fromTheme(type.iconName());
        // The theme may lack the exact type's icon: the broader kind is tried next, then the plain
        // file icon.
        if (themed.isNull()) themed = QIcon::fromTheme(type.genericIconName());
        if (!themed.isNull()) return themed;
    }
    return icon(File);
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const {
    // Drives, folders and special files: named from what the system says of
    // them, without opening them.
    if (!info.isFile() || info.isRoot()) return QFileIconProvider::type(info);
    const QMimeType type = byName(info);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

NameOnlyIconProvider *NameOnlyIconProvider::instance() {
    static NameOnlyIconProvider provider;
    return &provider;
}

} // namespace talmera
