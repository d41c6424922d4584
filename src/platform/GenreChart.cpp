#include "GenreChart.h"

#include <QPainter>

#include <algorithm>

GenreChart::GenreChart(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GenreChart"));
    setAccessibleName(QStringLiteral("Записей по жанрам"));
}

void GenreChart::setCounts(std::vector<std::pair<QString, qint64>> counts) {
    for (auto &bar : counts)
        if (bar.first.isEmpty()) bar.first = QStringLiteral("без жанра");
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    if (counts.size() > size_t(Largest)) {
        qint64 rest = 0;
        for (size_t i = Largest; i < counts.size(); ++i)
            rest += counts[i].second;
        counts.resize(Largest);
        counts.emplace_back(QStringLiteral("Прочее"), rest);
    }
    m_bars = std::move(counts);
    QStringList said;
    for (const auto &[genre, count] : m_bars)
        said << QStringLiteral("%1: %2").arg(genre).arg(count);
    setAccessibleDescription(said.join(QStringLiteral("; ")));
    updateGeometry();
    update();
}

QSize GenreChart::minimumSizeHint() const {
    // It takes the room the page has left and asks for none: the window keeps
    // the size the settings give it, and small bars get small letters.
    return {120, 0};
}

void GenreChart::paintEvent(QPaintEvent *) {
    if (m_bars.empty()) return;
    const int rowHeight = height() / int(m_bars.size());
    // Letters below seven pixels are read by nobody: the chart waits for a
    // taller window, and screen readers still have the figures.
    if (rowHeight < 7) return;
    QPainter p(this);
    // A small page: smaller letters, so that every bar keeps its row.
    if (rowHeight < fontMetrics().height()) {
        QFont small = font();
        small.setPixelSize(std::max(7, rowHeight - 1));
        p.setFont(small);
    }
    const QFontMetrics fm(p.font());
    int labelWidth = 0, numberWidth = 0;
    for (const auto &[genre, count] : m_bars) {
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(genre));
        numberWidth = std::max(numberWidth, fm.horizontalAdvance(QString::number(count)));
    }
    labelWidth = std::min(labelWidth, width() / 3);
    qint64 most = 1;
    for (const auto &bar : m_bars)
        most = std::max(most, bar.second);
    const int barSpace = std::max(1, width() - labelWidth - numberWidth - 16);
    int y = 0;
    for (const auto &[genre, count] : m_bars) {
        const QRect label(0, y, labelWidth, rowHeight);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(genre, Qt::ElideRight, labelWidth));
        const int w = int(double(barSpace) * double(count) / double(most));
        const QRect bar(labelWidth + 6, y + 2, std::max(w, count > 0 ? 1 : 0), rowHeight - 4);
        p.fillRect(bar, palette().color(QPalette::Highlight));
        p.drawText(QRect(bar.right() + 4, y, numberWidth + 4, rowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
        y += rowHeight;
    }
}
