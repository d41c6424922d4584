#include "RecordModel.h"

RecordModel::RecordModel(QObject *parent) : QAbstractTableModel(parent) {}

int RecordModel::rowCount(const QModelIndex &parent) const {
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
    const Record &r = m_records[size_t(index.row())];
    if (index.column() == 0) return QString::number(r.Number);
    return r.Texts[size_t(index.column() - 1)];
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
    setCaption(section, value.toString());
    return true;
}

void RecordModel::setCaption(int column, const QString &text) {
    m_captions.at(size_t(column)) = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void RecordModel::append(Record record) {
    const int row = count();
    beginInsertRows({}, row, row);
    m_records.push_back(std::move(record));
    endInsertRows();
}

void RecordModel::append(std::vector<Record> records) {
    if (records.empty()) return;
    if (m_records.empty()) {
        reset(std::move(records));
        return;
    }
    beginInsertRows({}, count(), count() + int(records.size()) - 1);
    m_records.insert(m_records.end(), std::make_move_iterator(records.begin()),
                     std::make_move_iterator(records.end()));
    endInsertRows();
}

void RecordModel::setRecord(int row, Record record) {
    m_records.at(size_t(row)) = std::move(record);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void RecordModel::remove(int row) {
    beginRemoveRows({}, row, row);
    m_records.erase(m_records.begin() + row);
    endRemoveRows();
}

void RecordModel::swapTexts(int a, int b) {
    std::swap(m_records.at(size_t(a)).Texts, m_records.at(size_t(b)).Texts);
    emit dataChanged(index(a, 1), index(a, ColumnCount - 1));
    emit dataChanged(index(b, 1), index(b, ColumnCount - 1));
}

void RecordModel::renumberFrom(int row) {
    if (row >= count()) return;
    for (int i = row; i < count(); ++i)
        m_records[size_t(i)].Number = i + 1;
    emit dataChanged(index(row, 0), index(count() - 1, 0));
}

void RecordModel::reset(std::vector<Record> records) {
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

void RecordModel::clear() {
    reset({});
}

void RecordModel::insert(int row, Record record) {
    beginInsertRows({}, row, row);
    m_records.insert(m_records.begin() + row, std::move(record));
    endInsertRows();
}

void RecordModel::truncate(int count) {
    if (count >= this->count()) return;
    beginRemoveRows({}, count, this->count() - 1);
    m_records.resize(size_t(count));
    endRemoveRows();
}
