#pragma once

#include <QKeySequence>

#include <functional>

class QAction;
class QWidget;

namespace talmera {

// Binds `key` to `action` so that the command states are recomputed by `refresh`
// first, and the action runs only if it is then still enabled. The menu shows
// the key as the action's own.
//
// One key, one live shortcut: two live shortcuts on the same key are ambiguous
// and neither runs. While the action is enabled its own shortcut is the live
// one; while it is disabled (Qt skips disabled actions without recomputing
// anything) a stand-in on the window takes the key instead.
void bindFreshShortcut(QWidget *window, QAction *action, const QKeySequence &key,
                       std::function<void()> refresh);

} // namespace talmera
