#include "FreshShortcut.h"

#include "Guard.h"

#include <QAction>
#include <QShortcut>
#include <QWidget>

namespace talmera {

void bindFreshShortcut(QWidget *window, QAction *action, const QKeySequence &key,
                       std::function<void()> refresh) {
    // Shown in the menu only: a widget-context shortcut on a menu item never fires.
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
    auto *shortcut = new QShortcut(key, window);
    shortcut->setObjectName(action->objectName() + QStringLiteral("Shortcut"));
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, action,
                     [action, refresh = std::move(refresh)] {
                         guarded(refresh);
                         if (action->isEnabled()) action->trigger();
                     });
}

} // namespace talmera
