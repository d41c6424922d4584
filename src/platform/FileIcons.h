#pragma once

#include <QFileIconProvider>

namespace talmera {

// Pictures and type names of the file dialogs from a file's name alone. Qt's
// own provider reads a file's first bytes to tell its type, and a read can
// block for good: a device, a pipe, a file of /proc, a slow network mount.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

    // The one the program's file dialogs share.
    static NameOnlyIconProvider *instance();
};

} // namespace talmera
