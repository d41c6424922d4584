// Views of the list: the filter as typed, lent discs, duplicates, sorting,
// and the commands on records while a view is shown.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/RecordModel.h"
#include "platform/GenreChart.h"
#include "platform/StatusLine.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using talmera::test::Modals;
using talmera::test::Session;
using talmera::test::typeText;

namespace {

using Texts = std::array<QString, 5>;

// Names, authors, genres, who has them, comments: two pairs that differ in
// case and spaces only, letters «ё», Latin and Cyrillic.
const QList<Texts> kRecords = {
    {QStringLiteral("Кино"), QStringLiteral("Цой"), QStringLiteral("Рок"), {}, {}},
    {QStringLiteral("Abbey Road"),
     QStringLiteral("The Beatles"),
     QStringLiteral("Rock"),
     QStringLiteral("Ёжиков"),
     {}},
    {QStringLiteral("ёлка"),
     QStringLiteral("Лесной"),
     QStringLiteral("Детская"),
     {},
     QStringLiteral("подарок")},
    {QStringLiteral("кино "),
     QStringLiteral(" цой"),
     QStringLiteral("Рок"),
     QStringLiteral("Петров"),
     {}},
    {QStringLiteral("Help"),
     QStringLiteral("the beatles"),
     QStringLiteral("Поп"),
     {},
     QStringLiteral("Remaster")},
    {QStringLiteral("Abbey road"), QStringLiteral("the Beatles "), QStringLiteral("Rock"),
     QStringLiteral("Петров"), QStringLiteral("копия")},
};

using talmera::test::press;

// Qt::Key has no names for Cyrillic letters; the key code of such a letter is the code point of
// its capital.
constexpr auto Cyrillic_PE = Qt::Key(0x041F); // П
constexpr auto Cyrillic_VE = Qt::Key(0x0412); // В
constexpr auto Cyrillic_ES = Qt::Key(0x0421); // С
constexpr auto Cyrillic_EF = Qt::Key(0x0424); // Ф

} // namespace

// Each test, and each row of test data, gets a session of its own from init, which cleanup ends.
// The helpers fill and shown speak of stored rows, counted from 0 in the collection's own order,
// whatever the list shows.
class TestViews : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void filterCases_data();
    void filterCases();
    void typingFiltersAndEscShowsAll();
    void emptyingTheFieldShowsAll();
    void menusByAltLetter();
    void commandsActOnTheShownRecord();
    void movingIsOffInAView();
    void lifecycleResetsTheView();
    void sortingKeepsTheFile();
    void infoPageListsWhoHasDiscs();
    void genreChart();
    void randomCommandsInRandomViews();

private:
    void fill(const QList<Texts> &rows);
    // The stored rows the list shows, once the view asked for is shown.
    QList<int> shown();
    // A new view is not shown at once, so the event loop has to run until it is. QTRY_VERIFY
    // leaves with a bare return, which is why it stands in a void function that shown can call.
    void waitForView() { QTRY_VERIFY(!w->viewPending()); }
    // A window manager gives the activation back to the window a dialog was
    // closed over; the offscreen platform leaves none active.
    void reactivate() {
        // The modal dialog has to be gone first, as it keeps input from the window behind it.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (!w->isActiveWindow()) w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    // Owns the session; w and m_modals point to what belongs to it and are set anew by each init,
    // so they must not be used once cleanup has run.
    std::unique_ptr<Session> m_session;
    Modals *m_modals = nullptr;
    TDataBase *w = nullptr;
};

void TestViews::init() {
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
}

void TestViews::cleanup() {
    if (!m_session) return;
    // Comes before the reset, while the session and its window still exist.
    m_session->finish();
    m_session.reset();
}

// Starts a new collection and puts the rows straight into the model, past the dialogs and
// commands. A second call in one test replaces the records and, through New, resets the view.
void TestViews::fill(const QList<Texts> &rows) {
    w->mNewClick();
    // The number is the count so far plus one, so the six sample records get 1 to 6 while their
    // stored rows are 0 to 5.
    for (const auto &texts : rows)
        w->Records->append(Record{w->RecordCount() + 1, texts});
    w->PageControl->setCurrentWidget(w->SheetData);
    // Comes after the appends, so a later check of Saved tells just what the test itself changed.
    w->Document->setSaved();
    // Shortcuts and keyboard focus work in an active window, so the tests that send keys rely on
    // this wait.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Waits for a pending view, then turns each row of the list into its stored row, top to bottom.
// The result therefore checks the order as well as the choice of records.
QList<int> TestViews::shown() {
    QList<int> rows;
    [&] { waitForView(); }();
    for (int v = 0; v < w->ListView->model()->rowCount(); ++v)
        rows << w->View->storedRow(v);
    return rows;
}

void TestViews::filterCases_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lent");
    QTest::addColumn<bool>("duplicates");
    // Column 0 is the number, and column 1 shows Texts[0], the name. Choosing a column a second
    // time reverses it, and -1 returns to the stored order.
    QTest::addColumn<QList<int>>("sorts"); // columns chosen in turn
    QTest::addColumn<QList<int>>("expected");
    const QList<int> none;
    QTest::newRow("other case, Cyrillic") << "КИНО" << false << false << none << QList<int>{0, 3};
    QTest::newRow("е finds ё") << "елка" << false << false << none << QList<int>{2};
    QTest::newRow("Ё finds ё") << "ЁЛКА" << false << false << none << QList<int>{2};
    QTest::newRow("е finds Ё in who has it") << "ежик" << false << false << none << QList<int>{1};
    QTest::newRow("other case, Latin")
        << "BEATLES" << false << false << none << QList<int>{1, 4, 5};
    QTest::newRow("in the name") << "help" << false << false << none << QList<int>{4};
    QTest::newRow("in the author") << "лесн" << false << false << none << QList<int>{2};
    QTest::newRow("in the genre") << "детск" << false << false << none << QList<int>{2};
    QTest::newRow("in who has it") << "петров" << false << false << none << QList<int>{3, 5};
    QTest::newRow("in the comment") << "master" << false << false << none << QList<int>{4};
    QTest::newRow("no hit") << "zzz" << false << false << none << QList<int>{};
    // The snowman is not in Windows-1251. Such a filter has to find nothing rather than match
    // through a replacement character.
    QTest::newRow("a character no record can hold")
        << "☃" << false << false << none << QList<int>{};
    // A record counts as lent when its fourth text is not empty: Ёжиков in 1, Петров in 3 and 5.
    QTest::newRow("lent only") << "" << true << false << none << QList<int>{1, 3, 5};
    // The Latin rock finds the genre of 1 and 5 but not the Cyrillic Рок of record 3, which is
    // lent too.
    QTest::newRow("lent only, with a text") << "rock" << true << false << none << QList<int>{1, 5};
    // Records 0 and 3 agree in name and author once case and outer spaces are ignored, and so do 1
    // and 5; who has the disc makes no difference. The group with the earlier first record comes
    // first, so 3 moves up before 1.
    QTest::newRow("duplicates, each group together")
        << "" << false << true << none << QList<int>{0, 3, 1, 5};
    // Record 3 still counts as a duplicate although its partner 0 is not lent and so not shown.
    // Its group now begins at 3, behind the group that begins at 1.
    QTest::newRow("duplicates, lent only") << "" << true << true << none << QList<int>{1, 5, 3};
    // Abbey Road (1) and Abbey road (5) are equal and keep their stored order, with Help (4) after
    // them.
    QTest::newRow("sorted by name, stable, case ignored")
        << "beatles" << false << false << QList<int>{1} << QList<int>{1, 5, 4};
    // Reversing is not reading the list backwards, which would give 4, 5, 1: the equal names 1 and
    // 5 keep their stored order.
    QTest::newRow("sorted by name twice: reversed, still stable")
        << "beatles" << false << false << QList<int>{1, 1} << QList<int>{4, 1, 5};
    QTest::newRow("sorted by number, reversed")
        << "" << true << false << QList<int>{0, 0} << QList<int>{5, 3, 1};
    QTest::newRow("sorted, then the stored order again")
        << "" << true << false << QList<int>{0, 0, -1} << QList<int>{1, 3, 5};
    // The text finds Цой, Лесной and цой. Детская sorts before Рок, and the two records with Рок
    // stay in stored order.
    QTest::newRow("sorted by genre, Cyrillic")
        << "ой" << false << false << QList<int>{3} << QList<int>{2, 0, 3};
}

void TestViews::filterCases() {
    QFETCH(QString, text);
    QFETCH(bool, lent);
    QFETCH(bool, duplicates);
    QFETCH(QList<int>, sorts);
    QFETCH(QList<int>, expected);
    fill(kRecords);
    // Joins the texts of the records in stored order, so a changed text or a moved record shows up
    // in the comparison at the end.
    const QByteArray before = [&] {
        QByteArray b;
        for (int r = 0; r < w->RecordCount(); ++r)
            for (const QString &t : w->Records->at(r).Texts)
                b += t.toUtf8() + '\n';
        return b;
    }();
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QVERIFY(w->FilterEdit->isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->FilterEdit));
    typeText(w->FilterEdit, text);
    if (lent) w->mLentOnly->trigger();
    if (duplicates) w->mDuplicates->trigger();
    // Nothing waits between the commands, so text, switches and sorting have to add up to one
    // view, for which shown then waits.
    for (int column : sorts)
        w->sortBy(column);
    QCOMPARE(shown(), expected);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Показано %1 из 6").arg(expected.size()));
    // What the list shows is the record of that stored row.
    for (int v = 0; v < expected.size(); ++v)
        QCOMPARE(w->ListView->model()->index(v, 1).data().toString(), kRecords[expected[v]][0]);
    // No view changes the collection.
    QByteArray after;
    // Has to join the texts exactly as was done for the value taken before the filter was used.
    for (int r = 0; r < w->RecordCount(); ++r)
        for (const QString &t : w->Records->at(r).Texts)
            after += t.toUtf8() + '\n';
    QCOMPARE(after, before);
    QVERIFY(w->Saved());
}

void TestViews::typingFiltersAndEscShowsAll() {
    fill(kRecords);
    w->ListView->setFocus();
    // selectRow takes a stored row, and selectedRow gives one back. Record 4 is the second row of
    // the view for beat, yet the selected row still reads 4.
    w->selectRow(4, true);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QCOMPARE(w->FilterEdit->accessibleName(), QStringLiteral("Фильтр"));
    QTest::keyClicks(w->FilterEdit, QStringLiteral("beat"));
    QCOMPARE(shown(), (QList<int>{1, 4, 5}));
    QCOMPARE(w->selectedRow(), 4); // the record current before stays so
    // Completes the text to "beatles rem". Record 4 has beatles in its author and Rem in its
    // comment, but the text is looked for as a whole within one field, so nothing is found.
    QTest::keyClicks(w->FilterEdit, QStringLiteral("les rem"));
    QCOMPARE(shown(), QList<int>{});
    // Four steps back remove the blank and rem, leaving beatles.
    QTest::keyClick(w->FilterEdit, Qt::Key_Backspace);
    QTest::keyClick(w->FilterEdit, Qt::Key_Backspace);
    QTest::keyClick(w->FilterEdit, Qt::Key_Backspace);
    QTest::keyClick(w->FilterEdit, Qt::Key_Backspace);
    QCOMPARE(shown(), (QList<int>{1, 4, 5}));
    // Enter gives the keyboard to the list; Down goes to the next shown record.
    QTest::keyClick(w->FilterEdit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->ListView));
    // Goes from 4 to 5, so record 4 was current again even though the view had no rows for a
    // while.
    QTest::keyClick(w->ListView, Qt::Key_Down);
    QCOMPARE(w->selectedRow(), 5);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->FilterEdit));
    QTest::keyClick(w->FilterEdit, Qt::Key_Escape);
    QCOMPARE(shown(), (QList<int>{0, 1, 2, 3, 4, 5}));
    QVERIFY(!w->FilterEdit->isVisible());
    QVERIFY(w->FilterEdit->text().isEmpty());
    QCOMPARE(w->selectedRow(), 5);
    // With all records shown, the row in the list and the stored row are the same number.
    QCOMPARE(w->ListView->currentIndex().row(), 5);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->ListView));
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Показано 6 из 6"));
}

void TestViews::emptyingTheFieldShowsAll() {
    fill(kRecords);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    typeText(w->FilterEdit, QStringLiteral("рок"));
    // Records 0 and 3 match by genre, 2 by the end of its comment подарок.
    QCOMPARE(shown(), (QList<int>{0, 2, 3}));
    w->selectRow(3, true);
    w->FilterEdit->setFocus();
    QTest::keyClick(w->FilterEdit, Qt::Key_A, Qt::ControlModifier);
    // Empties the field by the keyboard rather than with Esc; the view has to become whole again
    // and the selected record has to stay.
    QTest::keyClick(w->FilterEdit, Qt::Key_Delete);
    QCOMPARE(shown(), (QList<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(w->selectedRow(), 3);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Показано 6 из 6"));
}

void TestViews::menusByAltLetter() {
    fill(kRecords);
    w->ListView->setFocus();
    // Правка and Поиск share their letter: the second Alt+П goes on to Поиск.
    press(w, Cyrillic_PE, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    // Pressed again just when the first press opened the other menu; a press too many would move
    // on from Поиск.
    if (QApplication::activePopupWidget() != w->mFind) press(w, Cyrillic_PE, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(w->mFind));
    press(w, Cyrillic_VE); // Только выданные
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(w->mLentOnly->isChecked());
    QCOMPARE(shown(), (QList<int>{1, 3, 5}));
    // Вид, Сортировка, the name's column, Enter.
    press(w, Cyrillic_VE, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(w->mView));
    press(w, Cyrillic_ES);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(w->mSort));
    // В порядке коллекции, then №, then the name.
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Down);
    press(w, Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // The lent-only switch set above stays on while sorting is added, so the next check still
    // expects three records.
    QCOMPARE(w->viewQuery().sortColumn, 1);
    // The locale's collation puts Cyrillic first.
    QCOMPARE(shown(), (QList<int>{3, 1, 5}));
    // Поиск → Фильтр opens the field.
    press(w, Cyrillic_PE, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    if (QApplication::activePopupWidget() != w->mFind) press(w, Cyrillic_PE, Qt::AltModifier);
    // The shared letter has to reach Поиск here too, before Ф is pressed, or the letter would go
    // to the wrong menu.
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(w->mFind));
    press(w, Cyrillic_EF);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->FilterEdit));
}

void TestViews::commandsActOnTheShownRecord() {
    fill(kRecords);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    typeText(w->FilterEdit, QStringLiteral("beatles"));
    QCOMPARE(shown(), (QList<int>{1, 4, 5}));
    QTest::keyClick(w->FilterEdit, Qt::Key_Return);
    QTest::keyClick(w->ListView, Qt::Key_Down); // the first shown
    QTest::keyClick(w->ListView, Qt::Key_Down); // the second: Help
    QCOMPARE(w->selectedRow(), 4);
    // Changed so that the filter would no longer find it: it stays shown.
    m_modals->answer([](QWidget *) {
        // The answer is handed over before the key that opens the dialog, since the dialog is
        // modal and waits for input. After the key the test waits until the answer has been used.
        QLineEdit *e = ChangeDisk->eAuthor->lineEdit();
        // Selects the old author so that typing replaces it; without this the new text would be
        // added to it.
        e->selectAll();
        typeText(e, QStringLiteral("Другие"));
        QTest::keyClick(e, Qt::Key_Return);
    });
    QTest::keyClick(w->ListView, Qt::Key_Return);
    QTRY_VERIFY(m_modals->allAnswered());
    reactivate();
    QCOMPARE(w->Records->at(4).Texts[1], QStringLiteral("Другие"));
    // Help is row 1 of the view but row 4 of the collection. Had the command taken the one for the
    // other, record 1 would have changed here.
    for (int r : {0, 1, 2, 3, 5})
        QCOMPARE(w->Records->at(r).Texts, kRecords[r]);
    QCOMPARE(shown(), (QList<int>{1, 4, 5}));
    QCOMPARE(w->selectedRow(), 4);
    // Delete takes the shown record, and the next shown one is marked.
    m_modals->answer(Modals::click(QStringLiteral("BitBtn1")));
    QTest::keyClick(w->ListView, Qt::Key_Delete);
    QTRY_VERIFY(m_modals->allAnswered());
    reactivate();
    QCOMPARE(w->RecordCount(), 5);
    // Taking out record 4 moves the former record 5 up to 4, so the 4 that is shown and selected
    // from here on is the second Abbey road.
    QCOMPARE(w->Records->at(4).Texts, kRecords[5]);
    QCOMPARE(shown(), (QList<int>{1, 4}));
    QCOMPARE(w->selectedRow(), 4);
    // Find steps through the shown records only.
    w->selectRow(1, true);
    // Starting from record 1, the next shown record with Rock is 4, the former 5; records 2 and 3
    // between them are not in the view.
    w->FindDialog->setFindText(QStringLiteral("Rock"));
    QTest::keyClick(w->ListView, Qt::Key_F3);
    QCOMPARE(w->selectedRow(), 4);
    // Undo brings the deleted record back, shown and selected; the add
    // shows its record too.
    w->mUndo->trigger();
    QCOMPARE(w->RecordCount(), 6);
    QCOMPARE(w->selectedRow(), 4);
    QCOMPARE(w->Records->at(4).Texts[0], QStringLiteral("Help"));
    QVERIFY(shown().contains(4));
    w->mUndo->trigger();
    QCOMPARE(w->Records->at(4).Texts, kRecords[4]);
    QCOMPARE(w->selectedRow(), 4);
    m_modals->answer([](QWidget *) {
        typeText(ChangeDisk->eName->lineEdit(), QStringLiteral("Новый"));
        QTest::keyClick(ChangeDisk->eName->lineEdit(), Qt::Key_Return);
    });
    QTest::keyClick(w->ListView, Qt::Key_Insert);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->RecordCount(), 7);
    // The added record goes to the end of the collection, stored row 6 of seven, and not to a
    // place within the view.
    QCOMPARE(w->selectedRow(), 6);
    QVERIFY(shown().contains(6));
    QVERIFY(!w->Saved());
}

void TestViews::movingIsOffInAView() {
    fill(kRecords);
    // A record in the middle can move both ways, so both commands have to be on before the view is
    // narrowed.
    w->selectRow(1, true);
    w->UpdateControl();
    QVERIFY(w->mUp->isEnabled() && w->tDown->isEnabled());
    // Kept to check that the usual tip comes back once the whole list is shown.
    const QString plainTip = w->tUp->toolTip();
    w->mLentOnly->trigger();
    waitForView();
    // Record 3 stands between 1 and 5 in this view, so the commands are off because of the view
    // and not because the record is first or last.
    w->selectRow(3, true);
    w->UpdateControl();
    for (QAction *a : {w->mUp, w->mDown, w->mpUp, w->mpDown}) {
        QVERIFY(!a->isEnabled());
        QVERIFY(a->statusTip().contains(QStringLiteral("порядке коллекции")));
    }
    QVERIFY(!w->tUp->isEnabled() && !w->tDown->isEnabled());
    QVERIFY(w->tUp->toolTip().contains(QStringLiteral("порядке коллекции")));
    // Alt+Up, which the menu item answers, does nothing either.
    QTest::keyClick(w->ListView, Qt::Key_Up, Qt::AltModifier);
    // A move up would have exchanged records 3 and 2, so an unchanged record 3 shows that nothing
    // moved.
    QCOMPARE(w->Records->at(3).Texts, kRecords[3]);
    QVERIFY(w->Saved());
    // Triggering the switch a second time turns it off again and brings back the whole list.
    w->mLentOnly->trigger();
    waitForView();
    w->selectRow(3, true);
    w->UpdateControl();
    QVERIFY(w->mUp->isEnabled());
    QCOMPARE(w->tUp->toolTip(), plainTip);
}

void TestViews::lifecycleResetsTheView() {
    fill(kRecords);
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    typeText(w->FilterEdit, QStringLiteral("кино"));
    w->mLentOnly->trigger();
    w->sortBy(2);
    // Records 0 and 3 contain кино, and of these just 3 is lent, so filter and switch are both at
    // work before the reset.
    QCOMPARE(shown(), (QList<int>{3}));
    fill(kRecords); // New, the records given again
    QCOMPARE(shown(), (QList<int>{0, 1, 2, 3, 4, 5}));
    QVERIFY(!w->FilterEdit->isVisible());
    QVERIFY(w->FilterEdit->text().isEmpty());
    QVERIFY(!w->mLentOnly->isChecked());
    QVERIFY(w->viewQuery().isWhole());
    w->mLentOnly->trigger();
    QCOMPARE(shown(), (QList<int>{1, 3, 5}));
    // Closing has to reset the view as New does, including the check mark of the menu item.
    w->mCloseClick();
    QVERIFY(w->View->isWhole());
    QVERIFY(!w->mLentOnly->isChecked());
}

void TestViews::sortingKeepsTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.tlm"));
    fill(kRecords);
    m_modals->answer(Modals::acceptFile(path));
    w->mSaveAsClick();
    QTRY_VERIFY(m_modals->allAnswered());
    // The bytes saved in the stored order, before any sorting, are the reference for the last
    // check.
    const QByteArray saved = talmera::test::readFile(path);
    QVERIFY(!saved.isEmpty());
    // Chosen twice, so the list is sorted by author in reverse, clearly unlike the stored order.
    w->sortBy(2);
    w->sortBy(2);
    waitForView();
    QVERIFY(!w->View->isWhole());
    // A change in the sorted list, then taken back: the file as it was.
    w->selectRow(2, true);
    m_modals->answer([](QWidget *) {
        // Nothing is selected first, so the mark is added to the comment already there and gives
        // подарок!.
        typeText(ChangeDisk->eComment->lineEdit(), QStringLiteral("!"));
        QTest::keyClick(ChangeDisk->eComment->lineEdit(), Qt::Key_Return);
    });
    w->mpChangeClick();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->Records->at(2).Texts[4], QStringLiteral("подарок!"));
    w->mUndo->trigger();
    // Saves while the list is still sorted. Equal bytes show that saving follows the stored order,
    // not the view, and that undo restored the comment completely.
    w->mSaveClick();
    QCOMPARE(talmera::test::readFile(path), saved);
}

void TestViews::infoPageListsWhoHasDiscs() {
    QList<Texts> rows = kRecords;
    // Анна has one disc, as many as Ёжиков. By code point Ё (U+0401) would come before А (U+0410),
    // so the expected list shows that such ties follow the language's order.
    rows << Texts{QStringLiteral("x"), {}, {}, QStringLiteral("Анна"), {}};
    fill(rows);
    w->Records->setCaption(4, QStringLiteral("У кого"));
    // The tab by the keyboard: Ctrl+Shift+Tab from the data page.
    w->ListView->setFocus();
    QTest::keyClick(w->PageControl, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(w->PageControl->currentWidget(), static_cast<QWidget *>(w->SheetPropeties));
    // Most first; as many, in the histories' order.
    QCOMPARE(w->pLent->text(), QStringLiteral("Петров — 2\nАнна — 1\nЁжиков — 1"));
    QCOMPARE(w->pLentCaption->text(), QStringLiteral("У кого"));
    QCOMPARE(w->pLent->accessibleName(), QStringLiteral("У кого"));
    // The same counts as in the label, joined by semicolons instead of line breaks.
    QCOMPARE(w->pLent->accessibleDescription(), QStringLiteral("Петров — 2; Анна — 1; Ёжиков — 1"));
}

void TestViews::genreChart() {
    // Twelve genres, the twelfth with one record: ten bars and the rest.
    QList<Texts> rows;
    // Genre g gets 13 - g records, from 13 for ж0 down to 2 for ж11, 90 in all, and each genre has
    // a borrower of its own.
    for (int g = 0; g < 12; ++g)
        for (int i = 0; i < 13 - g; ++i)
            rows << Texts{QStringLiteral("д%1").arg(i),
                          {},
                          QStringLiteral("ж%1").arg(g),
                          QStringLiteral("к%1").arg(g),
                          {}};
    // A record without a genre gets no bar of its own but is counted in the rest.
    rows << Texts{QStringLiteral("без"), {}, {}, {}, {}};
    // Ten borrowers and eleven bars fit the window the settings give it.
    const QSize before = w->size();
    fill(rows);
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    // Lets the layout settle before the size is compared, so a window pushed larger by its
    // contents would be noticed.
    QCoreApplication::processEvents();
    QCOMPARE(w->size(), before);
    const auto &bars = w->pGenres->bars();
    // Ten genres and the rest. The tenth bar, ж9, stands for 13 - 9 = 4 records, and the rest for
    // 3 + 2 + 1 = 6.
    QCOMPARE(int(bars.size()), 11);
    QCOMPARE(bars.front(), (std::pair<QString, qint64>(QStringLiteral("ж0"), 13)));
    QCOMPARE(bars[9], (std::pair<QString, qint64>(QStringLiteral("ж9"), 4)));
    // ж10 3, ж11 2, and one with no genre.
    QCOMPARE(bars.back(), (std::pair<QString, qint64>(QStringLiteral("Прочее"), 6)));
    QVERIFY(w->pGenres->accessibleDescription().startsWith(QStringLiteral("ж0: 13; ж1: 12; ")));
    QVERIFY(w->pGenres->accessibleDescription().endsWith(QStringLiteral("; Прочее: 6")));
    // A change is counted when the page is seen again.
    w->PageControl->setCurrentWidget(w->SheetData);
    // Record 0 is one of the thirteen of ж0. Moving it to ж11 leaves ж0 with 12, as many as ж1,
    // and ж0 still has to come first.
    w->selectRow(0, true);
    m_modals->answer([](QWidget *) {
        QLineEdit *e = ChangeDisk->eType->lineEdit();
        e->selectAll();
        typeText(e, QStringLiteral("ж11"));
        QTest::keyClick(e, Qt::Key_Return);
    });
    w->mpChangeClick();
    QTRY_VERIFY(m_modals->allAnswered());
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    QCOMPARE(w->pGenres->bars().front(), (std::pair<QString, qint64>(QStringLiteral("ж0"), 12)));
    // A taller window gives the chart its room.
    w->resize(592, 700);
    QCoreApplication::processEvents();
    // Asks for a height of at least 77, seven for each of the eleven bars.
    QVERIFY(w->pGenres->isVisible() && w->pGenres->height() >= 11 * 7);
}

// Random commands in random views, against a plain list of the records.
void TestViews::randomCommandsInRandomViews() {
    // The plain list that the same commands are applied to. It is kept in stored order and knows
    // nothing of views, so a view that leaks into the collection makes the two differ.
    QList<Texts> reference = kRecords;
    fill(kRecords);
    QRandomGenerator random(25);
    const QStringList words = {QStringLiteral("рок"), QStringLiteral("beat"), QStringLiteral("о"),
                               QStringLiteral("е"), QString()};
    // Two stacks of whole lists: done holds the list as it was before each command that can be
    // undone, undone the lists that redo would bring back.
    std::vector<QList<Texts>> undone, done;
    for (int step = 0; step < 150; ++step) {
        switch (random.bounded(4)) {
        case 0: { // a new view
            // A change of view is no command on records, so neither the reference nor the stacks
            // change here.
            w->FilterEdit->setText(words[random.bounded(words.size())]);
            if (random.bounded(3) == 0) w->mLentOnly->trigger();
            if (random.bounded(4) == 0) w->mDuplicates->trigger();
            if (random.bounded(2) == 0) w->sortBy(int(random.bounded(6)));
            waitForView();
            break;
        }
        case 1: { // change the record in a shown row
            const int n = w->View->rowCount();
            // An empty view has no row to choose; the step then changes nothing, but the checks
            // below still run.
            if (n == 0) break;
            const int stored = w->View->storedRow(int(random.bounded(n)));
            w->selectRow(stored, true);
            // The step number makes the text new each time, so the change is a real one and undo
            // has something to take back.
            const QString text = QStringLiteral("р%1").arg(step);
            m_modals->answer([text](QWidget *) {
                QLineEdit *e = ChangeDisk->eType->lineEdit();
                e->selectAll();
                typeText(e, text);
                QTest::keyClick(e, Qt::Key_Return);
            });
            w->mpChangeClick();
            QTRY_VERIFY(m_modals->allAnswered());
            // The list is kept before the change is applied to it. A new command also empties
            // undone, as nothing can be redone after it.
            done.push_back(reference);
            reference[stored][2] = text;
            undone.clear();
            break;
        }
        case 2: { // delete the record in a shown row
            const int n = w->View->rowCount();
            // Deletes just when at least three records are left, so the collection never falls
            // below two.
            if (n == 0 || reference.size() < 3) break;
            const int stored = w->View->storedRow(int(random.bounded(n)));
            w->selectRow(stored, true);
            m_modals->answer(Modals::click(QStringLiteral("BitBtn1")));
            w->mpDeleteClick();
            QTRY_VERIFY(m_modals->allAnswered());
            done.push_back(reference);
            // The later records move up by one here, as they have to in the collection.
            reference.removeAt(stored);
            undone.clear();
            break;
        }
        case 3: // undo or redo
            // When undo is drawn but nothing can be undone, the step goes on to the redo branch,
            // and with both stacks empty it does nothing.
            if (random.bounded(2) == 0 && !done.empty()) {
                w->mUndo->trigger();
                // The present list has to be put on the other stack before it is replaced, or redo
                // would have nothing to return to.
                undone.push_back(reference);
                reference = done.back();
                done.pop_back();
            } else if (!undone.empty()) {
                // The mirror of undo: the present list goes to done, and the last one undone
                // becomes the reference.
                w->mRedo->trigger();
                done.push_back(reference);
                reference = undone.back();
                undone.pop_back();
            }
            break;
        }
        // Runs after each step, whatever it did, so a difference is caught at the command that
        // caused it.
        QCOMPARE(w->RecordCount(), int(reference.size()));
        for (int r = 0; r < reference.size(); ++r)
            QCOMPARE(w->Records->at(r).Texts, reference[r]);
        // Every shown row is a record, shown once.
        QList<int> rows;
        for (int v = 0; v < w->View->rowCount(); ++v) {
            const int s = w->View->storedRow(v);
            QVERIFY(s >= 0 && s < w->RecordCount());
            QVERIFY(!rows.contains(s));
            rows << s;
            // Column 3 shows the genre, Texts[2], the text that the change steps rewrite. This
            // ties the shown row to the right record, not just to a valid one.
            QCOMPARE(w->View->index(v, 3).data().toString(), reference[s][2]);
        }
    }
}

TALMERA_TEST_MAIN(TestViews)
#include "test_views.moc"
