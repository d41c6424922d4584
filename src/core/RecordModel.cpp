/*
 * Shows a RecordList to Qt views as a flat table and wraps every change in the notifications that
 * Qt's model contract asks for. The list is held in m_records and changed only through these
 * methods, so the begin and end calls always surround the change they announce. New records are
 * checked before the begin call, because leaving a method between begin and end would keep the
 * views stuck in a half-made insertion. Row arguments of the changing methods are expected to be
 * in range unless the method tests them itself.
 */
#include "RecordModel.h"

#include "Cp1251.h"

RecordModel::RecordModel(QObject *parent) : QAbstractTableModel(parent) {}

int RecordModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : count();
}

int RecordModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= count() ||
        index.column() < 0 || index.column() >= ColumnCount)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const auto row = size_t(index.row());
    // The number is not one of the texts, so text indexes lag the column by one: column 3 reads
    // text 2.
    if (index.column() == 0) return QString::number(m_records.number(row));
    return m_records.text(row, index.column() - 1);
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return m_captions[size_t(section)];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

bool RecordModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // setCaption sends headerDataChanged, so no signal is needed here.
    setCaption(section, value.toString());
    return true;
}

void RecordModel::setCaption(int column, const QString &text) {
    // at() throws on a column outside the array, before any signal goes out; a negative column
    // turns into a huge index and throws too.
    m_captions.at(size_t(column)) = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void RecordModel::append(const Record &record) {
    const int row = count();
    RecordList::check(record); // before the view hears of a row
    beginInsertRows({}, row, row);
    m_records.push_back(record);
    endInsertRows();
}

void RecordModel::append(RecordList records) {
    // An empty list would announce a range whose last row lies before its first, which Qt does not
    // allow.
    if (records.empty()) return;
    if (m_records.empty()) {
        // With nothing to keep, the whole list is moved in; views then see a model reset instead
        // of an insertion.
        reset(std::move(records));
        return;
    }
    // The last row is inclusive: 3 records added to 10 take rows 10 to 12.
    beginInsertRows({}, count(), count() + int(records.size()) - 1);
    for (size_t i = 0; i < records.size(); ++i)
        m_records.push_back(records.at(i));
    endInsertRows();
}

void RecordModel::append(const std::vector<Record> &records) {
    if (records.empty()) return;
    // All records are checked before the first goes in, so one bad record leaves the model as it
    // was.
    for (const Record &r : records)
        RecordList::check(r);
    beginInsertRows({}, count(), count() + int(records.size()) - 1);
    for (const Record &r : records)
        m_records.push_back(r);
    endInsertRows();
}

void RecordModel::setRecord(int row, const Record &record) {
    m_records.set(size_t(row), record);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void RecordModel::remove(int row) {
    beginRemoveRows({}, row, row);
    m_records.remove(size_t(row));
    endRemoveRows();
}

void RecordModel::swapTexts(int a, int b) {
    m_records.swapTexts(size_t(a), size_t(b));
    // Column 0 is left out because the numbers stay. Two signals are sent since a single range
    // would also cover the rows between a and b.
    emit dataChanged(index(a, 1), index(a, ColumnCount - 1));
    emit dataChanged(index(b, 1), index(b, ColumnCount - 1));
}

void RecordModel::renumberFrom(int row) {
    // Nothing follows the last row, for example after that row was removed, and the range
    // signalled below would be reversed.
    if (row >= count()) return;
    m_records.renumberFrom(size_t(row));
    emit dataChanged(index(row, 0), index(count() - 1, 0));
}

void RecordModel::reset(RecordList records) {
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

void RecordModel::clear() {
    reset({});
}

int RecordModel::find(int from, const QString &text) const {
    QByteArray bytes;
    // A character the code page lacks cannot stand in any record.
    if (!Cp1251::encode(text, bytes)) return -1;
    // The search text is encoded once and compared as bytes, so the records need not be decoded.
    return int(m_records.find(from, bytes));
}

void RecordModel::insert(int row, const Record &record) {
    RecordList::check(record); // before the view hears of a row
    beginInsertRows({}, row, row);
    m_records.insert(size_t(row), record);
    endInsertRows();
}

void RecordModel::truncate(int count) {
    // The parameter hides the method count(), hence this->count(). Cutting 10 records to 3 removes
    // rows 3 to 9.
    if (count >= this->count()) return;
    beginRemoveRows({}, count, this->count() - 1);
    m_records.resize(size_t(count));
    endRemoveRows();
}
