/*
 * Lays the collection out as a table on pages and paints a range of them. Everything is measured
 * before anything is painted: column widths first, then the height of each row, then the row that
 * starts each page. All pages are laid out even when few are wanted, since the foot shows the
 * total. Measuring and painting share the same faces, widths, padding and line breaking, so a
 * change to one side has to be made on the other, or texts will leave their boxes.
 */
#include "Printing.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace talmera {

namespace {

// One font and its measures on the device being painted.
struct Face {
    // The metrics are taken from the member font, already fitted to the device, so font has to
    // stay declared before metrics.
    Face(const QFont &f, QPaintDevice *device) : font(f, device), metrics(font, device) {}
    QFont font;
    QFontMetricsF metrics;
};

// Breaks `layout` into lines of `width`: at word boundaries, and inside a word
// wider than a line. Returns the height of the lines.
double breakLines(QTextLayout &layout, double width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Positions count from the layout's own top; the caller places the whole when drawing it.
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The height `text` takes in a cell of `width`. Most texts fit one line,
// which needs no layout.
double textHeight(const QString &text, const Face &face, double width, QPaintDevice *device) {
    // An empty text passes here too, so an empty cell is still one line high.
    if (face.metrics.horizontalAdvance(text) <= width) return face.metrics.height();
    QTextLayout layout(text, face.font, device);
    return std::max(breakLines(layout, width), face.metrics.height());
}

// Uses the same one-line test as textHeight, so the text fills the height measured for it. Right
// alignment applies to a single line only; wrapped text starts at the left.
void drawText(QPainter &p, const QString &text, const Face &face, const QRectF &box,
              bool alignRight, QPaintDevice *device) {
    const double advance = face.metrics.horizontalAdvance(text);
    if (advance <= box.width()) {
        p.setFont(face.font);
        const double x = alignRight ? box.right() - advance : box.left();
        // The point given to the painter is on the baseline, hence the ascent added to the top.
        p.drawText(QPointF(x, box.top() + face.metrics.ascent()), text);
        return;
    }
    QTextLayout layout(text, face.font, device);
    breakLines(layout, box.width());
    layout.draw(&p, box.topLeft());
}

} // namespace

// The records are held by reference and must outlive this object; the heading, widths and font are
// its own copies.
CataloguePrint::CataloguePrint(Exchange::Heading heading, const RecordModel &records,
                               const std::array<int, RecordModel::ColumnCount> &columnWidths,
                               QFont font)
    : m_heading(std::move(heading)), m_records(records), m_widths(columnWidths),
      m_font(std::move(font)) {}

int CataloguePrint::print(QPagedPaintDevice *device, int from, int to, const Progress &progress) {
    QPainter p;
    if (!p.begin(device)) return 0;
    // Device units in a millimetre: at 600 dpi, 600 / 25.4 is about 23.6.
    const double mm = device->logicalDpiY() / 25.4;
    const double pageWidth = device->width(), pageHeight = device->height();
    const double pad = 1.0 * mm;

    QFont body = m_font;
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont title = body;
    title.setPointSizeF(16);
    title.setBold(true);
    QFont small = body;
    small.setPointSizeF(8);
    const Face fBody(body, device), fBold(bold, device), fTitle(title, device),
        fSmall(small, device);

    // Columns share the page as the list's columns share the screen; the
    // number column is at least wide enough for every number.
    constexpr int columns = RecordModel::ColumnCount;
    std::array<double, columns> widths{};
    double total = 0;
    // A column of width 0 counts as 1, which keeps the total above zero. With a total of 400, a
    // column of 100 gets a quarter of the page.
    for (int w : m_widths)
        total += std::max(w, 1);
    for (int c = 0; c < columns; ++c)
        widths[size_t(c)] = pageWidth * std::max(m_widths[size_t(c)], 1) / total;
    QString widestNumber;
    for (int i = 0; i < m_records.count(); ++i) {
        const QString n = QString::number(m_records.at(i).Number);
        if (n.size() > widestNumber.size()) widestNumber = n;
    }
    const double numberNeed = std::max(fBody.metrics.horizontalAdvance(widestNumber),
                                       fBold.metrics.horizontalAdvance(m_records.caption(0))) +
                              2 * pad + 1;
    // The other columns give up the space in proportion. On a page 1000 wide with a number column
    // of 40 that needs 100, the scale is 900 / 960, so the rest shrink from 960 to 900 and the sum
    // stays 1000. A need of half the page or more leaves the widths alone; the half also keeps the
    // divisor well above zero.
    if (widths[0] < numberNeed && numberNeed < pageWidth / 2) {
        const double scale = (pageWidth - numberNeed) / (pageWidth - widths[0]);
        for (int c = 1; c < columns; ++c)
            widths[size_t(c)] *= scale;
        widths[0] = numberNeed;
    }

    const auto rowHeight = [&](const auto &textOf, const Face &face) {
        double h = 0;
        for (int c = 0; c < columns; ++c)
            h = std::max(h, textHeight(textOf(c), face, widths[size_t(c)] - 2 * pad, device));
        return h + 2 * pad;
    };
    const auto caption = [this](int c) { return m_records.caption(c); };
    // Fetches the record once for a row; the function returned keeps it and gives the text of any
    // column.
    const auto cell = [this](int row) {
        return [r = m_records.at(row)](int c) {
            return c == 0 ? QString::number(r.Number) : r.Texts[size_t(c - 1)];
        };
    };

    const QString author = QStringLiteral("Автор: ") + m_heading.Author;
    const double titleHeight = textHeight(m_heading.Name, fTitle, pageWidth, device);
    const double authorHeight = textHeight(author, fBody, pageWidth, device);
    const double headingHeight = titleHeight + 1 * mm + authorHeight + 4 * mm;
    const double headerHeight = rowHeight(caption, fBold);
    const double bottom = pageHeight - fSmall.metrics.height() - 3 * mm;

    // Pages: the first row of each. A row taller than a page still gets one.
    std::vector<double> heights(size_t(m_records.count()));
    // Page one exists even without records, and then shows the heading and captions alone.
    std::vector<int> starts{0};
    double y = headingHeight + headerHeight;
    for (int i = 0; i < m_records.count(); ++i) {
        const double h = rowHeight(cell(i), fBody);
        heights[size_t(i)] = h;
        // The first test keeps a row too tall for any page from starting one page after another: a
        // page's first row stays, whatever its height. Otherwise, with bottom at 1000 and y at
        // 980, a row of 40 opens a new page.
        if (i > starts.back() && y + h > bottom) {
            starts.push_back(i);
            // Later pages carry the captions but not the heading.
            y = headerHeight;
        }
        y += h;
    }
    const int pages = int(starts.size());

    const QPen grid(QColor(110, 110, 110), 0.2 * mm);
    const QPen ink(Qt::black);
    const auto paintRow = [&](const auto &textOf, const Face &face, double top, double h,
                              bool header) {
        double x = 0;
        for (int c = 0; c < columns; ++c) {
            const QRectF box(x, top, widths[size_t(c)], h);
            // The fill goes first, or it would cover the box's lines and text.
            if (header) p.fillRect(box, QColor(230, 230, 230));
            p.setPen(grid);
            p.drawRect(box);
            p.setPen(ink);
            drawText(p, textOf(c), face, box.adjusted(pad, pad, -pad, -pad), c == 0 && !header,
                     device);
            x += widths[size_t(c)];
        }
    };

    // Page numbers from 1 become indexes from 0, held to the last page: of 5 pages, a `from` of 7
    // gives index 4.
    const int first = from > 0 ? std::min(from, pages) - 1 : 0;
    const int last = to > 0 ? std::min(to, pages) - 1 : pages - 1;
    const auto goOn = [&](int done) { return !progress || progress(done, last - first + 1); };
    if (!goOn(0)) return -1;
    for (int page = first; page <= last; ++page) {
        // The device starts on its first page by itself, so pages 3 to 4 need one newPage, not
        // three.
        if (page > first) device->newPage();
        double top = 0;
        p.setPen(ink);
        if (page == 0) {
            drawText(p, m_heading.Name, fTitle, QRectF(0, 0, pageWidth, titleHeight), false,
                     device);
            drawText(p, author, fBody, QRectF(0, titleHeight + 1 * mm, pageWidth, authorHeight),
                     false, device);
            top = headingHeight;
        }
        paintRow(caption, fBold, top, headerHeight, true);
        top += headerHeight;
        // A page ends where the next one starts, the last page at the end of the records.
        const int end = page + 1 < pages ? starts[size_t(page + 1)] : m_records.count();
        for (int i = starts[size_t(page)]; i < end; ++i) {
            paintRow(cell(i), fBody, top, heights[size_t(i)], false);
            top += heights[size_t(i)];
        }
        p.setPen(ink);
        // Set again for each page, as the cells leave their own font in the painter.
        p.setFont(fSmall.font);
        p.drawText(QRectF(0, bottom, pageWidth, pageHeight - bottom),
                   Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("Страница %1 из %2").arg(page + 1).arg(pages));
        // Asked after the last page as well, so a stop there returns -1 although all pages are
        // painted.
        if (!goOn(page - first + 1)) return -1;
    }
    p.end();
    // The count of the whole layout, not of the pages painted: printing 2 to 3 of 5 returns 5.
    return pages;
}

} // namespace talmera
