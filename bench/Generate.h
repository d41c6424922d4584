#pragma once

#include "core/CollectionFile.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

// Realistic collections for the benchmarks: Cyrillic and Latin titles of many
// lengths, authors and genres that repeat, "who borrowed" mostly empty.
namespace bench {

inline QString words(QRandomGenerator &random, int maxLength) {
    static const QStringList pool = {
        QStringLiteral("Кино"),     QStringLiteral("звезда"),   QStringLiteral("по имени"),
        QStringLiteral("Солнце"),   QStringLiteral("группа"),   QStringLiteral("крови"),
        QStringLiteral("Live"),     QStringLiteral("at"),       QStringLiteral("Wembley"),
        QStringLiteral("The"),      QStringLiteral("Best"),     QStringLiteral("of"),
        QStringLiteral("Сборник"),  QStringLiteral("хитов"),    QStringLiteral("—"),
        QStringLiteral("ремастер"), QStringLiteral("Vol."),     QStringLiteral("1987"),
        QStringLiteral("Ночь"),     QStringLiteral("Симфония"), QStringLiteral("№5"),
        QStringLiteral("Концерт"),  QStringLiteral("in"),       QStringLiteral("Moscow")};
    QString s;
    const int target = random.bounded(3, maxLength + 1);
    while (s.size() < target) {
        if (!s.isEmpty()) s += u' ';
        s += pool.at(random.bounded(int(pool.size())));
    }
    return s.left(maxLength);
}

// `records` records; each history holds `historySize` distinct values in the
// order the program keeps them, or as they come when `sortedHistories` is false.
inline Collection makeCollection(int records, int historySize, bool sortedHistories = true) {
    QRandomGenerator random(1987);
    Collection c;
    c.Name = QStringLiteral("Большая фонотека");
    c.Author = QStringLiteral("Иван Петров");
    c.CreationDate = QStringLiteral("01.02.2003");
    c.ModificationDate = QStringLiteral("22.12.2026");
    const char16_t *captions[] = {u"№",    u"Название", u"Автор",
                                  u"Жанр", u"Кто взял", u"Комментарий"};
    for (int i = 0; i < 6; ++i)
        c.Columns[size_t(i)] = {QString::fromUtf16(captions[i]), 100};
    QStringList authors, genres;
    for (int i = 0; i < 500; ++i)
        authors << words(random, 30) + QString::number(i);
    for (int i = 0; i < 40; ++i)
        genres << words(random, 12);
    for (int i = 0; i < records; ++i) {
        Record r;
        r.Number = i + 1;
        r.Texts[0] = words(random, 99);
        r.Texts[1] = authors.at(random.bounded(int(authors.size())));
        r.Texts[2] = genres.at(random.bounded(int(genres.size())));
        r.Texts[3] = random.bounded(10) == 0 ? QStringLiteral("Маша") : QString();
        r.Texts[4] = random.bounded(3) == 0 ? words(random, 60) : QString();
        c.Records.push_back(r);
    }
    for (int h = 0; h < 5; ++h) {
        QStringList values;
        values.reserve(historySize);
        for (int i = 0; i < historySize; ++i)
            values << words(random, h == 0 ? 80 : 40) + u' ' + QString::number(i, 36);
        if (sortedHistories) {
            // By the collator's sort keys, which order as its comparison does
            // and are much cheaper to compare: millions of values sort in seconds.
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<std::pair<QCollatorSortKey, qsizetype>> keyed;
            keyed.reserve(size_t(values.size()));
            for (qsizetype i = 0; i < values.size(); ++i)
                keyed.emplace_back(collator.sortKey(values.at(i)), i);
            std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
                return a.first.compare(b.first) < 0;
            });
            QStringList sorted;
            sorted.reserve(values.size());
            for (const auto &k : keyed)
                sorted << values.at(k.second);
            values = std::move(sorted);
        }
        c.Histories[size_t(h)] = values;
    }
    return c;
}

// The collection files the benchmarks open: written by bench_generate, or on
// first use. Histories hold as many values as there are records, at most
// 100 000 each.
inline QString dataDir() {
    const QString dir = qEnvironmentVariable("TALMERA_BENCH_DATA");
    return dir.isEmpty() ? QStringLiteral(TALMERA_BENCH_DATA) : dir;
}

inline QString collectionPath(int records, bool sortedHistories = true) {
    return dataDir() + QStringLiteral("/collection-%1%2.tlm")
                           .arg(records)
                           .arg(sortedHistories ? QString() : QStringLiteral("-unsorted"));
}

inline QString ensureCollection(int records, bool sortedHistories = true) {
    const QString path = collectionPath(records, sortedHistories);
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(dataDir());
        CollectionFile::write(path,
                              makeCollection(records, std::min(records, 100000), sortedHistories));
    }
    return path;
}

// The same collection with one value in each history for each record, as
// a file that has only ever grown gives them: no cap.
inline QString uncappedCollectionPath(int records) {
    return dataDir() + QStringLiteral("/collection-%1-uncapped.tlm").arg(records);
}

inline QString ensureUncappedCollection(int records) {
    const QString path = uncappedCollectionPath(records);
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(dataDir());
        CollectionFile::write(path, makeCollection(records, records));
    }
    return path;
}

// Keeps the offscreen platform's notes about window features it lacks out of
// the benchmark's output.
inline void quietOffscreen() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

} // namespace bench
