#pragma once

#include <QString>

namespace talmera {

// The directory of the running executable, with its trailing separator: the
// settings file and the help document live there, whatever the current directory.
QString executableDir();

// Tests put the executable's directory somewhere of their own; an empty text
// goes back to the real one. Not reachable by users.
void setExecutableDirForTesting(const QString &dir);

} // namespace talmera
