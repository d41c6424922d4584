#pragma once

#include <QByteArrayView>

class QFileDevice;

namespace talmera {

// Writes every byte of `data` to `file`, going on after short writes; false as
// soon as the system takes no more (a full disk, a file size limit). Use it on
// a file opened Unbuffered: Qt's write buffer reports a short write at commit
// time as success, and QSaveFile would then put a truncated file in place.
bool writeFully(QFileDevice &file, QByteArrayView data);

} // namespace talmera
