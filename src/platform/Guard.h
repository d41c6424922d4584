#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

namespace talmera {

// The application title: the caption of the error display and of the taskbar entry.
QString applicationTitle();

// The standard error display: an error box with the application title as caption,
// the text with a full stop at its end, and one OK button.
void showError(const QString &text);

// Runs `f`, showing any error it raises. Returns true when `f` ran to its end.
// No exception leaves this function, so none can cross Qt's event loop.
bool guarded(const std::function<void()> &f) noexcept;

// connect() whose slot runs inside guarded(). The slot takes no arguments: no
// handler of this program looks at what its signal carries beyond what it binds.
template <typename Sender, typename Signal, typename Slot>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, const QObject *context,
                                       Slot slot) {
    return QObject::connect(sender, signal, context, [slot = std::move(slot)]() { guarded(slot); });
}

} // namespace talmera
