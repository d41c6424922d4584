#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

// One record of a collection: its number and five texts (name, author, genre,
// who has borrowed the disc, comment).
struct Record {
    static constexpr int TextCount = 5;
    qint32 Number = 0;
    std::array<QString, TextCount> Texts;

    bool operator==(const Record &) const = default;
};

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
    const Record &at(int row) const { return m_records.at(size_t(row)); }
    const std::vector<Record> &records() const { return m_records; }

    void append(Record record);
    void append(std::vector<Record> records);
    void setRecord(int row, Record record);
    void remove(int row);
    // Exchanges the five texts of two rows; each row keeps its number.
    void swapTexts(int a, int b);
    // Numbers rows from `row` to the end as row + 1, row + 2, ...
    void renumberFrom(int row);
    // Replaces all records in one step.
    void reset(std::vector<Record> records);
    void clear();

    // Puts a record in at `row`, moving the rows from there down; numbers stay
    // as they are (renumberFrom gives the rule's numbers).
    void insert(int row, Record record);
    qint32 number(int row) const { return m_records.at(size_t(row)).Number; }
    // Drops the records from `count` on, in one step.
    void truncate(int count);

private:
    std::vector<Record> m_records;
    std::array<QString, ColumnCount> m_captions;
};
