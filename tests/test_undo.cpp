// Undo and redo of every change to the collection, through the keys, menus and
// dialogs a user meets.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Clear.h"
#include "Columnname.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/RecordModel.h"
#include "core/Recovery.h"
#include "core/ValueHistory.h"
#include "platform/ReleaseButton.h"
#include "platform/ShortDate.h"
#include "platform/StatusLine.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using talmera::test::Modals;
using talmera::test::Session;
using talmera::test::typeText;

namespace {

// What the collection holds, as a user can see it.
struct State {
    // The three texts come from widgets, the captions and records from the model, the histories
    // from the editor's dialog. A step that puts one of them back but forgets another therefore
    // shows as a difference.
    QString title, name, author;
    QStringList captions;
    std::vector<Record> records;
    std::array<QStringList, Record::TextCount> histories;
    // Compares member by member, so a new member counts in the comparisons as soon as it is added,
    // but describe() has to be told of it by hand.
    bool operator==(const State &) const = default;
};

// Reads what is in the window at this moment and copies it, so a State taken before a command
// stays as it was while the window changes. The histories are read through the global ChangeDisk,
// because the editor holds them, not the main window.
State state(TDataBase *w) {
    State s{w->windowTitle(), w->pName->text(), w->pAuthor->text(), {}, {}, {}};
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        s.captions << w->Records->caption(c);
    for (int r = 0; r < w->Records->count(); ++r)
        s.records.push_back(w->Records->at(r));
    // Histories[k] belongs to text k of a record, which is column k + 1 of the table, since column
    // 0 holds the number.
    for (int k = 0; k < Record::TextCount; ++k)
        s.histories[size_t(k)] = ChangeDisk->Histories[size_t(k)]->entries().toStringList();
    return s;
}

// The text is one line for each record and for each history, the latter in brackets. The result is
// allocated with qstrdup(), as QTest expects: whoever calls this has to free it with delete[].
char *describe(const State &s) {
    QStringList out{s.title, s.name, s.author, s.captions.join(u'|')};
    for (const Record &r : s.records) {
        QStringList texts{QString::number(r.Number)};
        for (const QString &t : r.Texts)
            texts << t;
        out << texts.join(u'|');
    }
    for (const QStringList &h : s.histories)
        out << QStringLiteral("[") + h.join(u'|') + u']';
    return qstrdup(out.join(u'\n').toUtf8().constData());
}

} // namespace

namespace QTest {
// QCOMPARE finds this specialization when two states differ and prints both. Without it a failure
// would say only that they are not the same. It has to stand before the first comparison of
// states.
template <> char *toString(const State &s) {
    return describe(s);
}
} // namespace QTest

namespace {

// Four records; among the authors two that differ only in case, so a value put
// back in the wrong place among its equals shows.
Collection startCollection() {
    Collection c;
    c.Name = QStringLiteral("Фонотека");
    c.Author = QStringLiteral("Иванов");
    c.CreationDate = QStringLiteral("01.02.2020");
    // steps() compares the start file byte for byte with a file written during the test, so a date
    // of another day here could make the two differ although nothing in the collection did.
    c.ModificationDate = talmera::todayShortDate();
    const char16_t *captions[] = {u"№",    u"Название", u"Автор",
                                  u"Жанр", u"Кто взял", u"Комментарий"};
    // Both arrays are read by the index of c.Columns, so they must hold at least as many entries
    // as there are columns.
    const int widths[] = {30, 200, 100, 100, 100, 200};
    for (size_t i = 0; i < c.Columns.size(); ++i)
        c.Columns[i] = {QString::fromUtf16(captions[i]), widths[i]};
    // The texts are given in the order of the columns after the number: name, author, genre,
    // borrower, comment. Text index 1, used all over the tests, is thus the author.
    const auto rec = [](qint32 n, const char16_t *a, const char16_t *b, const char16_t *t,
                        const char16_t *p, const char16_t *m) {
        return Record{n,
                      {QString::fromUtf16(a), QString::fromUtf16(b), QString::fromUtf16(t),
                       QString::fromUtf16(p), QString::fromUtf16(m)}};
    };
    // Rows count from 0 and numbers from 1: row 2 is the record with number 3, "Диск 3". The tests
    // name rows, the expected records carry numbers.
    c.Records = {rec(1, u"Диск 1", u"абв", u"Рок", u"", u""),
                 rec(2, u"Диск 2", u"АБВ", u"Джаз", u"Петя", u""),
                 rec(3, u"Диск 3", u"Гость", u"Рок", u"", u""),
                 rec(4, u"Диск 4", u"", u"", u"", u"конец")};
    // The histories agree with the records: empty texts are left out and "Рок", which two records
    // have, stands once. The values are in sorted order, "Джаз" before "Рок", though the records
    // use them the other way round. The expected positions in steps_data() rest on this order.
    c.Histories = {
        QStringList{QStringLiteral("Диск 1"), QStringLiteral("Диск 2"), QStringLiteral("Диск 3"),
                    QStringLiteral("Диск 4")},
        QStringList{QStringLiteral("абв"), QStringLiteral("АБВ"), QStringLiteral("Гость")},
        QStringList{QStringLiteral("Джаз"), QStringLiteral("Рок")},
        QStringList{QStringLiteral("Петя")}, QStringList{QStringLiteral("конец")}};
    return c;
}

// The bytes a save of the window's collection would write now.
QByteArray bytesNow(TDataBase *w, const QString &dir) {
    // A file of its own, overwritten at each call, so that the collection's file on disk stays as
    // last saved and can still be compared with. If the write fails the result is empty, which
    // does not match a real file.
    const QString path = dir + QStringLiteral("/now.tlm");
    if (!CollectionFile::write(path, w->gatherCollection())) return {};
    return talmera::test::readFile(path);
}

// The click goes to the viewport, because visualRect() gives viewport coordinates. The row has to
// exist and be scrolled into view, or the click misses it.
void clickRow(TDataBase *w, int row) {
    QTest::mouseClick(w->ListView->viewport(), Qt::LeftButton, {},
                      w->ListView->visualRect(w->View->index(row, 1)).center());
}

// Aims at the middle of the section, away from its edges, where a press would start a resize
// instead of a click. For sections of 30, 200, 100 and 100 pixels, column 3 begins at 330 and the
// click lands at 380.
void clickHeader(TDataBase *w, int column) {
    QHeaderView *h = w->ListView->horizontalHeader();
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, {},
        QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
}

// A window manager gives the window the keyboard back when a dialog closes;
// the offscreen platform leaves that to us.
void activate(TDataBase *w) {
    // While a modal dialog is open the focus belongs to it and the window is left alone. A failed
    // QVERIFY here by default leaves only this helper; the test that called it goes on, already
    // marked as failed.
    if (!QApplication::activeModalWidget() && QApplication::activeWindow() != w) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
}

// A key to whatever has the focus in the window, as the keyboard sends it.
void key(TDataBase *w, Qt::Key k, Qt::KeyboardModifiers m = {}) {
    // Activation comes first, since it can give the focus back to a widget of the window; asked
    // for earlier, focusWidget() could still be null and the key would go to the window itself.
    activate(w);
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QTest::keyClick(target, k, m);
}

// Sent to whatever has the focus, be it the table or a line edit on the other page, so the tests
// also see whether the undo works from there.
void undoKey(TDataBase *w) {
    key(w, Qt::Key_Z, Qt::ControlModifier);
}

// Any text other than "Ctrl+Y" means Ctrl+Shift+Z. The rows of steps_data() use both, so that the
// two keys are tried over the commands.
void redo(TDataBase *w, const QString &how) {
    if (how == u"Ctrl+Y")
        key(w, Qt::Key_Y, Qt::ControlModifier);
    else
        key(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// Opens `menu` by Alt and its letter, as often as it takes: «Правка» and
// «Поиск» share theirs, and the key goes from one to the other.
void openMenu(TDataBase *w, QMenu *menu) {
    // The letter after the ampersand is read from the title, so a changed mnemonic needs no change
    // here. In a title without an ampersand indexOf() gives -1, and the first letter is taken.
    const QChar letter = menu->title().at(menu->title().indexOf(u'&') + 1);
    // For letters outside the Latin alphabet Qt uses the code of the capital letter as the key, so
    // a Cyrillic mnemonic can be cast directly.
    const auto code = Qt::Key(letter.toUpper().unicode());
    // Three tries are enough for two menus that share a letter. If the wanted one is still not
    // open, the comparison at the end fails.
    for (int tries = 0; tries < 3 && QApplication::activePopupWidget() != menu; ++tries) {
        // The wrong menu came up, or was left open. It has to be closed first, because an open
        // popup takes the keys that are meant for the menu bar.
        if (QWidget *open = QApplication::activePopupWidget()) {
            QTest::keyClick(open, Qt::Key_Escape);
            QTest::keyClick(open, Qt::Key_Escape);
        }
        activate(w);
        // Looked up again at each try, since closing a popup can move the focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        // keyClick() takes a key or a Latin character and cannot carry a Cyrillic text, so press
        // and release are sent one by one with the small letter as their text.
        QTest::sendKeyEvent(QTest::Press, target, code, QString(letter.toLower()), Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, target, code, QString(letter.toLower()),
                            Qt::AltModifier);
        // Lets the event loop run, so that a menu on its way is open before the loop condition
        // looks for it.
        QTest::qWait(1);
    }
    QCOMPARE(QApplication::activePopupWidget(), menu);
}

// Opens a menu and picks the item whose letter is `item`.
void menuItem(TDataBase *w, QMenu *menu, QChar item) {
    // Within an open menu the letter works without Alt. It is the one after the ampersand of the
    // item's text: for "О&тменить" that is "т", for "По&вторить" it is "в".
    openMenu(w, menu);
    typeText(menu, QString(item));
}

// The expected collection after a command, derived from the one before.
using Change = std::function<void(State &)>;
// One value of a test row: what the command should do to the State, and from which collection it
// starts. Both travel in a single column.
struct Expect {
    // Gets a copy of the state before the command and turns it into the state expected after it,
    // in place. What it does not touch is thereby expected to stay the same.
    Change change;
    bool fromEmpty = false; // from a collection without records or values
};

} // namespace

// Test columns hold their values by metatype, so the struct must be declared as one. The macro has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Expect)

class TestUndo : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init() and cleanup() around each test function and around each row of its data,
    // so no row sees the steps or the window of the one before.
    void init();
    void cleanup();

    // QTest finds the rows by name: the slot with "_data" at its end runs first and fills the
    // table that the slot without it fetches from.
    void steps_data();
    void steps();
    void nameTypedIsOneStepPerVisit();
    void undoFromTheMenu();
    void savedStateIsTheCleanOne();
    void saveInTheMiddleOfAVisit();
    void lifecycleEmptiesTheSteps_data();
    void lifecycleEmptiesTheSteps();
    void cleanupInsideTheEditorThenOk();
    void importTakenBackGivesTheCaptionsBack();
    void deletionThatRenumberedCannotBeSavedBack();
    void recoveredCollectionIsNotSavedByUndoing();
    void undoneAddLeavesTheNeighbourCurrent_data();
    void undoneAddLeavesTheNeighbourCurrent();
    void undoOfTheInfoPageStaysThere_data();
    void undoOfTheInfoPageStaysThere();

private:
    // Not a slot, or QTest would run it as a test.
    void doCommand(const QString &command);
    // Owns the window and the modal helper; m_modals and w below only point into it and are valid
    // from init() until cleanup() resets it.
    std::unique_ptr<Session> m_session;
    Modals *m_modals = nullptr;
    TDataBase *w = nullptr;
    // Lives as long as the test object, so files of earlier rows are still there. Tests write the
    // files they need anew before reading them.
    QTemporaryDir m_dir;
    // The file of the collection opened for the test. steps() points it at another one when it
    // starts from an empty collection, and init() sets it back.
    QString m_file;
};

void TestUndo::init() {
    // The two plain pointers have to be set again each time, since the session they pointed into
    // was destroyed by cleanup().
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
    // Large enough for the four rows and the headers that the tests click on; a click at something
    // scrolled out of view would go astray.
    w->resize(700, 500);
    m_file = m_dir.filePath(QStringLiteral("start.tlm"));
    QVERIFY(CollectionFile::write(m_file, startCollection()));
    w->OpenFile(m_file);
    // The tests count on this start: a collection is open and there is nothing to save, so the
    // first change is what makes Saved() false.
    QVERIFY(w->Opened && w->Saved());
    w->PageControl->setCurrentWidget(w->SheetData);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Some tests press a key without clicking a row first, so the table must have the focus. It is
    // set after the window is active, when the focus takes effect at once.
    w->ListView->setFocus();
}

void TestUndo::cleanup() {
    // The session is finished while the window still exists, and only then destroyed. QTest also
    // calls this after a failed test.
    m_session->finish();
    m_session.reset();
}

// Each command as a user gives it.
void TestUndo::doCommand(const QString &command) {
    // Queues what to do in the editor; nothing is typed until the dialog opens. The field and text
    // are captured by value because they are used after this lambda has returned. The answer has
    // to be queued before the key that opens the dialog, as a modal dialog can hold up that key
    // until it closes.
    const auto editor = [this](int field, const QString &typed) {
        m_modals->answer([field, typed](QWidget *) {
            QLineEdit *e = ChangeDisk->Edits[size_t(field)]->lineEdit();
            e->setFocus();
            // The editor opens with the record's text in the field; selecting it makes the typing
            // replace it rather than add to it.
            e->selectAll();
            typeText(e, typed);
            QTest::keyClick(e, Qt::Key_Return);
        });
    };
    // Return presses the default button of the question, so this also relies on that button being
    // the one that agrees.
    const auto yes = [this] { m_modals->answer(Modals::key(Qt::Key_Return)); };
    if (command == u"add") {
        // The row selected here does not decide where the new record goes: it is expected at the
        // end. It does decide which row should be selected after the undo.
        clickRow(w, 1);
        m_modals->answer([](QWidget *) {
            typeText(ChangeDisk->eName->lineEdit(), QStringLiteral("Диск 5"));
            // Tab leaves the name field as a user would before the author is typed; Return in the
            // author field then closes the dialog.
            QTest::keyClick(ChangeDisk->eName->lineEdit(), Qt::Key_Tab);
            typeText(ChangeDisk->eAuthor->lineEdit(), QStringLiteral("Новый"));
            QTest::keyClick(ChangeDisk->eAuthor->lineEdit(), Qt::Key_Return);
        });
        key(w, Qt::Key_Insert);
    } else if (command == u"change") {
        clickRow(w, 2);
        editor(1, QStringLiteral("Гостья"));
        key(w, Qt::Key_Return);
    } else if (command == u"change nothing") {
        // The editor is confirmed without any typing. The program is expected to count this as a
        // step all the same.
        clickRow(w, 0);
        m_modals->answer(Modals::click(QStringLiteral("BtnOk")));
        key(w, Qt::Key_E, Qt::ControlModifier);
    } else if (command == u"delete first") {
        clickRow(w, 0);
        yes();
        key(w, Qt::Key_Delete);
    } else if (command == u"delete 2") {
        clickRow(w, 1);
        yes();
        key(w, Qt::Key_Delete);
    } else if (command == u"delete last") {
        clickRow(w, 3);
        yes();
        // The one deletion given by the toolbar button instead of the Delete key; both lead to the
        // same question.
        QTest::mouseClick(w->tDelete, Qt::LeftButton);
    } else if (command == u"up") {
        clickRow(w, 2);
        key(w, Qt::Key_U, Qt::ControlModifier);
    } else if (command == u"down") {
        clickRow(w, 0);
        key(w, Qt::Key_Down, Qt::AltModifier);
    } else if (command == u"caption") {
        m_modals->answer([](QWidget *) {
            ColumnNameForm->ColumnName->selectAll();
            typeText(ColumnNameForm->ColumnName, QStringLiteral("Стиль"));
            QTest::keyClick(ColumnNameForm->ColumnName, Qt::Key_Return);
        });
        // The click on the header opens the dialog that the queued answer fills in. Column 3 reads
        // "Жанр" until then.
        clickHeader(w, 3);
    } else if (command == u"name" || command == u"author") {
        // The info page has to be in front before the click, since a hidden field takes no mouse.
        // The click may put the cursor anywhere in the text, so End comes before the typing.
        w->PageControl->setCurrentWidget(w->SheetPropeties);
        QLineEdit *field = command == u"name" ? w->pName : w->pAuthor;
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_End);
        typeText(field, QStringLiteral(" и др."));
        // Tab ends the visit to the field, and the whole text typed in it becomes one step.
        QTest::keyClick(field, Qt::Key_Tab);
    } else if (command == u"cleanup") {
        m_modals->answer([](QWidget *) {
            QTest::keyClick(ClearForm->ComboBox, Qt::Key_Down); // the authors
            QListWidget *list = ClearForm->ListBox;
            // Item 0 among the authors is "абв", the one with an equal beside it that differs only
            // in case. Delete takes it off the list and Return closes the dialog.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(0)).center());
            QTest::keyClick(list, Qt::Key_Delete);
            QTest::keyClick(list, Qt::Key_Return);
        });
        menuItem(w, w->mEdit, QChar(u'о'));
    } else if (command == u"cleanup from the editor") {
        // Three answers for two dialogs, taken in the order they are queued: the editor opens the
        // cleanup, the cleanup removes a value and closes, and the editor, in front again, is
        // cancelled.
        clickRow(w, 2);
        m_modals->answer([](QWidget *) { QTest::mouseClick(ChangeDisk->BitBtn1, Qt::LeftButton); });
        m_modals->answer([](QWidget *) {
            QTest::keyClick(ClearForm->ComboBox, Qt::Key_Down); // the authors
            QListWidget *list = ClearForm->ListBox;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(0)).center());
            QTest::keyClick(list, Qt::Key_Delete);
            QTest::keyClick(list, Qt::Key_Return);
        });
        // Cancel gives up the editor's own changes, but the removal made in the cleanup has
        // already happened and remains as a step.
        m_modals->answer(
            [](QWidget *) { QTest::mouseClick(ChangeDisk->BtnCancel, Qt::LeftButton); });
        key(w, Qt::Key_Return);
    } else if (command == u"import" || command == u"import without a header") {
        // The header's captions are taken only into a collection without records.
        const QString csv = m_dir.filePath(QStringLiteral("more.csv"));
        // Without a header the file begins with a record. Since the same two records are expected
        // either way, the header line must not be taken for one.
        const QString header = command == u"import"
                                   ? QStringLiteral("№;Альбом;Исполнитель;Стиль;У кого;Заметки\r\n")
                                   : QString();
        // The numbers 1 and 2 in the file are not kept: behind four records the imported ones are
        // expected to get 5 and 6. The empty fields at the end of a line should leave no values in
        // the histories.
        talmera::test::writeFile(
            csv, (header + QStringLiteral("1;Диск 5;Бах;Рок;;\r\n2;Диск 6;абв;;;\r\n")).toUtf8());
        m_modals->answer(Modals::acceptFile(csv));
        menuItem(w, w->mFile, QChar(u'И'));
    } else {
        // Catches a command misspelt in a data row, which would otherwise fail later with a
        // message about the state.
        QFAIL("no such command");
    }
    // Waits until the queued answers are used up. A dialog that never came leaves its answer in
    // the queue, and the test fails here instead of handing it to the next dialog.
    QTRY_VERIFY(m_modals->allAnswered());
}

void TestUndo::steps_data() {
    QTest::addColumn<QString>("command");
    // The step's name as the user reads it, without the verb. steps() puts "Отменить",
    // "Повторить", "Отменено:" and "Повторено:" before it for the menu and the status line.
    QTest::addColumn<QString>("step");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QString>("redoKey");
    // Rows counted from 0; -1 means that no row should be selected.
    QTest::addColumn<int>("selectedAfterUndo");
    QTest::addColumn<int>("selectedAfterRedo");

    const auto text = [](const char16_t *s) { return QString::fromUtf16(s); };
    // The rule for numbers after a deletion: the position in the list, counted from 1.
    const auto renumber = [](State &s) {
        for (size_t i = 0; i < s.records.size(); ++i)
            s.records[i].Number = qint32(i + 1);
    };

    // The undo gives the selection back to row 1, clicked before the command; the redo selects row
    // 4, the new record.
    QTest::newRow("add, with its new history values")
        << "add"
        << "добавление записи" << Expect{[=](State &s) {
               s.records.push_back(Record{5, {text(u"Диск 5"), text(u"Новый"), {}, {}, {}}});
               s.histories[0] << text(u"Диск 5");
               s.histories[1] << text(u"Новый");
           }}
        << "Ctrl+Y" << 1 << 4;
    // "Гостья" sorts right after "Гость", the last author so far, so the new value goes to the
    // end. The old one stays in the history although no record uses it any more.
    QTest::newRow("change, with its new history value")
        << "change"
        << "изменение записи" << Expect{[=](State &s) {
               s.records[2].Texts[1] = text(u"Гостья");
               s.histories[1] << text(u"Гостья");
           }}
        << "Ctrl+Shift+Z" << 2 << 2;
    // The state does not change, yet steps() still expects an unsaved collection and a step to
    // undo: the confirmed editor counts, not the difference.
    QTest::newRow("change that changes nothing")
        << "change nothing"
        << "изменение записи" << Expect{[](State &) {}} << "Ctrl+Y" << 0 << 0;
    // Records 3 and 4 become 2 and 3. After the redo row 1 is selected again, now with the record
    // that moved up into the gap.
    QTest::newRow("delete in the middle renumbers") << "delete 2"
                                                    << "удаление записи" << Expect{[=](State &s) {
                                                           s.records.erase(s.records.begin() + 1);
                                                           renumber(s);
                                                       }}
                                                    << "Ctrl+Y" << 1 << 1;
    QTest::newRow("delete the first") << "delete first"
                                      << "удаление записи" << Expect{[=](State &s) {
                                             s.records.erase(s.records.begin());
                                             renumber(s);
                                         }}
                                      << "Ctrl+Y" << 0 << 0;
    // No number changes here. The row that was deleted no longer exists after the redo, so the
    // selection falls back from 3 to 2, the new last row.
    QTest::newRow("delete the last by the toolbar")
        << "delete last"
        << "удаление записи" << Expect{[](State &s) { s.records.pop_back(); }} << "Ctrl+Shift+Z"
        << 3 << 2;
    // Only the texts change places. The numbers belong to the positions, so record 2 is still
    // second, with the texts of the former third. The selection follows the texts.
    QTest::newRow("move up") << "up"
                             << "перемещение записи вверх" << Expect{[](State &s) {
                                    std::swap(s.records[1].Texts, s.records[2].Texts);
                                }}
                             << "Ctrl+Y" << 2 << 1;
    QTest::newRow("move down") << "down"
                               << "перемещение записи вниз" << Expect{[](State &s) {
                                      std::swap(s.records[0].Texts, s.records[1].Texts);
                                  }}
                               << "Ctrl+Shift+Z" << 0 << 1;
    // Clicking a header selects no row, and neither undo nor redo of the caption should select
    // one.
    QTest::newRow("column caption")
        << "caption"
        << "изменение заголовка колонки"
        << Expect{[=](State &s) { s.captions[3] = text(u"Стиль"); }} << "Ctrl+Y" << -1 << -1;
    // The window title ends with the collection's name, so both have to change and come back
    // together.
    QTest::newRow("collection name, typed in one visit")
        << "name"
        << "изменение названия коллекции" << Expect{[=](State &s) {
               s.name += text(u" и др.");
               s.title += text(u" и др.");
           }}
        << "Ctrl+Y" << -1 << -1;
    QTest::newRow("collection author")
        << "author"
        << "изменение автора коллекции" << Expect{[=](State &s) { s.author += text(u" и др."); }}
        << "Ctrl+Shift+Z" << -1 << -1;
    // With a header or without, the same two records after the last.
    const Expect appended{[=](State &s) {
        // The captions are not touched, header or not, because the collection already has records.
        s.records.push_back(Record{5, {text(u"Диск 5"), text(u"Бах"), text(u"Рок"), {}, {}}});
        s.records.push_back(Record{6, {text(u"Диск 6"), text(u"абв"), {}, {}, {}}});
        s.histories[0] << text(u"Диск 5") << text(u"Диск 6");
        // "Бах" belongs between "АБВ" and "Гость", hence position 2. "абв" and "Рок" are known
        // already and must not be added again. The undo has to take one value out of the middle,
        // not just shorten the list.
        s.histories[1].insert(2, text(u"Бах"));
    }};
    QTest::newRow("import, a history value among the others")
        << "import"
        << "импорт" << appended << "Ctrl+Y" << 3 << 4;
    QTest::newRow("import without a header") << "import without a header"
                                             << "импорт" << appended << "Ctrl+Shift+Z" << 3 << 4;
    // Makes the expectation for an import into an empty collection. The argument says whether the
    // file has a header, the only thing in which the two results differ.
    const auto intoEmpty = [=](bool header) {
        return Expect{
            [=](State &s) {
                s.records = {Record{1, {text(u"Диск 5"), text(u"Бах"), text(u"Рок"), {}, {}}},
                             Record{2, {text(u"Диск 6"), text(u"абв"), {}, {}, {}}}};
                // The file brings "Бах" before "абв", but the history is sorted, so "абв" comes
                // first.
                s.histories = {QStringList{text(u"Диск 5"), text(u"Диск 6")},
                               QStringList{text(u"абв"), text(u"Бах")}, QStringList{text(u"Рок")},
                               QStringList{}, QStringList{}};
                if (header)
                    s.captions = QStringList{text(u"№"),     text(u"Альбом"), text(u"Исполнитель"),
                                             text(u"Стиль"), text(u"У кого"), text(u"Заметки")};
            },
            true};
    };
    // After the undo there is no record left to select, hence -1; the redo selects the first
    // imported one.
    QTest::newRow("import into an empty one takes the header's captions")
        << "import"
        << "импорт" << intoEmpty(true) << "Ctrl+Y" << -1 << 0;
    QTest::newRow("import without a header into an empty one")
        << "import without a header"
        << "импорт" << intoEmpty(false) << "Ctrl+Shift+Z" << -1 << 0;
    // The editor is left by Cancel, so the removal from the list should be the only step, and
    // steps() finds nothing more to undo after one Ctrl+Z.
    QTest::newRow("history value removed from the editor's cleanup")
        << "cleanup from the editor"
        << "удаление из списка" << Expect{[](State &s) { s.histories[1].removeFirst(); }}
        << "Ctrl+Y" << -1 << -1;
    // With "абв" gone, "АБВ" stands first. A comparison that ignores case sees the two as equal,
    // so sorting alone would not say that "абв" belongs in front again.
    QTest::newRow("history value removed: back among its equals")
        << "cleanup"
        << "удаление из списка" << Expect{[](State &s) { s.histories[1].removeFirst(); }}
        << "Ctrl+Y" << -1 << -1;
}

void TestUndo::steps() {
    QFETCH(QString, command);
    QFETCH(QString, step);
    QFETCH(Expect, expect);
    QFETCH(QString, redoKey);
    QFETCH(int, selectedAfterUndo);
    QFETCH(int, selectedAfterRedo);
    // Puts a collection without records or history values in the place of the one init() opened.
    // Nothing has changed yet, so closing that one asks no question. The captions stay, for the
    // import to replace.
    if (expect.fromEmpty) {
        Collection c = startCollection();
        c.Records = RecordList();
        c.Histories = {};
        m_file = m_dir.filePath(QStringLiteral("empty.tlm"));
        QVERIFY(CollectionFile::write(m_file, c));
        w->mCloseClick();
        w->OpenFile(m_file);
        QVERIFY(w->Saved() && w->RecordCount() == 0);
        w->PageControl->setCurrentWidget(w->SheetData);
        w->ListView->setFocus();
    }
    // Taken after the possible change of collection, so that it describes the one the command will
    // work on.
    const State before = state(w);
    const QByteArray saved = talmera::test::readFile(m_file);
    // The expectation is computed from the state found, before the command runs, so it cannot pick
    // up anything the command did.
    State after = before;
    expect.change(after);
    const bool onInfo = command == u"name" || command == u"author";
    // True for commands that act on records, the ones with a selection worth checking. For the
    // name, the author and the cleanup the selected row is not compared.
    const bool records = !onInfo && command != u"caption" && !command.startsWith(u"cleanup");
    QWidget *const page = onInfo ? w->SheetPropeties : w->SheetData;

    doCommand(command);
    QCOMPARE(state(w), after);
    QVERIFY(!w->Saved());
    QVERIFY(w->mUndo->isEnabled());
    // The text carries the ampersand of the mnemonic, which openMenu() and menuItem() depend on,
    // followed by the step's name.
    QCOMPARE(w->mUndo->text(), QStringLiteral("О&тменить ") + step);
    QVERIFY(!w->mRedo->isEnabled());
    QCOMPARE(w->mRedo->text(), QStringLiteral("По&вторить"));
    // Kept for after the redo: doing the command again must write the same file as doing it the
    // first time.
    const QByteArray changed = bytesNow(w, m_dir.path());

    undoKey(w);
    QCOMPARE(state(w), before);
    QVERIFY(w->Saved()); // back to the file as saved
    QVERIFY(!w->mSave->isEnabled());
    QVERIFY(!w->tSave->isEnabled());
    // The bytes also cover what a State does not hold, such as the column widths, so a leftover
    // there is noticed too.
    QCOMPARE(bytesNow(w, m_dir.path()), saved);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Отменено: ") + step);
    // There was one step, so after one undo the item is disabled and loses the step's name.
    QVERIFY(!w->mUndo->isEnabled());
    QCOMPARE(w->mUndo->text(), QStringLiteral("О&тменить"));
    QVERIFY(w->mRedo->isEnabled());
    QCOMPARE(w->mRedo->text(), QStringLiteral("По&вторить ") + step);
    QCOMPARE(w->PageControl->currentWidget(), page);
    if (records || command == u"caption") {
        QCOMPARE(w->selectedRow(), selectedAfterUndo);
        // The highlighted row and the current one are separate things in a table view. The arrow
        // keys start from the current one, so both have to be right.
        if (selectedAfterUndo >= 0) QCOMPARE(w->ListView->currentIndex().row(), selectedAfterUndo);
    }

    redo(w, redoKey);
    QCOMPARE(state(w), after);
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
    QVERIFY(w->tSave->isEnabled());
    // Equal to the file after the command itself, so the redo restores everything that is written,
    // not just what shows.
    QCOMPARE(bytesNow(w, m_dir.path()), changed);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Повторено: ") + step);
    QVERIFY(w->mUndo->isEnabled());
    QVERIFY(!w->mRedo->isEnabled());
    QCOMPARE(w->PageControl->currentWidget(), page);
    if (records || command == u"caption") QCOMPARE(w->selectedRow(), selectedAfterRedo);

    // And back once more: Close then asks nothing.
    undoKey(w);
    QCOMPARE(state(w), before);
    QVERIFY(w->Saved());
    // No answer is queued here. A question about saving would be one that nobody expected, and
    // would be recorded in m_modals->unexpected.
    menuItem(w, w->mFile, QChar(u'З'));
    QVERIFY(!w->Opened);
    QVERIFY(m_modals->unexpected.isEmpty());
}

void TestUndo::nameTypedIsOneStepPerVisit() {
    const State before = state(w);
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    // The first visit makes "Фонотека-1". The second adds "23" and deletes one character, which
    // gives "Фонотека-12". The test then walks back and forth over these two steps.
    QTest::mouseClick(w->pName, Qt::LeftButton);
    QTest::keyClick(w->pName, Qt::Key_End);
    typeText(w->pName, QStringLiteral("-1"));
    QTest::keyClick(w->pName, Qt::Key_Tab);
    QTest::mouseClick(w->pName, Qt::LeftButton);
    QTest::keyClick(w->pName, Qt::Key_End);
    typeText(w->pName, QStringLiteral("23"));
    QTest::keyClick(w->pName, Qt::Key_Backspace);
    // The collection counts as changed while the cursor is still in the field, before the visit
    // has ended.
    QVERIFY(!w->Saved());
    // Still in the field: Ctrl+Z takes back the whole visit, not a keystroke.
    QTest::keyClick(w->pName, Qt::Key_Z, Qt::ControlModifier);
    // The visit of three keystrokes is gone at once; undoing by keystroke would have given
    // "Фонотека-123" here.
    QCOMPARE(w->pName->text(), QStringLiteral("Фонотека-1"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Тальмера  - Фонотека-1"));
    QVERIFY(!w->Saved());
    // The focus must stay, as the next Ctrl+Z is sent to this same field.
    QCOMPARE(w->focusWidget(), w->pName);
    // Then the visit before it, with the focus still there.
    QTest::keyClick(w->pName, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(state(w), before);
    QVERIFY(w->Saved());
    QVERIFY(!w->mUndo->isEnabled());
    // One redo by each of the two keys: first "Фонотека-1" comes back, then "Фонотека-12".
    QTest::keyClick(w->pName, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(w->pName, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->pName->text(), QStringLiteral("Фонотека-12"));
    QVERIFY(!w->Saved());
    // Typing after an undo starts a new visit, and the steps undone are gone.
    QTest::keyClick(w->pName, Qt::Key_Z, Qt::ControlModifier);
    // One step was undone just before, so the field reads "Фонотека-1" and this makes it
    // "Фонотека-1!". The step to "Фонотека-12" can no longer be repeated.
    typeText(w->pName, QStringLiteral("!"));
    QTest::keyClick(w->pName, Qt::Key_Tab);
    QVERIFY(!w->mRedo->isEnabled());
    QCOMPARE(w->mUndo->text(), QStringLiteral("О&тменить изменение названия коллекции"));
    undoKey(w);
    QCOMPARE(w->pName->text(), QStringLiteral("Фонотека-1"));
}

void TestUndo::undoFromTheMenu() {
    const State before = state(w);
    clickRow(w, 0);
    m_modals->answer(Modals::key(Qt::Key_Return));
    key(w, Qt::Key_Delete);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->RecordCount(), 3);
    openMenu(w, w->mEdit);
    // The items are checked while the menu is open, in the state in which a user would read them.
    QVERIFY(w->mUndo->isEnabled());
    QCOMPARE(w->mUndo->text(), QStringLiteral("О&тменить удаление записи"));
    QVERIFY(!w->mRedo->isEnabled());
    typeText(w->mEdit, QStringLiteral("т"));
    // Picking an item closes the menu. Were it still open, the next openMenu() would find a popup
    // in its way.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(state(w), before);
    QVERIFY(w->Saved());
    menuItem(w, w->mEdit, QChar(u'в'));
    QCOMPARE(w->RecordCount(), 3);
    QVERIFY(!w->Saved());
}

void TestUndo::savedStateIsTheCleanOne() {
    clickRow(w, 0);
    m_modals->answer(Modals::key(Qt::Key_Return));
    key(w, Qt::Key_Delete);
    QTRY_VERIFY(m_modals->allAnswered());
    // The deletion stays on the list of steps; saving only moves the point at which the collection
    // counts as saved. With "d" for the deletion and "u" for the move, the point lies between d
    // and u.
    key(w, Qt::Key_S, Qt::ControlModifier); // the file has a name: no dialog
    QVERIFY(w->Saved());
    const QByteArray saved = talmera::test::readFile(m_file);
    clickRow(w, 2);
    key(w, Qt::Key_U, Qt::ControlModifier);
    QVERIFY(!w->Saved());
    // Takes back the move and so arrives at the saved point. Going one step further back leaves it
    // again, on the other side.
    undoKey(w);
    QVERIFY(w->Saved());
    QVERIFY(!w->mSave->isEnabled());
    QCOMPARE(bytesNow(w, m_dir.path()), saved);
    undoKey(w); // before the save: changed again
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
    // The deleted record is back in the window but not in the file, so this state needs saving.
    QCOMPARE(w->RecordCount(), 4);
    redo(w, QStringLiteral("Ctrl+Y"));
    QVERIFY(w->Saved());
    QVERIFY(!w->mSave->isEnabled());
    redo(w, QStringLiteral("Ctrl+Y"));
    QVERIFY(!w->Saved());
    // A changed collection still asks at close.
    m_modals->seen.clear();
    m_modals->answer(Modals::click(QStringLiteral("BitBtn2")));
    menuItem(w, w->mFile, QChar(u'З'));
    QTRY_VERIFY(m_modals->allAnswered());
    // Exactly one dialog, the question. The list was cleared above, so the confirmation of the
    // deletion is not in it.
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("AskForm")});
}

// Ctrl+S while typing in the name: what was typed so far is saved, and is the
// step that a later Ctrl+Z takes back.
void TestUndo::saveInTheMiddleOfAVisit() {
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    QTest::mouseClick(w->pAuthor, Qt::LeftButton);
    QTest::keyClick(w->pAuthor, Qt::Key_End);
    typeText(w->pAuthor, QStringLiteral(" А."));
    // The visit has not ended when the save comes, so the text typed so far must be made a step
    // first; otherwise the saved point would lie in the middle of one.
    QTest::keyClick(w->pAuthor, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(w->Saved());
    // Saving must not take the cursor out of the field, as the user goes on typing.
    QCOMPARE(w->focusWidget(), w->pAuthor);
    QCOMPARE(w->mUndo->text(), QStringLiteral("О&тменить изменение автора коллекции"));
    // Though the field was never left, this is a new step: the undo below stops at "Иванов А.",
    // the text in the file, and another one leads to "Иванов".
    typeText(w->pAuthor, QStringLiteral("Б."));
    QVERIFY(!w->Saved());
    QTest::keyClick(w->pAuthor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->pAuthor->text(), QStringLiteral("Иванов А."));
    QVERIFY(w->Saved());
    QTest::keyClick(w->pAuthor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->pAuthor->text(), QStringLiteral("Иванов"));
    // The file still holds "Иванов А.", so the state before the save counts as changed.
    QVERIFY(!w->Saved());
}

void TestUndo::lifecycleEmptiesTheSteps_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("New") << "New";
    QTest::newRow("Open") << "Open";
    QTest::newRow("Close") << "Close";
}

void TestUndo::lifecycleEmptiesTheSteps() {
    QFETCH(QString, command);
    clickRow(w, 0);
    // A command that makes a step without opening a dialog, so the first dialog of the test is the
    // question about saving.
    key(w, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(w->mUndo->isEnabled());
    m_modals->answer(Modals::click(QStringLiteral("BitBtn2"))); // no, do not save
    if (command == u"New") key(w, Qt::Key_N, Qt::ControlModifier);
    if (command == u"Open") {
        // Queued second, because the question about saving comes before the choice of a file.
        m_modals->answer(Modals::acceptFile(m_file));
        key(w, Qt::Key_O, Qt::ControlModifier);
    }
    if (command == u"Close") menuItem(w, w->mFile, QChar(u'З'));
    QTRY_VERIFY(m_modals->allAnswered());
    QVERIFY(!w->mUndo->isEnabled());
    QVERIFY(!w->mRedo->isEnabled());
    QCOMPARE(w->mUndo->text(), QStringLiteral("О&тменить"));
    const State now = state(w);
    const QString status = w->StatusLine->text();
    // With no steps left the key should do nothing at all, not even write a message in the status
    // line.
    undoKey(w);
    QCOMPARE(state(w), now);
    QCOMPARE(w->StatusLine->text(), status);
    // After New and Open there is a collection with nothing to save. After Close none is open, and
    // Saved() is expected to be false then.
    QCOMPARE(w->Saved(), command != u"Close");
}

// The cleanup dialog opened from the editor removes a value (one step); the
// editor's OK then adds another (a second step). Each comes back on its own.
void TestUndo::cleanupInsideTheEditorThenOk() {
    const State before = state(w);
    const QByteArray saved = talmera::test::readFile(m_file);
    clickRow(w, 2);
    // Types a new author without confirming it, then opens the cleanup from the editor. The typed
    // text must survive the second dialog.
    m_modals->answer([](QWidget *) {
        QLineEdit *e = ChangeDisk->eAuthor->lineEdit();
        e->setFocus();
        e->selectAll();
        typeText(e, QStringLiteral("Гостья"));
        QTest::mouseClick(ChangeDisk->BitBtn1, Qt::LeftButton);
    });
    m_modals->answer([](QWidget *d) {
        QCOMPARE(d, static_cast<QWidget *>(ClearForm));
        QTest::keyClick(ClearForm->ComboBox, Qt::Key_Down);
        QListWidget *list = ClearForm->ListBox;
        // The list still has the three stored authors, since "Гостья" is only typed so far; item 2
        // is "Гость".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(2)).center()); // "Гость"
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::keyClick(list, Qt::Key_Return);
    });
    // Back in the editor, its texts as typed.
    m_modals->answer([](QWidget *d) {
        // The dialog in front is checked, because answers are taken in order and one dialog too
        // many would shift them.
        QCOMPARE(d, static_cast<QWidget *>(ChangeDisk));
        QTest::keyClick(ChangeDisk->eAuthor->lineEdit(), Qt::Key_Return);
    });
    key(w, Qt::Key_Return);
    QTRY_VERIFY(m_modals->allAnswered());
    // Both changes show: "Гость" removed by the cleanup and "Гостья" added by the editor's OK.
    QCOMPARE(ChangeDisk->Histories[1]->entries(),
             (QStringList{QStringLiteral("абв"), QStringLiteral("АБВ"), QStringLiteral("Гостья")}));
    QCOMPARE(w->mUndo->text(), QStringLiteral("О&тменить изменение записи"));
    undoKey(w);
    // Only the later step is undone. The record has "Гость" again although the history still lacks
    // it, since a history is a list of its own and not drawn from the records.
    QCOMPARE(ChangeDisk->Histories[1]->entries(),
             (QStringList{QStringLiteral("абв"), QStringLiteral("АБВ")}));
    QCOMPARE(w->Records->at(2).Texts[1], QStringLiteral("Гость"));
    QVERIFY(!w->Saved());
    QCOMPARE(w->mUndo->text(), QStringLiteral("О&тменить удаление из списка"));
    undoKey(w);
    QCOMPARE(state(w), before);
    QVERIFY(w->Saved());
    QCOMPARE(bytesNow(w, m_dir.path()), saved);
    // The steps come again in the order they were made, the removal before the change of the
    // record.
    redo(w, QStringLiteral("Ctrl+Y"));
    redo(w, QStringLiteral("Ctrl+Y"));
    QCOMPARE(ChangeDisk->Histories[1]->entries(),
             (QStringList{QStringLiteral("абв"), QStringLiteral("АБВ"), QStringLiteral("Гостья")}));
    QCOMPARE(w->Records->at(2).Texts[1], QStringLiteral("Гостья"));
}

// An import into a new collection takes the captions of the file's header;
// taken back, the columns read as before, and a save writes the file a save
// before the import wrote.
void TestUndo::importTakenBackGivesTheCaptionsBack() {
    // Nothing has changed since init(), so the new collection is opened without a question.
    key(w, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(w->Opened && w->Saved());
    const QString a = m_dir.filePath(QStringLiteral("a.tlm")),
                  b = m_dir.filePath(QStringLiteral("b.tlm"));
    m_modals->answer(Modals::acceptFile(a));
    menuItem(w, w->mFile, QChar(u'а'));
    QTRY_VERIFY(m_modals->allAnswered());
    // What an empty new collection looks like on disk; the file written after the undo must match
    // it.
    const QByteArray empty = talmera::test::readFile(a);
    QVERIFY(!empty.isEmpty());

    // Writes the file and imports it through the menu. A failed check in here leaves only the
    // lambda, not the test.
    const auto import = [this](const char *name, const QString &csv) {
        const QString file = m_dir.filePath(QLatin1String(name));
        talmera::test::writeFile(file, csv.toUtf8());
        m_modals->answer(Modals::acceptFile(file));
        menuItem(w, w->mFile, QChar(u'И'));
        QTRY_VERIFY(m_modals->allAnswered());
    };
    import("first.csv",
           QStringLiteral("№;Альбом;Исполнитель;Стиль;У кого;Заметки\r\n1;Диск;Кино;;;\r\n"));
    QCOMPARE(w->Records->caption(2), QStringLiteral("Исполнитель"));
    import("second.csv", QStringLiteral("1;Ещё;Ария;Рок;;\r\n"));
    // The second file has no header and meets a collection that already has a record, so the
    // captions of the first import have to stay.
    QCOMPARE(w->RecordCount(), 2);
    // Undoing, repeating and undoing the second import before the first one is taken back checks
    // that this detour does not spoil the captions remembered for the first.
    undoKey(w);
    redo(w, QStringLiteral("Ctrl+Y"));
    undoKey(w);
    undoKey(w);
    QCOMPARE(w->RecordCount(), 0);
    QCOMPARE(w->Records->caption(2), QStringLiteral("Автор"));
    // The model may have the old caption while the table still shows the new one, so the header is
    // asked as well.
    QCOMPARE(w->ListView->model()->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("Автор"));
    QVERIFY(w->Saved());
    QVERIFY(!w->mSave->isEnabled());

    // Saved under another name although nothing has changed, so that the two files can be
    // compared.
    m_modals->answer(Modals::acceptFile(b));
    menuItem(w, w->mFile, QChar(u'а'));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(talmera::test::readFile(b), empty);
    // And back once more: the captions come again with the records.
    redo(w, QStringLiteral("Ctrl+Y"));
    // The redo still works after the save, so saving does not drop the steps that were undone.
    QCOMPARE(w->Records->caption(5), QStringLiteral("Заметки"));
    QVERIFY(!w->Saved());
}

// A file from elsewhere may number its records out of order; deleting one
// renumbers the rest, and taking the deletion back gives the numbers of the
// rule, not the file's: the collection stays changed.
void TestUndo::deletionThatRenumberedCannotBeSavedBack() {
    Collection c = startCollection();
    // The numbers 1, 5 and 9 are not what the program would give. Deleting the first record leaves
    // 1 and 2, and the undo makes 1, 2 and 3.
    c.Records = {Record{1, {QStringLiteral("А"), {}, {}, {}, {}}},
                 Record{5, {QStringLiteral("Б"), {}, {}, {}, {}}},
                 Record{9, {QStringLiteral("В"), {}, {}, {}, {}}}};
    const QString file = m_dir.filePath(QStringLiteral("odd.tlm"));
    QVERIFY(CollectionFile::write(file, c));
    m_modals->answer(Modals::acceptFile(file));
    key(w, Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->Records->count(), 3);
    clickRow(w, 0);
    m_modals->answer(Modals::key(Qt::Key_Return));
    key(w, Qt::Key_Delete);
    QTRY_VERIFY(m_modals->allAnswered());
    undoKey(w);
    QCOMPARE(w->Records->count(), 3);
    // 5 and 9 are not restored. The numbers follow from the position again, as after any deletion.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w->Records->at(i).Number, i + 1);
    // All steps are undone, yet a save would write 1, 2, 3 over the 1, 5, 9 in the file. Going by
    // the steps alone would wrongly call this saved.
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
}

// A collection recovered from a copy differs from its file from the start:
// no undoing makes it saved, and its name is where a name edit starts from.
void TestUndo::recoveredCollectionIsNotSavedByUndoing() {
    const QString copies = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                           QStringLiteral("/recovery");
    // Leftover copies of an earlier run would be offered too, and the test has an answer for one
    // question only.
    QDir(copies).removeRecursively();
    Recovery::Snapshot snapshot;
    snapshot.collection = startCollection();
    snapshot.collection.Name = QStringLiteral("Восстановленная");
    // The copy names start.tlm as its file, in which the collection is still called "Фонотека".
    // The different names show where a text was taken from.
    snapshot.fileName = m_file;
    {
        // This object plays the program that ended without saving. The block destroys it before
        // startRecovery() looks for copies. It reads snapshot by reference, which outlives it.
        Recovery ended(copies, [&] { return std::optional<Recovery::Snapshot>(snapshot); });
        QVERIFY(ended.writeNow());
    }
    m_modals->answer([](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box);
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    w->startRecovery();
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->pName->text(), QStringLiteral("Восстановленная"));
    QVERIFY(!w->Saved());
    // The recovery itself is not a step: the user cannot undo it to get the file's contents.
    QVERIFY(!w->mUndo->isEnabled());
    w->PageControl->setCurrentWidget(w->SheetData);
    clickRow(w, 0);
    key(w, Qt::Key_D, Qt::ControlModifier);
    // The one step is taken back and none is left, which for a collection opened from its file
    // would mean saved. Here it must not.
    undoKey(w);
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    QTest::mouseClick(w->pName, Qt::LeftButton);
    QTest::keyClick(w->pName, Qt::Key_End);
    typeText(w->pName, QStringLiteral("!"));
    QTest::keyClick(w->pName, Qt::Key_Tab);
    undoKey(w);
    // The recovered name, not the "Фонотека" of the file or of the collection open before.
    QCOMPARE(w->pName->text(), QStringLiteral("Восстановленная"));
    QVERIFY(!w->Saved());
    // Waits for the copies before their directory is removed, so that none being written can turn
    // up afterwards.
    w->RecoveryCopies->wait();
    QDir(copies).removeRecursively();
}

void TestUndo::undoneAddLeavesTheNeighbourCurrent_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("current");
    // The added record was row 4. With no earlier selection the undo should leave its neighbour,
    // row 3, current; with one, the selection goes back to it.
    QTest::newRow("none selected") << -1 << 3;
    QTest::newRow("the second selected") << 1 << 1;
}

void TestUndo::undoneAddLeavesTheNeighbourCurrent() {
    QFETCH(int, selected);
    QFETCH(int, current);
    if (selected >= 0) clickRow(w, selected);
    m_modals->answer([](QWidget *) {
        typeText(ChangeDisk->eName->lineEdit(), QStringLiteral("Диск 5"));
        QTest::keyClick(ChangeDisk->eName->lineEdit(), Qt::Key_Return);
    });
    key(w, Qt::Key_Insert);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->RecordCount(), 5);
    undoKey(w);
    QCOMPARE(w->RecordCount(), 4);
    QCOMPARE(w->selectedRow(), current);
    // Removing the row could leave a current row without a highlight or the other way round, so
    // both are checked, and the focus with them.
    QCOMPARE(w->ListView->currentIndex().row(), current);
    QCOMPARE(w->focusWidget(), w->ListView.get());
    // These two need a record to act on, so they would be disabled if the undo had left none
    // selected.
    for (QAction *a : {w->mChange, w->mDelete})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    // The record commands act on it.
    key(w, Qt::Key_Down, Qt::AltModifier);
    // From row 1, "Диск 2" moves down to row 2. From row 3 there is nowhere to go: current + 1
    // would be 4, the limit gives 3, and "Диск 4" is still there.
    QCOMPARE(w->Records->at(std::min(current + 1, 3)).Texts[0],
             current == 3 ? QStringLiteral("Диск 4") : QStringLiteral("Диск 2"));
}

void TestUndo::undoOfTheInfoPageStaysThere_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("name") << QStringLiteral("name") << false;
    QTest::newRow("author") << QStringLiteral("author") << false;
    // The menu takes the focus away from the page while it is open, so this way needs a row of its
    // own.
    QTest::newRow("name, from the menu") << QStringLiteral("name") << true;
}

void TestUndo::undoOfTheInfoPageStaysThere() {
    QFETCH(QString, command);
    QFETCH(bool, byMenu);
    const State before = state(w);
    doCommand(command);
    QCOMPARE(w->PageControl->currentWidget(), w->SheetPropeties.get());
    if (byMenu)
        menuItem(w, w->mEdit, QChar(u'т'));
    else
        undoKey(w);
    QCOMPARE(state(w), before);
    QCOMPARE(w->PageControl->currentWidget(), w->SheetPropeties.get());
    if (byMenu)
        menuItem(w, w->mEdit, QChar(u'в'));
    else
        redo(w, QStringLiteral("Ctrl+Y"));
    // That the text is right after a redo is checked in steps(); here it is enough that something
    // came back, as the page is the point.
    QVERIFY(state(w) != before);
    QCOMPARE(w->PageControl->currentWidget(), w->SheetPropeties.get());
    // Taken back from inside the field, in the middle of a visit.
    QLineEdit *field = command == u"name" ? w->pName : w->pAuthor;
    // The text after the redo. The "!" may go in anywhere, depending on where the click puts the
    // cursor, and the undo has to restore this text in any case.
    const QString typed = field->text();
    QTest::mouseClick(field, Qt::LeftButton);
    typeText(field, QStringLiteral("!"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field->text(), typed);
    QCOMPARE(w->PageControl->currentWidget(), w->SheetPropeties.get());
    QCOMPARE(w->focusWidget(), field);
    // A step of the records shows its record.
    w->PageControl->setCurrentWidget(w->SheetData);
    doCommand(QStringLiteral("up"));
    // The info page is put in front again, so that the undo of a record step has to change the
    // page. It selects row 2, from which the record was moved up.
    w->PageControl->setCurrentWidget(w->SheetPropeties);
    undoKey(w);
    QCOMPARE(w->PageControl->currentWidget(), w->SheetData.get());
    QCOMPARE(w->selectedRow(), 2);
}

// The moc file is included after the class, because a class with Q_OBJECT that is defined in a
// .cpp file needs its generated code in that same file.
TALMERA_TEST_MAIN(TestUndo)
#include "test_undo.moc"
