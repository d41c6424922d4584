#include "StatusLine.h"

#include <QLabel>
#include <QProgressBar>

TStatusLine::TStatusLine(QWidget *parent) : QStatusBar(parent), m_label(new QLabel(this)) {
    m_label->setObjectName(QStringLiteral("StatusText"));
    m_label->setContentsMargins(4, 0, 4, 0);
    // A long text is cut at the window's edge, never widens the window.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_label, 1);
    setSizeGripEnabled(true);
}

QString TStatusLine::text() const {
    return m_label->text();
}

void TStatusLine::setText(const QString &text) {
    m_label->setText(text);
    m_label->setToolTip(text); // the whole of a text that is cut
}

void TStatusLine::showProgress(int percent) {
    if (!m_bar) {
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("Progress"));
        m_bar->setRange(0, 100);
        m_bar->setFixedWidth(160);
        m_bar->setMaximumHeight(15);
        addPermanentWidget(m_bar);
    }
    m_bar->setValue(percent);
    m_bar->show();
}

void TStatusLine::hideProgress() {
    if (m_bar) m_bar->hide();
}
