#pragma once

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

// Bars of how many records each genre has, largest first, drawn to the
// widget's size in its palette's colours. A screen reader hears the same
// figures as the chart's description.
class GenreChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int Largest = 10; // the rest together as «Прочее»

    explicit GenreChart(QWidget *parent = nullptr);
    // Every genre with its count, in any order.
    void setCounts(std::vector<std::pair<QString, qint64>> counts);
    const std::vector<std::pair<QString, qint64>> &bars() const { return m_bars; }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<std::pair<QString, qint64>> m_bars;
};
