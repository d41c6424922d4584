#pragma once

#include "RecordList.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

// The records of the open collection, shown by the main window's list. Column 0
// is the number, columns 1 to 5 the five texts. The column captions live here
// too, so the header and every place that names a field read the same text.
class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 6;

    explicit RecordModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    QString caption(int column) const { return m_captions.at(size_t(column)); }
    void setCaption(int column, const QString &text);

    int count() const { return int(m_records.size()); }
    Record at(int row) const { return m_records.at(size_t(row)); }
    // The records as they stand: a copy is a cheap snapshot.
    const RecordList &records() const { return m_records; }

    void append(const Record &record);
    void append(RecordList records);
    // Many records in one step; none when one has a text the file cannot hold.
    void append(const std::vector<Record> &records);
    void setRecord(int row, const Record &record);
    void remove(int row);
    // Exchanges the five texts of two rows; each row keeps its number.
    void swapTexts(int a, int b);
    // Numbers rows from `row` to the end as row + 1, row + 2, ...
    void renumberFrom(int row);
    // Replaces all records in one step.
    void reset(RecordList records);
    void clear();
    // The first row from `from` on with a text holding `text`, compared
    // case-sensitively in Windows-1251; -1 when there is none.
    int find(int from, const QString &text) const;

    // Puts a record in at `row`, moving the rows from there down; numbers stay
    // as they are (renumberFrom gives the rule's numbers).
    void insert(int row, const Record &record);
    qint32 number(int row) const { return m_records.number(size_t(row)); }
    // Whether rows from `row` on are numbered row + 1, row + 2, ... already.
    bool numberedInTurnFrom(int row) const {
        return row >= count() || m_records.numberedInTurnFrom(size_t(row));
    }
    // Drops the records from `count` on, in one step.
    void truncate(int count);

private:
    RecordList m_records;
    std::array<QString, ColumnCount> m_captions;
};
