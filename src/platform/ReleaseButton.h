#pragma once

#include <QToolButton>

// A toolbar button whose command runs when any mouse button (left, right or
// middle) is released over it. A disabled button gets no mouse events at all.
class ReleaseButton : public QToolButton {
    Q_OBJECT
public:
    explicit ReleaseButton(QWidget *parent = nullptr);

signals:
    void mouseUp(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
