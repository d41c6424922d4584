// The record commands from every place a user reaches them, and the column captions.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Columnname.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "platform/ReleaseButton.h"
#include "platform/StatusLine.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::Session;

namespace {

// Record 3 is "Диск 3". The number stays in the text, so a record that has moved or been
// renumbered can still be told by its name.
QString name(int record) {
    return QStringLiteral("Диск %1").arg(record);
}

// The names of the records from the top, and a check of the numbering rule.
QStringList names(TDataBase *w) {
    // A wrong number replaces the whole result with one line such as "bad number at 2", so a
    // comparison with the expected names fails and shows the row. Row 2 must hold Number 3,
    // whatever its text says.
    QStringList out;
    for (int i = 0; i < w->Records->count(); ++i) {
        if (w->Records->at(i).Number != i + 1) return {QStringLiteral("bad number at %1").arg(i)};
        out << w->Records->at(i).Texts[0];
    }
    return out;
}

// Lists original records in the order they should now stand: {1, 2, 4} gives "Диск 1", "Диск 2",
// "Диск 4". The numbers are those given by fill, not the current ones.
QStringList expectedNames(std::initializer_list<int> records) {
    QStringList out;
    for (int r : records)
        out << name(r);
    return out;
}

// Uses column 1 and gives viewport coordinates, which is why the mouse events are sent to the
// viewport and not to the table itself. A row scrolled out of view gives a point outside the
// viewport.
QPoint rowCenter(TDataBase *w, int row) {
    return w->ListView->visualRect(w->View->index(row, 1)).center();
}

void clickRow(TDataBase *w, int row) {
    QTest::mouseClick(w->ListView->viewport(), Qt::LeftButton, {}, rowCenter(w, row));
}

// A row cut off by even one pixel counts as not visible, because the whole cell of column 0 must
// lie inside the viewport.
bool fullyVisible(TDataBase *w, int row) {
    return w->ListView->viewport()->rect().contains(
        w->ListView->visualRect(w->View->index(row, 0)));
}

// Aims at the middle of the section, away from the edges, where a press would start a resize. A
// section that begins at 40 and is 100 wide is clicked at x = 90.
void clickHeader(TDataBase *w, int column) {
    QHeaderView *h = w->ListView->horizontalHeader();
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, {},
        QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
}

// QVERIFY returns only from the function it stands in, so a window that never becomes active marks
// the test failed but the caller still runs on.
void activate(QWidget *w) {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

} // namespace

// Each data row gets a new session from init, and fill then puts known records on the data page. A
// test first queues an answer for the dialog it expects, then sends the key, click or menu action,
// waits until the answer has been used, and compares records, selection, saved state and status
// text. The queueing must come first, because a modal dialog would otherwise open with nothing to
// close it.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void add_data();
    void add();
    void addCancelled();
    void addScrollsTheNewRecordIntoView();
    // The test is delete_ because delete is a C++ keyword. Qt Test finds the data slot by adding
    // "_data" to the test's name, hence the double underscore.
    void delete__data();
    void delete_();
    void deleteRefused_data();
    void deleteRefused();
    void moves_data();
    void moves();
    void arrowsWithoutAltMoveNoRecord();
    void change_data();
    void change();
    void changeCancelledAndWithoutSelection();
    void columnCaptions_data();
    void columnCaptions();
    void numberHeaderOpensNothing();
    void captionSurvivesSaveAndOpen();

private:
    void fill(int n);
    // Owns the session; w and m_modals point into it and must not be used between cleanup and the
    // next init.
    std::unique_ptr<talmera::test::Session> m_session;
    Forms *m_forms = nullptr;
    Modals *m_modals = nullptr;
    TDataBase *w = nullptr;
};

// The session has to exist before w and m_modals are taken from it. The fixed window size decides
// how many rows fit, which the scrolling and the double click below the rows depend on.
void TestRecords::init() {
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
    w->resize(700, 500);
    w->mNewClick();
}

// finish runs while the session is still whole; only then is it destroyed.
void TestRecords::cleanup() {
    m_session->finish();
    m_session.reset();
}

// n records named "Диск 1" … "Диск n", shown on the data page, the collection unchanged.
void TestRecords::fill(int n) {
    // Records go straight into the model, past the dialog, so its value history gets nothing from
    // them. With n = 0 the loop does nothing and the collection stays empty.
    for (int i = 1; i <= n; ++i)
        w->Records->append(Record{i, {name(i), {}, {}, {}, {}}});
    w->PageControl->setCurrentWidget(w->SheetData);
    // Must follow the appending, so that a later !Saved() can only come from what the test does
    // itself.
    w->Document->setSaved();
    w->UpdateControl();
    // A marker text. Tests that still find "до" at the end know that the command wrote nothing to
    // the status line.
    w->StatusLine->setText(QStringLiteral("до"));
    activate(w);
    w->ListView->setFocus();
}

// A selected value of -1 means that no row is clicked first. The new record is expected at the end
// in every case, wherever the selection was.
void TestRecords::add_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("via");
    QTest::newRow("Ins into an empty collection") << 0 << -1 << "Ins";
    QTest::newRow("menu item, a record selected") << 3 << 0 << "mAdd";
    QTest::newRow("toolbar, a record selected") << 3 << 1 << "tAdd";
    QTest::newRow("pop-up item") << 2 << 1 << "mpAdd";
    QTest::newRow("double click below the rows") << 2 << -1 << "double click";
    QTest::newRow("Ins from the info page") << 2 << 0 << "info page";
}

void TestRecords::add() {
    QFETCH(int, records);
    QFETCH(int, selected);
    QFETCH(QString, via);
    fill(records);
    if (selected >= 0) clickRow(w, selected);
    // The lambda captures locals by reference, which is sound because the test waits for the
    // answer before it returns. A failed QCOMPARE inside leaves only the lambda, so the Return
    // that accepts the dialog is then not sent.
    m_modals->answer([&](QWidget *) {
        QCOMPARE(ChangeDisk->windowTitle(), QStringLiteral("Добавление записи"));
        QCOMPARE(ChangeDisk->eNumber->text(), QString::number(records + 1));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ChangeDisk->text(i), QString());
        talmera::test::typeText(ChangeDisk->eName->lineEdit(), name(records + 1));
        QTest::keyClick(ChangeDisk->eName->lineEdit(), Qt::Key_Return);
    });
    // Exactly one of these conditions matches a data row; a misspelt via would open no dialog and
    // fail at the wait below.
    if (via == u"Ins") QTest::keyClick(w->ListView, Qt::Key_Insert);
    if (via == u"mAdd") w->mAdd->trigger();
    if (via == u"tAdd") QTest::mouseClick(w->tAdd, Qt::LeftButton);
    if (via == u"mpAdd") w->mpAdd->trigger();
    if (via == u"double click")
        QTest::mouseDClick(w->ListView->viewport(), Qt::LeftButton, {},
                           QPoint(50, w->ListView->viewport()->height() - 5));
    // The key goes to a field of the other page; the checks below then require the window to have
    // switched back to the data page and the list.
    if (via == u"info page") {
        w->PageControl->setCurrentWidget(w->SheetPropeties);
        w->pAuthor->setFocus();
        QTest::keyClick(w->pAuthor, Qt::Key_Insert);
    }
    QTRY_VERIFY(m_modals->allAnswered());
    QList<int> all;
    for (int i = 1; i <= records + 1; ++i)
        all << i;
    QStringList expected;
    for (int i : all)
        expected << name(i);
    QCOMPARE(names(w), expected);
    QCOMPARE(w->RecordCount(), records + 1);
    // Rows count from 0, so with 3 records before, the new one is number 4 in row 3, which equals
    // the old count.
    QCOMPARE(w->selectedRow(), records);
    QCOMPARE(w->ListView->currentIndex().row(), records);
    QCOMPARE(w->PageControl->currentWidget(), w->SheetData);
    QCOMPARE(w->focusWidget(), w->ListView); // the window's focus, whether or not it is active
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Запись добавлена"));
    // Just the one typed name: the history is filled by accepting the dialog, not by the records
    // already in the collection.
    QCOMPARE(ChangeDisk->Histories[0]->entries(), QStringList{name(records + 1)});
}

// A cancelled addition leaves records and saved state alone but does replace the status text,
// unlike a refused deletion.
void TestRecords::addCancelled() {
    fill(2);
    m_modals->answer(Modals::click(QStringLiteral("BtnCancel")));
    QTest::keyClick(w->ListView, Qt::Key_Insert);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(names(w), expectedNames({1, 2}));
    QVERIFY(w->Saved());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Отмена добавления записи"));
}

// Clicking row 0 starts from the top of the list, so record 81, in row 80, can be fully visible
// only if the view has scrolled. The dialog is accepted with an empty name.
void TestRecords::addScrollsTheNewRecordIntoView() {
    fill(80);
    clickRow(w, 0);
    m_modals->answer(Modals::click(QStringLiteral("BtnOk")));
    w->tAdd->click();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->RecordCount(), 81);
    QVERIFY(fullyVisible(w, 80));
}

// After a deletion the selection stays in the same row, now held by the next record: row 2 of 5
// stays 2. If the last row went, it falls to the new last, 4 to 3, and to -1 when nothing is left.
void TestRecords::delete__data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("3 of 5 by Del") << 5 << 2 << "Del" << expectedNames({1, 2, 4, 5}) << 2;
    QTest::newRow("the last by the menu")
        << 5 << 4 << "mDelete" << expectedNames({1, 2, 3, 4}) << 3;
    QTest::newRow("the first by the pop-up") << 3 << 0 << "mpDelete" << expectedNames({2, 3}) << 0;
    QTest::newRow("the only one by tDelete") << 1 << 0 << "tDelete" << QStringList() << -1;
    QTest::newRow("right button on tDelete")
        << 2 << 1 << "tDelete right" << expectedNames({1}) << 0;
}

void TestRecords::delete_() {
    QFETCH(int, records);
    QFETCH(int, row);
    QFETCH(QString, via);
    QFETCH(QStringList, left);
    QFETCH(int, selectedAfter);
    fill(records);
    clickRow(w, row);
    // Kept for comparison outside the lambda, where a failure ends the test itself and Return has
    // already been sent to the dialog.
    QString question;
    m_modals->answer([&](QWidget *d) {
        question = AskForm->Ask->text();
        QTest::keyClick(d, Qt::Key_Return); // Enter is yes
    });
    if (via == u"Del") QTest::keyClick(w->ListView, Qt::Key_Delete);
    if (via == u"mDelete") w->mDelete->trigger();
    if (via == u"mpDelete") w->mpDelete->trigger();
    if (via == u"tDelete") QTest::mouseClick(w->tDelete, Qt::LeftButton);
    if (via == u"tDelete right") QTest::mouseClick(w->tDelete, Qt::RightButton);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(question, QStringLiteral("Удалить запись ?"));
    // names also proves the renumbering: once record 3 is gone, "Диск 4" must carry Number 3.
    QCOMPARE(names(w), left);
    QCOMPARE(w->RecordCount(), records - 1);
    QCOMPARE(w->selectedRow(), selectedAfter);
    QVERIFY(!w->Saved());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Запись удалена"));
    // With the list empty and nothing selected, the delete button must be disabled.
    QCOMPARE(w->tDelete->isEnabled(), selectedAfter >= 0);
}

// A key of 0 stands for closing the window. The row "No" clicks the button and presses no key.
void TestRecords::deleteRefused_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("No") << int(Qt::Key_N);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("close box") << 0;
}

void TestRecords::deleteRefused() {
    QFETCH(int, key);
    fill(3);
    clickRow(w, 1);
    m_modals->answer([key](QWidget *d) {
        if (key == Qt::Key_N)
            QTest::mouseClick(AskForm->BitBtn2, Qt::LeftButton);
        else if (key)
            QTest::keyClick(d, Qt::Key(key));
        else
            d->close();
    });
    QTest::keyClick(w->ListView, Qt::Key_Delete);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(names(w), expectedNames({1, 2, 3}));
    QVERIFY(w->Saved());
    // A refusal writes no message at all, so the marker from fill is still there.
    QCOMPARE(w->StatusLine->text(), QStringLiteral("до"));
}

// One move swaps two neighbours and the selection follows the record: row 3 moved up gives 1, 2,
// 4, 3, 5 with row 2 selected. At either end the order and the row stay as they were.
void TestRecords::moves_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("selectedAfter");
    const QStringList same = expectedNames({1, 2, 3, 4, 5});
    QTest::newRow("up on record 4 by Alt+Up")
        << 3 << "Alt+Up" << expectedNames({1, 2, 4, 3, 5}) << 2;
    QTest::newRow("up by Ctrl+U") << 1 << "Ctrl+U" << expectedNames({2, 1, 3, 4, 5}) << 0;
    QTest::newRow("up by toolbar") << 4 << "tUp" << expectedNames({1, 2, 3, 5, 4}) << 3;
    QTest::newRow("down by Alt+Shift+Down")
        << 2 << "Alt+Shift+Down" << expectedNames({1, 2, 4, 3, 5}) << 3;
    QTest::newRow("down by Ctrl+D") << 0 << "Ctrl+D" << expectedNames({2, 1, 3, 4, 5}) << 1;
    QTest::newRow("down by pop-up") << 3 << "mpDown" << expectedNames({1, 2, 3, 5, 4}) << 4;
    QTest::newRow("up on the first") << 0 << "Alt+Up" << same << 0;
    QTest::newRow("down on the last") << 4 << "tDown" << same << 4;
}

void TestRecords::moves() {
    QFETCH(int, row);
    QFETCH(QString, via);
    QFETCH(QStringList, after);
    QFETCH(int, selectedAfter);
    fill(5);
    clickRow(w, row);
    if (via == u"Alt+Up") QTest::keyClick(w->ListView, Qt::Key_Up, Qt::AltModifier);
    if (via == u"Alt+Shift+Down")
        QTest::keyClick(w->ListView, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    if (via == u"Ctrl+U") QTest::keyClick(w->ListView, Qt::Key_U, Qt::ControlModifier);
    if (via == u"Ctrl+D") QTest::keyClick(w->ListView, Qt::Key_D, Qt::ControlModifier);
    if (via == u"tUp") QTest::mouseClick(w->tUp, Qt::LeftButton);
    if (via == u"tDown") QTest::mouseClick(w->tDown, Qt::LeftButton);
    if (via == u"mpDown") w->mpDown->trigger();
    // No waiting is needed here, since a move opens no dialog. names also checks that the swapped
    // records exchanged their numbers.
    QCOMPARE(names(w), after);
    QCOMPARE(w->selectedRow(), selectedAfter);
    QCOMPARE(w->ListView->currentIndex().row(), selectedAfter);
    // Whether anything moved is derived from the expected order. A move that could not happen must
    // leave the collection saved and the status text untouched; otherwise a smaller row after than
    // before means up.
    const bool moved = after != expectedNames({1, 2, 3, 4, 5});
    QCOMPARE(w->Saved(), !moved);
    QCOMPARE(w->StatusLine->text(), !moved ? QStringLiteral("до")
                                    : selectedAfter < row
                                        ? QStringLiteral("Запись передвинута вверх")
                                        : QStringLiteral("Запись передвинута вниз"));
}

// Up and Down alone only walk the selection, and Ctrl+Shift+Down lacks Alt too. The order and the
// saved state must survive all three.
void TestRecords::arrowsWithoutAltMoveNoRecord() {
    fill(3);
    clickRow(w, 1);
    QTest::keyClick(w->ListView, Qt::Key_Up);
    QTest::keyClick(w->ListView, Qt::Key_Down);
    QTest::keyClick(w->ListView, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(names(w), expectedNames({1, 2, 3}));
    QVERIFY(w->Saved());
}

// The typed text is appended to the old name, so "!" turns "Диск 2" into "Диск 2!" and an empty
// string leaves the name as it is.
void TestRecords::change_data() {
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("typed");
    QTest::newRow("Enter, nothing edited") << "Enter"
                                           << "";
    QTest::newRow("Shift+Enter") << "Shift+Enter"
                                 << "!";
    QTest::newRow("double click on the record") << "double click"
                                                << "?";
    QTest::newRow("Ctrl+E") << "Ctrl+E"
                            << " новый";
    QTest::newRow("toolbar") << "tChange"
                             << "";
    QTest::newRow("pop-up") << "mpChange"
                            << "+";
}

void TestRecords::change() {
    QFETCH(QString, via);
    QFETCH(QString, typed);
    fill(3);
    // The other fields get values as well, to show that the dialog loads them and that accepting
    // it writes back those nobody touched.
    w->Records->setRecord(1, Record{2,
                                    {name(2), QStringLiteral("Автор"), QStringLiteral("Жанр"),
                                     QStringLiteral("Кто"), QStringLiteral("Ком")}});
    clickRow(w, 1);
    m_modals->answer([&](QWidget *) {
        QCOMPARE(ChangeDisk->windowTitle(), QStringLiteral("Изменение записи"));
        QCOMPARE(ChangeDisk->eNumber->text(), QStringLiteral("2"));
        QCOMPARE(ChangeDisk->text(3), QStringLiteral("Кто"));
        QLineEdit *e = ChangeDisk->eName->lineEdit();
        // Puts the cursor at the end without selecting, so the typed text is added and does not
        // replace a selected name.
        e->end(false);
        talmera::test::typeText(e, typed);
        QTest::mouseClick(ChangeDisk->BtnOk, Qt::LeftButton);
    });
    if (via == u"Enter") QTest::keyClick(w->ListView, Qt::Key_Return);
    // Qt::Key_Enter is the keypad key and Qt::Key_Return the main one, so the two rows cover
    // different key codes.
    if (via == u"Shift+Enter") QTest::keyClick(w->ListView, Qt::Key_Enter, Qt::ShiftModifier);
    if (via == u"double click")
        QTest::mouseDClick(w->ListView->viewport(), Qt::LeftButton, {}, rowCenter(w, 1));
    if (via == u"Ctrl+E") QTest::keyClick(w->ListView, Qt::Key_E, Qt::ControlModifier);
    if (via == u"tChange") QTest::mouseClick(w->tChange, Qt::LeftButton);
    if (via == u"mpChange") w->mpChange->trigger();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->Records->at(1).Texts[0], name(2) + typed);
    QCOMPARE(w->Records->at(1).Texts[4], QStringLiteral("Ком"));
    QCOMPARE(w->Records->at(1).Number, 2);
    QCOMPARE(w->RecordCount(), 3);
    QCOMPARE(w->selectedRow(), 1);
    QVERIFY(!w->Saved()); // even when nothing was edited
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Запись изменена"));
}

void TestRecords::changeCancelledAndWithoutSelection() {
    fill(2);
    clickRow(w, 0);
    m_modals->answer([](QWidget *) {
        talmera::test::typeText(ChangeDisk->eName->lineEdit(), QStringLiteral("xxx"));
        QTest::keyClick(ChangeDisk->eName->lineEdit(), Qt::Key_Escape);
    });
    QTest::keyClick(w->ListView, Qt::Key_Return);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(names(w), expectedNames({1, 2}));
    QVERIFY(w->Saved());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Отмена изменения записи"));
    // With nothing selected, Enter and Ctrl+E do nothing.
    w->ListView->clearSelection();
    // The cancellation has just written its own message; the marker is put back so that the last
    // check can show that nothing was written after it.
    w->StatusLine->setText(QStringLiteral("до"));
    QTest::keyClick(w->ListView, Qt::Key_Return);
    w->mpChangeClick();
    // Gives a dialog that opens late a moment to appear. The count stays at 1, for the dialog
    // cancelled above.
    QTest::qWait(20);
    QCOMPARE(m_modals->seen.size(), 1);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("до"));
}

// In typed, an empty string means leave the text alone and "\b" means clear it with Backspace. A
// false ok ends with Esc, so the caption expected is the default one, "Автор" for column 2. Of 60
// letters typed, 49 remain.
void TestRecords::columnCaptions_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("caption");
    QTest::newRow("renamed") << 3 << "Стиль" << true << "Стиль";
    QTest::newRow("unchanged still unsaved") << 1 << "" << true << "Название";
    QTest::newRow("emptied") << 5 << "\b" << true << "";
    QTest::newRow("cancelled") << 2 << "Группа" << false << "Автор";
    QTest::newRow("cut at 49, foreign refused")
        << 4 << QString(60, u'я') + QStringLiteral("\u0101") << true << QString(49, u'я');
}

void TestRecords::columnCaptions() {
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, caption);
    fill(1);
    // Measured before the rename, since a new caption must not change the width of its column.
    const int width = w->ListView->columnWidth(column);
    QString shown;
    m_modals->answer([&](QWidget *) {
        QLineEdit *e = ColumnNameForm->ColumnName;
        shown = e->text();
        if (typed == u"\b") {
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Backspace);
        } else if (!typed.isEmpty()) {
            e->selectAll();
            talmera::test::typeText(e, typed);
        }
        QTest::keyClick(e, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    clickHeader(w, column);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("ColumnNameForm")});
    QCOMPARE(shown.isEmpty(), false);
    QCOMPARE(w->Records->caption(column), caption);
    // Accepting marks the collection unsaved even if the text is the same; only cancelling keeps
    // it saved.
    QCOMPARE(w->Saved(), !ok);
    QCOMPARE(w->mSave->isEnabled(), ok);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("до"));
    QCOMPARE(w->ListView->columnWidth(column), width);
    QCOMPARE(names(w), expectedNames({1})); // no sorting
    // The editor's label and the info page name the column as the header does.
    m_modals->answer(Modals::click(QStringLiteral("BtnCancel")));
    // Opens the record dialog just to have its labels set; the queued answer cancels it, so no
    // record is added.
    w->mpAddClick();
    QCOMPARE(ChangeDisk->Captions[size_t(column)]->text(), caption);
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    // The order must match the column numbers, 0 for fNumber to 5 for fComment, because the array
    // is indexed by column.
    QLabel *const rows[] = {w->fNumber, w->fName, w->fAuthor, w->fType, w->fWho, w->fComment};
    QCOMPARE(rows[column]->text(), caption);
}

// Column 0 has a fixed caption. No answer is queued, and after the short wait the list of seen
// dialogs must still be empty.
void TestRecords::numberHeaderOpensNothing() {
    fill(3);
    clickHeader(w, 0);
    QTest::qWait(20);
    QVERIFY(m_modals->seen.isEmpty());
    QVERIFY(w->Saved());
    QCOMPARE(w->Records->caption(0), QStringLiteral("№"));
}

void TestRecords::captionSurvivesSaveAndOpen() {
    fill(2);
    m_modals->answer([](QWidget *) {
        ColumnNameForm->ColumnName->selectAll();
        talmera::test::typeText(ColumnNameForm->ColumnName, QStringLiteral("Исполнитель"));
        QTest::keyClick(ColumnNameForm->ColumnName, Qt::Key_Return);
    });
    clickHeader(w, 2);
    // Declared before the QFile, so it is destroyed after it: the file is closed by the time the
    // directory is removed.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("c.tlm"));
    m_modals->answer(Modals::acceptFile(file));
    w->mSaveClick();
    QVERIFY(w->Saved());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The caption has eleven letters, stored one byte each, and the twelfth byte is the closing
    // zero. The length is passed explicitly because QByteArray would otherwise stop at that zero.
    const QByteArray bytes = f.readAll();
    // Column 2's caption field: 372 + 2 * 50.
    QCOMPARE(bytes.mid(472, 12), QByteArray("\xc8\xf1\xef\xee\xeb\xed\xe8\xf2\xe5\xeb\xfc\0", 12));
    // Closing first means that the caption found after opening has to come from the file and not
    // from the collection still in memory.
    w->mCloseClick();
    m_modals->answer(Modals::acceptFile(file));
    w->mOpenClick();
    QCOMPARE(w->Records->caption(2), QStringLiteral("Исполнитель"));
    // Checks the model's header data too, which is where a table view takes its header text from.
    QCOMPARE(w->Records->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Исполнитель"));
}

TALMERA_TEST_MAIN(TestRecords)
#include "test_records.moc"
