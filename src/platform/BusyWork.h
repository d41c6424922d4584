#pragma once

#include <QString>

#include <functional>

class QObject;

class TStatusLine;

namespace talmera {

// Told the work done and the work in all; called on the working thread.
using BusyProgress = std::function<void(qint64 done, qint64 total)>;

// Runs `work` on a thread of its own and waits for it in an event loop: the
// windows stay painted and answer the window system, the status line shows
// `text` and, once the work has taken a moment, a progress bar. Input to the
// program's windows (keys, shortcuts, clicks, closing) is refused meanwhile,
// so no other command can start. An exception from `work` comes out here.
// The status line shows its earlier text again afterwards.
void runBusy(TStatusLine *status, const QString &text,
             const std::function<void(const BusyProgress &)> &work);

// True while runBusy is waiting.
bool busy();

// Runs `f` from the event loop once no work of runBusy is going on: for what a
// timer starts (a question, say), which must not come in the middle of an
// Open or a Save.
void whenNotBusy(QObject *context, std::function<void()> f);

} // namespace talmera
