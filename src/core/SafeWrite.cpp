#include "SafeWrite.h"

#include <QFileDevice>

namespace talmera {

bool writeFully(QFileDevice &file, QByteArrayView data) {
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

} // namespace talmera
