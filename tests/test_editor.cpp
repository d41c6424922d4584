// The record editor as a person types into it: the keys go where a keyboard's
// keys go (the focused field, or the drop-down list while it is open), and
// what is stored is what was typed or picked.
#include "Application.h"
#include "Change.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/CollectionFile.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "platform/StatusLine.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using talmera::test::Session;

namespace {

// The locale new forms take, for as long as it lives.
class DefaultLocale {
public:
    // m_old is default-constructed before this body runs, and a default-constructed QLocale copies
    // the default then in force. That is how the earlier locale is already kept when setDefault
    // replaces it.
    explicit DefaultLocale(const QString &name) {
        QLocale::setDefault(name == u"C" ? QLocale::c() : QLocale(name));
    }
    ~DefaultLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

// The window that takes the keys: the editor, or its open drop-down list.
QWindow *keyboardWindow() {
    // The popup is looked up afresh at every call, because one key can open or close the list and
    // the next must go where the keyboard is then.
    QWidget *popup = QApplication::activePopupWidget();
    QWidget *w = popup ? popup : ChangeDisk;
    // windowHandle() is null for a widget that has no native window yet, so the editor has to be
    // on the screen before a key is sent.
    return w->window()->windowHandle();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyboardWindow(), key, modifiers);
}

// One key per character, as a keyboard sends them (a character beyond the
// basic plane comes as one key with two UTF-16 units).
void type(const QString &text) {
    // A pair of UTF-16 surrogates goes out as one key. In a guitar sign followed by "head", i = 0
    // is a high surrogate, so n is 2, c holds both units and i moves on to the "h" at 2. A high
    // surrogate with nothing after it is sent alone instead of reading past the end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        i += n - 1;
        // The text carries the character and the key code stays unknown, so letters need no table
        // of keys. Press and release each ask for the window, since the press may have opened the
        // list.
        QTest::sendKeyEvent(QTest::Press, keyboardWindow(), Qt::Key_unknown, c, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, keyboardWindow(), Qt::Key_unknown, c, Qt::NoModifier);
    }
}

// The combo box that holds the focus, by name.
QString focusedField() {
    // The focus can rest on the combo box itself or on a widget inside it, so both count. With no
    // focus widget, or one outside these boxes, the answer is "(none)", which equals no field name
    // used in the steps.
    for (QComboBox *combo : ChangeDisk->Edits) {
        QWidget *f = QApplication::focusWidget();
        if (f && (f == combo || combo->isAncestorOf(f))) return combo->objectName();
    }
    return QStringLiteral("(none)");
}

// One step as a user takes it: "=text" types, "@eAuthor" checks where the
// focus is, "OK" clicks the button, any other word is a key.
void step(const QString &s) {
    // Only the first character is the mark, so "=-" types a hyphen and "=19" types two digits.
    if (s.startsWith(u'=')) return type(s.mid(1));
    if (s.startsWith(u'@')) {
        // A failed QCOMPARE marks the test as failed but returns from step() only; the loop that
        // called it goes on to the next step.
        QCOMPARE(focusedField(), s.mid(1));
        return;
    }
    if (s == u"OK") return QTest::mouseClick(ChangeDisk->BtnOk, Qt::LeftButton);
    // Qt reports Shift+Tab as Key_Backtab with Shift still held, hence that pair. A new key word
    // for the steps needs an entry here.
    static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {QStringLiteral("Enter"), {Qt::Key_Return, Qt::NoModifier}},
        {QStringLiteral("Tab"), {Qt::Key_Tab, Qt::NoModifier}},
        {QStringLiteral("Shift+Tab"), {Qt::Key_Backtab, Qt::ShiftModifier}},
        {QStringLiteral("Down"), {Qt::Key_Down, Qt::NoModifier}},
        {QStringLiteral("Up"), {Qt::Key_Up, Qt::NoModifier}},
        {QStringLiteral("Esc"), {Qt::Key_Escape, Qt::NoModifier}},
        {QStringLiteral("Backspace"), {Qt::Key_Backspace, Qt::NoModifier}},
        {QStringLiteral("Ctrl+A"), {Qt::Key_A, Qt::ControlModifier}},
        {QStringLiteral("Ctrl+V"), {Qt::Key_V, Qt::ControlModifier}},
    };
    // A misspelt word in a row fails here under its own name. Without the check, looking it up
    // would give a default pair and press some meaningless key.
    QVERIFY2(keys.contains(s), qPrintable(s));
    press(keys[s].first, keys[s].second);
}

// Keys and focus depend on the window being active, and activation arrives through the event loop,
// so this waits for it and fails if it does not come.
void activate(QWidget *w) {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

} // namespace

// Qt Test runs each test once for every row that the slot of the same name with _data has added.
// Both table-driven tests work alike: prepare a collection, hand the steps to session.modals,
// press Ins or Ctrl+E in the main window, wait until the answers are done, then compare.
class TestEditor : public QObject {
    Q_OBJECT
private slots:
    void storesWhatWasTypedOrPicked_data();
    void storesWhatWasTypedOrPicked();
    void refusedCharacterIsNamed();
    void matchesFollowWhatIsTyped_data();
    void matchesFollowWhatIsTyped();
};

void TestEditor::storesWhatWasTypedOrPicked_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("history"); // the name field's, as a file brings it
    QTest::addColumn<QString>("record");      // its name; none: Ins adds a record
    QTest::addColumn<QStringList>("steps");   // in the editor, ending with what closes it
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("after");

    const auto s = [](const char16_t *t) { return QString::fromUtf16(t); };
    // This must be null and not merely empty: the test asks isNull() to choose between adding a
    // record with Ins and changing one with Ctrl+E.
    const QString none;
    // Each row runs under both locales with the same expected values, so neither the stored text
    // nor the order of the history may depend on the default locale.
    for (const char *locale : {"ru_RU", "C"}) {
        const QString l = QLatin1String(locale);
        // The locale goes in as the first column here, so a row below streams the other five, from
        // history on. It is also part of the row's name, which keeps the two runs apart.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", name, locale) << l;
        };
        // The expected histories sort without regard to case, and values equal but for case stand
        // in the order they came: "r4" was there first, so the new "R4" follows it.
        row("case variant typed, Ins")
            << QStringList{s(u"r4")} << none << QStringList{s(u"=R4"), s(u"Enter")} << s(u"R4")
            << QStringList{s(u"r4"), s(u"R4")};
        row("case changed, then Tab")
            << QStringList{s(u"Кино")} << s(u"Кино")
            << QStringList{s(u"Ctrl+A"), s(u"=КИНО"), s(u"Tab"), s(u"@eAuthor"), s(u"Enter")}
            << s(u"КИНО") << QStringList{s(u"Кино"), s(u"КИНО")};
        // The history has "Кино" ahead of the record's own "кино". Passing through the fields
        // without typing must not swap the name for the first match.
        row("Ctrl+E, Tab, Tab, Enter")
            << QStringList{s(u"Кино"), s(u"кино")} << s(u"кино")
            << QStringList{s(u"Tab"), s(u"Tab"), s(u"@eType"), s(u"Enter")} << s(u"кино")
            << QStringList{s(u"Кино"), s(u"кино")};
        row("Ctrl+E, Enter") << QStringList{s(u"Кино"), s(u"Кинотеатр")} << s(u"Кино")
                             << QStringList{s(u"Enter")} << s(u"Кино")
                             << QStringList{s(u"Кино"), s(u"Кинотеатр")};
        row("Ctrl+E, OK without typing")
            << QStringList{s(u"Кино"), s(u"кино")} << s(u"кино") << QStringList{s(u"OK")}
            << s(u"кино") << QStringList{s(u"Кино"), s(u"кино")};
        // The record's name is missing from the history and is the start of a value in it. Enter
        // must keep "Кино" and not complete it to "Кинотеатр"; confirming then adds "Кино" to the
        // history.
        row("Enter on a full selection")
            << QStringList{s(u"Кинотеатр")} << s(u"Кино") << QStringList{s(u"Ctrl+A"), s(u"Enter")}
            << s(u"Кино") << QStringList{s(u"Кино"), s(u"Кинотеатр")};
        row("Enter on a field entered by Shift+Tab")
            << QStringList{s(u"кино"), s(u"Кинотеатр")} << s(u"Кино")
            << QStringList{s(u"Tab"), s(u"Shift+Tab"), s(u"@eName"), s(u"Enter")} << s(u"Кино")
            << QStringList{s(u"кино"), s(u"Кино"), s(u"Кинотеатр")};
        row("prefix of an older value, then Tab")
            << QStringList{s(u"Кинотеатр")} << none
            << QStringList{s(u"=Кино"), s(u"Tab"), s(u"Enter")} << s(u"Кино")
            << QStringList{s(u"Кино"), s(u"Кинотеатр")};
        row("prefix of an older value, then Enter")
            << QStringList{s(u"Abbey Road")} << none << QStringList{s(u"=abb"), s(u"Enter")}
            << s(u"abb") << QStringList{s(u"abb"), s(u"Abbey Road")};
        // "ки" matches three values. The first Down reaches "Кино", the second "кино"; the first
        // Enter takes that and closes only the list, so the focus is still in eName, and the
        // second Enter confirms the record.
        row("picked from the list by arrows and Enter")
            << QStringList{s(u"Кино"), s(u"кино"), s(u"Кинотеатр"), s(u"Рок")} << none
            << QStringList{s(u"=ки"),   s(u"Down"),   s(u"Down"),
                           s(u"Enter"), s(u"@eName"), s(u"Enter")}
            << s(u"кино") << QStringList{s(u"Кино"), s(u"кино"), s(u"Кинотеатр"), s(u"Рок")};
        row("typed, then OK clicked with the list open")
            << QStringList{s(u"Кино"), s(u"кино")} << none << QStringList{s(u"=ки"), s(u"OK")}
            << s(u"ки") << QStringList{s(u"ки"), s(u"Кино"), s(u"кино")};
        // Esc may close the list only. If it closed the editor too, the visibility check before
        // the Enter that follows would fail.
        row("list closed by Esc") << QStringList{s(u"Zed"), s(u"zed")} << none
                                  << QStringList{s(u"=Z"), s(u"Esc"), s(u"Enter")} << s(u"Z")
                                  << QStringList{s(u"Z"), s(u"Zed"), s(u"zed")};
        row("a file's history out of order")
            << QStringList{s(u"Zed"), s(u"apple"), s(u"Banana")} << none
            << QStringList{s(u"=apple"), s(u"Enter")} << s(u"apple")
            << QStringList{s(u"apple"), s(u"Banana"), s(u"Zed")};
    }
}

void TestEditor::storesWhatWasTypedOrPicked() {
    QFETCH(QString, locale);
    QFETCH(QStringList, history);
    QFETCH(QString, record);
    QFETCH(QStringList, steps);
    QFETCH(QString, stored);
    QFETCH(QStringList, after);

    // Declared before the session, the locale is in force when the session starts and goes back
    // only after the session is destroyed.
    const DefaultLocale scope(locale);
    Session session;
    TDataBase *w = session.w;
    w->resize(700, 500);
    w->mNewClick();
    ChangeDisk->Histories[0]->insertMany(history);
    const bool change = !record.isNull();
    if (change) w->Records->append(Record{1, {record, QStringLiteral("Автор"), {}, {}, {}}});
    w->PageControl->setCurrentWidget(w->SheetData);
    w->Document->setSaved();
    w->UpdateControl();
    activate(w);
    // Ctrl+E needs a chosen record, so the only row is clicked, in its name column. This comes
    // after the window is active, when the row's rectangle is laid out.
    if (change)
        QTest::mouseClick(w->ListView->viewport(), Qt::LeftButton, {},
                          w->ListView->visualRect(w->View->index(0, 1)).center());

    bool closed = false;
    // The steps are handed over before the key that opens the editor, because they have to run
    // while it is up. The lambda holds locals by reference, so they must live until the wait below
    // has ended.
    session.modals.answer([&](QWidget *) {
        for (const QString &s : steps) {
            QVERIFY2(ChangeDisk->isVisible(), qPrintable(QStringLiteral("closed before ") + s));
            step(s);
        }
        // Whether the last step closed the editor is noted before the clean-up. reject() then
        // closes an editor left open, so a failing row ends with a message and does not hang on a
        // modal window.
        closed = !ChangeDisk->isVisible();
        if (!closed) ChangeDisk->reject();
    });
    QTest::keyClick(w->windowHandle(), change ? Qt::Key_E : Qt::Key_Insert,
                    change ? Qt::ControlModifier : Qt::NoModifier);
    QTRY_VERIFY(session.modals.allAnswered());
    QVERIFY2(closed, "the last step did not close the editor");
    // A list left open would take the main window's next keys.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    // One record is expected either way: Ctrl+E must change the record in place, and Ins starts
    // from an empty collection.
    QCOMPARE(w->RecordCount(), 1);
    QCOMPARE(w->Records->at(0).Texts[0], stored);
    QCOMPARE(ChangeDisk->Histories[0]->entries(), after);
    QCOMPARE(w->StatusLine->text(),
             change ? QStringLiteral("Запись изменена") : QStringLiteral("Запись добавлена"));
    session.finish();
}

void TestEditor::refusedCharacterIsNamed() {
    Session session;
    TDataBase *w = session.w;
    w->mNewClick();
    activate(w);
    QLabel *notice = ChangeDisk->findChild<QLabel *>(QStringLiteral("pNotice"));
    QVERIFY(notice);
    session.modals.answer([&](QWidget *) {
        QVERIFY(!notice->isVisible());
        // Windows-1251 has no "ö". The three letters before it stay in the field, and only the
        // refused one is named.
        type(QStringLiteral("Motö"));
        QCOMPARE(ChangeDisk->text(0), QStringLiteral("Mot"));
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(u'ö'));
        // It covers no field: the fields are read and the matches drop down under them.
        const auto coversNoField = [&] {
            // Both rectangles are taken in screen coordinates, so they can be compared whatever
            // parents the notice and the fields have.
            const QRect at(notice->mapToGlobal(QPoint(0, 0)), notice->size());
            QWidget *const fields[] = {ChangeDisk->eNumber, ChangeDisk->eName,
                                       ChangeDisk->eAuthor, ChangeDisk->eType,
                                       ChangeDisk->ePerson, ChangeDisk->eComment};
            for (QWidget *f : fields)
                if (QRect(f->mapToGlobal(QPoint(0, 0)), f->size()).intersects(at)) return false;
            // An empty rectangle intersects nothing, so a notice without a size would pass the
            // loop; it is turned down here.
            return !at.isEmpty();
        };
        QVERIFY(coversNoField());
        // Typing on at a normal speed leaves it to be read.
        type(QStringLiteral("r"));
        QVERIFY(notice->isVisible());
        // The guitar sign is two UTF-16 units sent as one key, and both must be refused. Half a
        // pair left behind would show up in the comparison with "Motrhead".
        type(QStringLiteral("\U0001F3B8head"));
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(QStringLiteral("\U0001F3B8")));
        QCOMPARE(ChangeDisk->text(0), QStringLiteral("Motrhead"));
        step(QStringLiteral("Tab"));
        QVERIFY(notice->isVisible());
        // Then it goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), 4 * TChangeDisk::NoticeMs);
        // Pasted: the first character that cannot be held is named.
        QGuiApplication::clipboard()->setText(QStringLiteral("Dvořák"));
        step(QStringLiteral("@eAuthor"));
        step(QStringLiteral("Ctrl+V"));
        // A paste is taken whole or not at all: the field stays empty instead of receiving the
        // letters that could be held.
        QCOMPARE(ChangeDisk->text(1), QString());
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(u'ř'));
        // "á" is missing from Windows-1251 too, but it comes after "ř", and only the first is
        // named.
        QVERIFY(!notice->text().contains(u'á'));
        QVERIFY(coversNoField());
        step(QStringLiteral("Enter"));
    });
    QTest::keyClick(w->windowHandle(), Qt::Key_Insert);
    QTRY_VERIFY(session.modals.allAnswered());
    QCOMPARE(w->Records->at(0).Texts[0], QStringLiteral("Motrhead"));
    // A child of a closed window is invisible anyway. isHidden() asks for more: the notice itself
    // was hidden, so it will not come back when the editor is next opened.
    QVERIFY(notice->isHidden());
    session.finish();
}

void TestEditor::matchesFollowWhatIsTyped_data() {
    QTest::addColumn<QStringList>("read");  // the name field's history, as a file holds it
    QTest::addColumn<QStringList>("added"); // confirmed since the file was opened
    // "=text" types, "?a|b" is the list of matches shown ("?" none), "Enter"
    // confirms the record and Ins opens the editor again; others are keys.
    QTest::addColumn<QStringList>("steps");

    const auto l = [](std::initializer_list<const char16_t *> texts) {
        QStringList out;
        for (const char16_t *t : texts)
            out << QString::fromUtf16(t);
        return out;
    };
    // Each step goes on from the text the last one left. "ы" makes "кИНоТы", which matches
    // nothing; two Backspaces leave "кИНо" with three matches, and three more leave "к" with four.
    QTest::newRow("Cyrillic, either case")
        << l({u"Кино", u"кино", u"КИНОТЕАТР", u"Рок", u"Крик"}) << QStringList()
        << l({u"=к", u"?Кино|кино|КИНОТЕАТР|Крик", u"=И", u"?Кино|кино|КИНОТЕАТР", u"=НоТ",
              u"?КИНОТЕАТР", u"=ы", u"?", u"Backspace", u"Backspace", u"?Кино|кино|КИНОТЕАТР",
              u"Backspace", u"Backspace", u"Backspace", u"?Кино|кино|КИНОТЕАТР|Крик"});
    QTest::newRow("ё is not е") << l({u"ёж", u"елка", u"Ёлка", u"Еда"}) << QStringList()
                                << l({u"=Ё", u"?ёж|Ёлка", u"Backspace", u"=е", u"?Еда|елка", u"=Л",
                                      u"?елка"});
    // In Windows-1251 the two cases of these letters are not the fixed distance apart that the
    // letters from А to я keep, so each pair tests matching without case on its own.
    QTest::newRow("letters beyond Russian")
        << l({u"Ґанок", u"ґава", u"Їжак", u"Ђорђе", u"Ўладзь"}) << QStringList()
        << l({u"=ґ", u"?ґава|Ґанок", u"Backspace", u"=ї", u"?Їжак", u"Backspace", u"=ђ", u"?Ђорђе",
              u"Backspace", u"=ў", u"?Ўладзь"});
    QTest::newRow("Latin, signs and digits")
        << l({u"Abbey Road", u"abba", u"ABC", u"1999", u"a-ha"}) << QStringList()
        << l({u"=AB", u"?abba|Abbey Road|ABC", u"=b", u"?abba|Abbey Road", u"Backspace",
              u"Backspace", u"=-", u"?a-ha", u"Backspace", u"Backspace", u"=19", u"?1999"});
    // Values read from the file and values added later must appear as one sorted list, not as one
    // group after the other.
    QTest::newRow("read and confirmed since, in one order")
        << l({u"Кино", u"Рок", u"Кипр"}) << l({u"КИНО", u"кит", u"кино 2"})
        << l({u"=КИ", u"?Кино|КИНО|кино 2|Кипр|кит", u"=н", u"?Кино|КИНО|кино 2"});
    QTest::newRow("a value confirmed is among the next matches")
        << l({u"Кино"}) << QStringList()
        << l({u"=к", u"?Кино", u"Enter", u"=к", u"?к|Кино", u"=и", u"?Кино"});
}

void TestEditor::matchesFollowWhatIsTyped() {
    QFETCH(QStringList, read);
    QFETCH(QStringList, added);
    QFETCH(QStringList, steps);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("matches.tlm"));
    Collection c;
    {
        ValueHistory inOrder; // as the program writes it, so the values stay bytes when read
        inOrder.insertMany(read);
        c.Histories[0] = inOrder.entries();
    }
    QVERIFY(CollectionFile::write(path, c));
    Session session;
    TDataBase *w = session.w;
    w->resize(700, 500);
    w->OpenFile(path);
    QByteArrayView bytes;
    // This confirms that the first value is still held as bytes after opening. It is checked
    // before the added values go in, so the steps really match against both kinds.
    QVERIFY(ChangeDisk->Histories[0]->entries().bytes(0, bytes));
    for (const QString &t : added)
        ChangeDisk->Histories[0]->insert(t);
    w->PageControl->setCurrentWidget(w->SheetData);
    activate(w);

    QAbstractItemView *list = nullptr; // a window of its own
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"eNameMatches")
            list = qobject_cast<QAbstractItemView *>(widget);
    QVERIFY(list);
    const auto shown = [&] {
        // A hidden list counts as empty whatever its model still holds, which is what a bare "?"
        // compares with.
        QStringList texts;
        if (list->isVisible())
            for (int i = 0; i < list->model()->rowCount(); ++i)
                texts << list->model()->index(i, 0).data().toString();
        return texts.join(u'|');
    };
    // One editor for each Enter in the steps, and one after the last.
    QList<QStringList> runs(1);
    // The last row splits into two runs: "=к", "?Кино", "Enter", and then the rest. Enter stays in
    // the run it closes. The loop variable hides the function step() here, so the loop that calls
    // it uses another name.
    for (const QString &step : steps) {
        runs.last() << step;
        if (step == u"Enter") runs.append(QStringList());
    }
    for (const QStringList &run : runs) {
        session.modals.answer([&](QWidget *) {
            for (const QString &s : run) {
                if (s.startsWith(u'?'))
                    QCOMPARE(shown(), s.mid(1));
                else
                    step(s);
            }
            // A run without Enter leaves the editor open; it is cancelled so that the wait below
            // can end.
            if (ChangeDisk->isVisible()) ChangeDisk->reject();
        });
        activate(w);
        QTest::keyClick(w->windowHandle(), Qt::Key_Insert);
        // Waiting for the editor to be gone as well keeps the next Ins from being sent while it is
        // still closing.
        QTRY_VERIFY(session.modals.allAnswered() && !ChangeDisk->isVisible());
    }
    session.finish();
}

// The class is declared in a .cpp file, so the code moc makes for it has to be included here,
// after the class.
TALMERA_TEST_MAIN(TestEditor)
#include "test_editor.moc"
