/*
 * Answers where the executable lives: a directory set by a test wins over Qt's own answer, and a
 * missing final slash is added.
 */
#include "AppDir.h"

#include <QCoreApplication>
#include <QDir>

namespace talmera {

namespace {
QString &overrideDir() {
    static QString dir;
    return dir;
}
} // namespace

QString executableDir() {
    QString dir = overrideDir().isEmpty() ? QCoreApplication::applicationDirPath() : overrideDir();
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir;
}

void setExecutableDirForTesting(const QString &dir) {
    overrideDir() = dir;
}

} // namespace talmera
