#include "ReleaseButton.h"

#include <QMouseEvent>

ReleaseButton::ReleaseButton(QWidget *parent) : QToolButton(parent) {
    // A right press must reach the button, not open the toolbar's own menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void ReleaseButton::mousePressEvent(QMouseEvent *event) {
    QToolButton::mousePressEvent(event);
    event->accept();
}

void ReleaseButton::mouseReleaseEvent(QMouseEvent *event) {
    QToolButton::mouseReleaseEvent(event);
    event->accept();
    if (isEnabled() && rect().contains(event->position().toPoint())) emit mouseUp(event->button());
}
