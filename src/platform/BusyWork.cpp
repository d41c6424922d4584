/*
 * Runs a long job on a second thread while a local event loop keeps the windows alive. The worker
 * reports through two atomic counters, a 50 ms timer on the calling thread turns them into a
 * percentage, and a filter on the application swallows input until the job ends. A busy flag lets
 * deferred calls wait their turn.
 */
#include "BusyWork.h"

#include "StatusLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

namespace talmera {

namespace {

bool g_busy = false;

// Work shorter than this shows its text only.
constexpr qint64 BarAfterMs = 300;

// Swallows what would start a command.
class InputRefusal : public QObject {
public:
    InputRefusal() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputRefusal() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return true;
        // The event must be ignored as well as filtered: a close event starts out accepted, and
        // would still close the window.
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

bool busy() {
    return g_busy;
}

void whenNotBusy(QObject *context, std::function<void()> f) {
    // While busy, looks again a little later rather than at every turn.
    QTimer::singleShot(g_busy ? 20 : 0, context, [context, f = std::move(f)]() mutable {
        if (g_busy)
            whenNotBusy(context, std::move(f));
        else
            f();
    });
}

void runBusy(TStatusLine *status, const QString &text,
             const std::function<void(const BusyProgress &)> &work) {
    const QString before = status->text();
    status->setText(text);
    std::atomic<qint64> done{0}, total{0};
    std::exception_ptr error;
    QEventLoop loop;
    const InputRefusal refusal;
    g_busy = true;

    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 t = total.load();
        // A zero total means nothing is reported yet, and would divide by zero. 150 of 600 gives
        // 25, and the cap holds at 100.
        if (clock.elapsed() >= BarAfterMs && t > 0)
            status->showProgress(int(qMin<qint64>(100, done.load() * 100 / t)));
    });
    tick.start();
    std::thread worker([&] {
        try {
            work([&](qint64 d, qint64 t) {
                done = d;
                total = t;
            });
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over to the caller.
            error = std::current_exception();
        }
        // Queued, so that a job finishing before exec() starts still ends the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    tick.stop();
    g_busy = false;
    status->hideProgress();
    status->setText(before);
    if (error) std::rethrow_exception(error);
}

} // namespace talmera
