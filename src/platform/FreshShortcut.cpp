#include "FreshShortcut.h"

#include "Guard.h"

#include <QAction>
#include <QEvent>
#include <QShortcut>
#include <QWidget>

namespace talmera {

namespace {

// Takes the key from the action's own shortcut and from its stand-in alike.
class FreshShortcut : public QObject {
public:
    FreshShortcut(QWidget *window, QAction *action, const QKeySequence &key,
                  std::function<void()> refresh)
        : QObject(action), m_action(action), m_refresh(std::move(refresh)),
          m_standIn(new QShortcut(key, window)) {
        m_standIn->setObjectName(action->objectName() + QStringLiteral("Shortcut"));
        m_standIn->setContext(Qt::WindowShortcut);
        m_standIn->setEnabled(!action->isEnabled());
        connect(m_standIn, &QShortcut::activated, this, &FreshShortcut::run);
        connect(action, &QAction::enabledChanged, m_standIn,
                [this](bool enabled) { m_standIn->setEnabled(!enabled); });
        // The window's context, not the menu's: a menu item's own context would
        // follow the menu bar, and the bar holds the focus after a menu is closed.
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_action || event->type() != QEvent::Shortcut) return false;
        run();
        return true;
    }

private:
    void run() {
        guarded(m_refresh);
        if (m_action->isEnabled()) m_action->trigger();
    }

    QAction *m_action;
    std::function<void()> m_refresh;
    QShortcut *m_standIn;
};

} // namespace

void bindFreshShortcut(QWidget *window, QAction *action, const QKeySequence &key,
                       std::function<void()> refresh) {
    new FreshShortcut(window, action, key, std::move(refresh));
}

} // namespace talmera
