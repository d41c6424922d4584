#pragma once

#include "core/Exchange.h"
#include "core/RecordModel.h"

#include <QFont>

#include <array>
#include <functional>

class QPagedPaintDevice;

namespace talmera {

// The printed catalogue: the collection's name and author above the list on
// the first page, the column captions at the top of every page, the page
// number and count at the foot. Columns share the page's width as the list's
// columns share the screen; a text too long for its column wraps.
class CataloguePrint {
public:
    CataloguePrint(Exchange::Heading heading, const RecordModel &records,
                   const std::array<int, RecordModel::ColumnCount> &columnWidths, QFont font);

    // Told how many pages are to be painted, then after each page how many
    // are done; returns false to stop.
    using Progress = std::function<bool(int done, int total)>;

    // Lays the pages out for `device` and paints pages `from` to `to`
    // (from 1; 0 for both: all). Returns the number of pages laid out, or 0
    // when the device cannot be painted on; -1 when `progress` stopped it.
    int print(QPagedPaintDevice *device, int from = 0, int to = 0, const Progress &progress = {});

private:
    Exchange::Heading m_heading;
    const RecordModel &m_records;
    std::array<int, RecordModel::ColumnCount> m_widths;
    QFont m_font;
};

} // namespace talmera
