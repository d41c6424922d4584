#include "StatusLine.h"

#include <QLabel>

TStatusLine::TStatusLine(QWidget *parent) : QStatusBar(parent), m_label(new QLabel(this)) {
    m_label->setObjectName(QStringLiteral("StatusText"));
    m_label->setContentsMargins(4, 0, 4, 0);
    addWidget(m_label, 1);
    setSizeGripEnabled(true);
}

QString TStatusLine::text() const {
    return m_label->text();
}

void TStatusLine::setText(const QString &text) {
    m_label->setText(text);
}
