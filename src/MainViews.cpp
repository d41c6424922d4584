/*
 * Keeps the choice of which records the list shows, and in what order, in one query, m_query. The
 * handlers for the filter text, the two check items and the sort menu change that query and then
 * call requestView, which has the matching rows found on a worker thread. Back on the window's
 * thread, applyView hands the rows to View and restores the current record. A generation number
 * and a document version decide whether a finished search may still be used. The rest sets the
 * menus and tips to match the view, and counts lent records and genres for display.
 */
#include "Main.h"

#include "core/Cp1251.h"
#include "core/RecordModel.h"
#include "platform/GenreChart.h"
#include "platform/Guard.h"
#include "platform/StatusLine.h"

#include "core/ValueHistory.h"

#include <QActionGroup>
#include <QFutureWatcher>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

using talmera::connectGuarded;

// ---------------------------------------------------------------------------
// Views

void TDataBase::mFilterClick() {
    if (!Opened) return;
    PageControl->setCurrentWidget(SheetData);
    FilterEdit->show();
    FilterEdit->setFocus(Qt::ShortcutFocusReason);
    FilterEdit->selectAll();
}

void TDataBase::FilterEditChange() {
    if (m_query.text == FilterEdit->text()) return;
    m_query.text = FilterEdit->text();
    requestView();
}

void TDataBase::mLentOnlyClick() {
    m_query.lentOnly = mLentOnly->isChecked();
    requestView();
}

void TDataBase::mDuplicatesClick() {
    m_query.duplicates = mDuplicates->isChecked();
    requestView();
}

void TDataBase::sortBy(int column) {
    if (column < 0) {
        m_query.sortColumn = -1;
        m_query.descending = false;
    } else {
        // Choosing the sorted column again turns the direction round: with column 2 ascending,
        // sortBy(2) gives descending, another sortBy(2) ascending, and sortBy(3) starts ascending.
        // This must be worked out before sortColumn is overwritten, or the comparison would hold
        // for every column.
        m_query.descending = m_query.sortColumn == column && !m_query.descending;
        m_query.sortColumn = column;
    }
    fillSortMenu();
    requestView();
}

void TDataBase::resetView() {
    // Read before the box is hidden below, which would make it false every time.
    const bool typed = m_workArea && FilterEdit->isVisible();
    m_query = {};
    if (m_workArea) {
        // Clearing the box sends no signal here; the single requestView below covers the whole
        // reset.
        const QSignalBlocker quiet(FilterEdit);
        FilterEdit->clear();
        FilterEdit->hide();
    }
    mLentOnly->setChecked(false);
    mDuplicates->setChecked(false);
    fillSortMenu();
    requestView();
    if (typed && Opened) ListView->setFocus();
}

void TDataBase::requestView() {
    // The flag only asks the running search to stop. What keeps an outdated result from being
    // shown is the generation number, raised below even when no new search starts.
    if (m_viewCancel) m_viewCancel->store(true);
    m_viewCancel.reset();
    const int generation = ++m_viewGeneration;
    // The whole collection needs no search, so it is shown at once, and not again if View shows it
    // already.
    if (m_query.isWhole()) {
        m_viewPending = false;
        if (!View->isWhole()) applyView({}, true);
        return;
    }
    m_viewPending = true;
    // A snapshot: the records may change while the view is found.
    const RecordList records = Records->records();
    const talmera::ViewQuery query = m_query;
    const int version = m_documentVersion;
    // Shared with the worker, so the flag outlives the reset of m_viewCancel by a later request.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_viewCancel = cancel;
    using Result = std::optional<std::vector<qint32>>;
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this,
            [this, watcher, generation, version, query] {
                watcher->deleteLater();
                if (generation != m_viewGeneration) return; // a later one is on its way
                Result rows = watcher->result();
                if (!rows) return;
                // The records changed meanwhile: the rows found may not be theirs.
                if (version != m_documentVersion) {
                    // Starting again takes a new snapshot along with the new version number.
                    // m_viewPending stays true in the meantime.
                    talmera::guarded([this] { requestView(); });
                    return;
                }
                m_viewPending = false;
                talmera::guarded([&] {
                    applyView(std::move(*rows), query.sortColumn < 0 && !query.duplicates);
                });
            });
    // The future is set after the connection, so that even a search that ends at once is reported.
    // The worker gets its own copies and touches nothing of the window.
    watcher->setFuture(QtConcurrent::run(
        [records, query, cancel] { return talmera::computeView(records, query, cancel.get()); }));
}

// Rows are counted in two ways here: by their place in the view and by their place in the
// collection. The current record is remembered by the latter, since its place in the view changes
// with the view.
void TDataBase::applyView(std::vector<qint32> rows, bool inStoredOrder) {
    // The current record stays current where the new view shows it.
    // A view that hides it keeps it for the next, as long as the records
    // stay as they were.
    const QModelIndex current = m_workArea ? ListView->currentIndex() : QModelIndex();
    const bool same = m_keptVersion == m_documentVersion;
    // Say stored row 7 is current and the new filter hides it: 7 is kept below. If the list then
    // has no current row at the next call, 7 is taken from m_keptCurrent and made current again,
    // provided m_documentVersion has not moved; otherwise the row number could mean another
    // record.
    const int stored = current.isValid() ? View->storedRow(current.row())
                       : same            ? m_keptCurrent
                                         : -1;
    const bool wasSelected = current.isValid() ? selectedRow() >= 0 : same && m_keptSelected;
    m_keptCurrent = stored;
    m_keptSelected = wasSelected;
    m_keptVersion = m_documentVersion;
    if (m_query.isWhole())
        View->showWhole();
    else
        View->show(std::move(rows), inStoredOrder);
    if (stored >= 0) {
        if (const int row = View->viewRow(stored); row >= 0) {
            const QModelIndex index = View->index(row, 0);
            // NoUpdate moves the current row without selecting it, so a record that was current
            // but not selected comes back the same way.
            ListView->selectionModel()->setCurrentIndex(
                index, wasSelected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                   : QItemSelectionModel::NoUpdate);
            ListView->scrollTo(index, QAbstractItemView::EnsureVisible);
        }
    }
    showViewStatus();
    UpdateControl();
}

void TDataBase::showViewStatus() {
    if (!Opened) return;
    StatusLine->setText(
        QStringLiteral("Показано %1 из %2").arg(View->rowCount()).arg(Records->count()));
}

// Both m_query and View are asked whether they are whole, because they differ while a search runs:
// the query is already new, the list still old.
void TDataBase::updateViewItems() {
    mFilter->setEnabled(Opened);
    mLentOnly->setEnabled(Opened);
    mDuplicates->setEnabled(Opened);
    mSort->setEnabled(Opened);
    // Moving acts in the stored order, which a sorted or filtered list does not show.
    const bool viewed = !m_query.isWhole() || !View->isWhole();
    // The buttons' own tips are saved before the first replacement below, to be put back when the
    // list is whole again.
    if (m_upTip.isNull()) {
        m_upTip = tUp->toolTip();
        m_downTip = tDown->toolTip();
    }
    const QString why =
        QStringLiteral("Записи передвигаются только в порядке коллекции, без фильтра и сортировки");
    for (QAction *a : {mUp, mpUp, mDown, mpDown}) {
        // Moving is only switched off here, never on. Code that enables these items has to run
        // before this, or it would undo the switching off.
        if (viewed) a->setEnabled(false);
        a->setStatusTip(viewed ? why : QString());
        a->setToolTip(viewed ? why : a->text().remove(u'&'));
    }
    if (viewed) {
        tUp->setEnabled(false);
        tDown->setEnabled(false);
    }
    tUp->setToolTip(viewed ? why : m_upTip);
    tDown->setToolTip(viewed ? why : m_downTip);
    tUp->setStatusTip(viewed ? why : QString());
    tDown->setStatusTip(viewed ? why : QString());
}

// Builds the menu anew, so that captions, check mark and arrow follow the records and m_query.
// Column -1 stands for the stored order, as in sortBy.
void TDataBase::fillSortMenu() {
    mSort->clear();
    auto *group = new QActionGroup(mSort);
    const auto add = [&](const QString &caption, const QString &name, int column) {
        QAction *a = mSort->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(m_query.sortColumn == column);
        group->addAction(a);
        connectGuarded(a, &QAction::triggered, this, [this, column] { sortBy(column); });
    };
    add(QStringLiteral("В &порядке коллекции"), QStringLiteral("mSortStored"), -1);
    mSort->addSeparator();
    for (int c = 0; c < RecordModel::ColumnCount; ++c) {
        QString caption = Records->caption(c);
        // A single & would be taken as a shortcut mark: "A&B" has to be passed as "A&&B" to show
        // as written.
        caption.replace(u'&', QStringLiteral("&&"));
        if (m_query.sortColumn == c) caption += m_query.descending ? u" ↑" : u" ↓";
        add(caption, QStringLiteral("mSort%1").arg(c), c);
    }
}

void TDataBase::showLent() {
    const RecordList &records = Records->records();
    // The keys point into the bytes of the records, not to copies, so the records must not change
    // until the names are decoded below.
    QHash<QByteArrayView, int> counts;
    QHash<QByteArrayView, qint64> genres;
    for (size_t r = 0; r < records.size(); ++r) {
        if (const QByteArrayView who = records.textBytes(r, talmera::BorrowedField); !who.isEmpty())
            ++counts[who];
        // Unlike the borrowers above, an empty genre is counted too, under an empty key.
        ++genres[records.textBytes(r, talmera::GenreField)];
    }
    std::vector<std::pair<QString, qint64>> perGenre;
    for (auto it = genres.cbegin(); it != genres.cend(); ++it)
        perGenre.emplace_back(Cp1251::decode(it.key().data(), it.key().size()), it.value());
    // As many: in the histories' order, so the chart does not change by chance.
    const ValueHistory *genreOrder = Histories[size_t(talmera::GenreField)];
    std::sort(perGenre.begin(), perGenre.end(), [genreOrder](const auto &a, const auto &b) {
        return genreOrder->compare(a.first, b.first) < 0;
    });
    pGenres->setCounts(std::move(perGenre));
    struct Person {
        QString name;
        int count;
    };
    std::vector<Person> people;
    people.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        people.push_back({Cp1251::decode(it.key().data(), it.key().size()), it.value()});
    const ValueHistory *order = Histories[size_t(talmera::BorrowedField)];
    // Most records first; people with equal counts follow the order of the history.
    std::sort(people.begin(), people.end(), [order](const Person &a, const Person &b) {
        if (a.count != b.count) return a.count > b.count;
        return order->compare(a.name, b.name) < 0;
    });
    constexpr size_t kShown = 10;
    QStringList lines;
    for (size_t i = 0; i < people.size() && i < kShown; ++i)
        lines << QStringLiteral("%1 — %2").arg(people[i].name).arg(people[i].count);
    // With 12 people, ten are listed and this line gives the other 2.
    if (people.size() > kShown) lines << QStringLiteral("и ещё %1").arg(people.size() - kShown);
    if (lines.isEmpty()) lines << QStringLiteral("нет");
    // Column 0 is the record's number, so text field f is column f + 1.
    pLentCaption->setText(Records->caption(talmera::BorrowedField + 1));
    pLent->setText(lines.join(u'\n'));
    pLent->setAccessibleName(pLentCaption->text());
    pLent->setAccessibleDescription(lines.join(QStringLiteral("; ")));
}
