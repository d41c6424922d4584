#pragma once

#include <QString>

#include <functional>

class QObject;

namespace talmera {

// Hands a local file to the desktop's opener (xdg-open) and goes on without
// waiting for the program it starts. `failed` runs, later, when the opener
// reports that no program took the file: none is named for its type, or the
// one named did not start. The opener may stay until that program ends; a
// program that ran for a while and then ended with an error is no failure.
// `context` owns the opener's process.
void openDocument(QObject *context, const QString &path, std::function<void()> failed);

} // namespace talmera
