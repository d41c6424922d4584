#pragma once

#include <QStatusBar>

class QLabel;
class QProgressBar;

// A status bar that shows one line of text until the next command replaces it.
// (QStatusBar's own message is wiped whenever a menu item is hovered.)
class TStatusLine : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusLine(QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    // A bar at the right end, made when first shown.
    void showProgress(int percent);
    void hideProgress();

private:
    QLabel *m_label;
    QProgressBar *m_bar = nullptr;
};
