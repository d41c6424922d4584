#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGHUP, what a logout or a shutdown sends, delivered through the
// event loop: the handler only writes the signal's number into a pipe, and
// `received` is emitted from the loop that reads it.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signal);

private:
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
};
