#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "core/RecordList.h"

class RecordModel;

namespace talmera {

// What part of the collection to show, and in what order.
struct ViewQuery {
    QString text;            // in any of the five texts, without regard to case
    bool lentOnly = false;   // only records someone has borrowed
    bool duplicates = false; // only records whose name and author another has too
    int sortColumn = -1;     // -1: the stored order
    bool descending = false;

    bool isWhole() const { return text.isEmpty() && !lentOnly && !duplicates && sortColumn < 0; }
    bool operator==(const ViewQuery &) const = default;
};

// The field of the person who has borrowed the disc.
inline constexpr int BorrowedField = 3;
inline constexpr int GenreField = 2;

// The stored rows a query shows, in the order it shows them; a sort orders
// texts as the histories do. `cancelled`, when set, stops the work early with
// no result. Reads only the snapshot, so it may run on any thread.
std::optional<std::vector<qint32>> computeView(const RecordList &records, const ViewQuery &query,
                                               const std::atomic<bool> *cancelled = nullptr);

// Whether one record's texts hold `text` as the filter compares: case and
// «ё» against «е» ignored.
bool filterMatches(const RecordList &records, size_t row, const QString &text);

// The records as the list shows them: all in the stored order, or the rows a
// view picked, each row here mapped to its stored row. Follows the records'
// changes: a record added or brought back joins the rows shown, a removed one
// leaves, so the view changes only when it is given new rows. Four bytes a
// row shown; nothing while all are shown.
class RecordView : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordView(RecordModel *source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Whether every record is shown, in the stored order.
    bool isWhole() const { return m_whole; }
    // The stored row that view row `row` shows; -1 outside.
    int storedRow(int row) const;
    // The view row that shows stored row `stored`; -1 when it is not shown.
    int viewRow(int stored) const;
    // Shows these stored rows; `inStoredOrder` when they ascend.
    void show(std::vector<qint32> rows, bool inStoredOrder);
    void showWhole();
    // Makes sure stored row `stored` is shown: its view row.
    int include(int stored);
    // The view row the last removed record had.
    int lastRemovedAt() const { return m_removedAt; }

signals:
    // Every record shown again because the records were replaced.
    void wentWhole();

private:
    void sourceInserted(int first, int last);
    void sourceAboutToRemove(int first, int last);
    void sourceRemoved(int first, int last);
    void sourceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                       const QList<int> &roles);

    RecordModel *const m_source;
    bool m_whole = true;
    bool m_ascending = true;
    std::vector<qint32> m_rows;
    int m_removedAt = -1;
};

} // namespace talmera
