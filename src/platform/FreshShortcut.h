#pragma once

#include <QKeySequence>

#include <functional>

class QAction;
class QWidget;

namespace talmera {

// Binds `key` to `action` so that the command states are recomputed by `refresh`
// first, and the action runs only if it is then still enabled. The action shows
// the key in its menu but does not own the shortcut: Qt's own action shortcuts
// skip disabled actions without recomputing anything.
void bindFreshShortcut(QWidget *window, QAction *action, const QKeySequence &key,
                       std::function<void()> refresh);

} // namespace talmera
