#pragma once

#include <QAbstractListModel>
#include <QCollator>
#include <QStringList>

#include "TextList.h"

// One field's value history: the values typed in that field before, kept in the
// case-insensitive alphabetical order of the user's locale. A new value goes
// after the values that compare equal to it, so the order never depends on
// anything but the values and the order they arrived in.
class ValueHistory : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ValueHistory(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The combo box looks its text up here whenever a field loses the focus;
    // a search among the equal entries keeps that from reading every value.
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                                Qt::MatchWrap)) const override;

    int count() const { return int(m_entries.size()); }
    QString at(int i) const { return m_entries.at(i); }
    const TextList &entries() const { return m_entries; }

    // The values that start with `prefix`, without regard to case, in order;
    // none of them decoded (see TextList::startingWith).
    TextList startingWith(const QString &prefix) const { return m_entries.startingWith(prefix); }
    // The exact, case-sensitive test the record editor makes before adding.
    bool containsExact(const QString &text) const;
    // Inserts at the sorted place, after equal entries; returns the index.
    int insert(const QString &text);
    // Inserts many entries, giving the same order as inserting them one by one.
    void insertMany(const TextList &texts);
    // Whether `texts` are in the order of every history, as a file the
    // program wrote holds them. Safe on any thread: it compares on its own.
    bool inOrder(const TextList &texts) const;
    // insertMany() for texts inOrder() has passed: into an empty history
    // they go as they are, unchecked.
    void insertInOrder(const TextList &texts);
    void removeAt(int i);
    void clear();

    // Puts a value back at the index it was removed from, whatever its order.
    void insertAt(int i, const QString &text);

    // The one order of every history: the locale's collation without regard
    // to case, or, where the locale has none, the case-insensitive order of
    // the characters. Negative, zero or positive, as QString::compare.
    int compare(const QString &a, const QString &b) const;

private:
    // Whether `collator` orders as a history must (see the constructor).
    static bool collates(const QCollator &collator);
    bool less(const QString &a, const QString &b) const;
    // The rows whose entries the collation ranks equal to `text`: every entry
    // equal to it, with or without regard to case, stands among them.
    std::pair<int, int> equalRange(const QString &text) const;
    // The first row not before `text`, and the first after it and its equals.
    int lowerBound(const QString &text) const;
    int upperBound(const QString &text) const;

    TextList m_entries;
    QCollator m_collator;
    const QLocale m_locale = m_collator.locale(); // read by inOrder() on other threads
    bool m_collating = false;                     // whether compare() asks m_collator
};
