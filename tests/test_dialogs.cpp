// The record editor and the question box, driven by real keys.
#include "Application.h"
#include "Ask.h"
#include "Change.h"
#include "Clear.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::Session;

namespace {

// Keys go to the line edit inside the combo box. The numbers are 0 name, 1 author, 2 type, 3
// person, 4 comment; those of the captions are one higher, as they begin with the record number.
QLineEdit *field(int i) {
    return ChangeDisk->Edits[size_t(i)]->lineEdit();
}

// Shows the editor as Add does, with `texts` typed into its fields, then
// `finish` ends it: 1 when it was confirmed (a record was added), else 2. The
// values the editor confirms go into the histories with the record.
int runEditor(Modals &modals, const std::array<QString, 5> &texts,
              const std::function<void()> &finish) {
    // The answer is queued first because mpAddClick() does not return until the editor is closed.
    // Empty texts are skipped, so those fields are left untouched.
    modals.answer([texts, finish](QWidget *) {
        for (int i = 0; i < 5; ++i)
            if (!texts[size_t(i)].isEmpty()) talmera::test::typeText(field(i), texts[size_t(i)]);
        finish();
    });
    // The outcome is read from the number of records, not from the dialog, and given in the
    // editor's own codes: 1 confirmed, 2 cancelled.
    const int before = DataBase->RecordCount();
    DataBase->mpAddClick();
    return DataBase->RecordCount() > before ? 1 : 2;
}

QStringList history(int i) {
    return ChangeDisk->Histories[size_t(i)]->entries().toStringList();
}

} // namespace

// The tests reach the forms through the globals AskForm, ChangeDisk, ClearForm and DataBase, which
// belong to the session's forms. Each test and each data row gets a new session, so histories
// start empty and captions are back to their defaults.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void askAnswers_data();
    void askAnswers();
    void askQuestionStaysOnOneLine();
    void editorLayout();
    void editorEnds_data();
    void editorEnds();
    void editorUpdatesHistories();
    void editorLimitsWhatCanBeTyped();
    void editorShowsCurrentCaptions();
    void editorClearKeepsTypedTexts();
    void openDialogReadsNoFileContents();

private:
    std::unique_ptr<talmera::test::Session> m_session;
    // Borrowed from m_session, like m_modals, and valid until cleanup() resets it.
    Forms *m_forms = nullptr;
    Modals *m_modals = nullptr;
};

void TestDialogs::init() {
    m_session = std::make_unique<Session>();
    m_modals = &m_session->modals;
    m_forms = m_session->forms.get();
    // The editor adds to an open collection, so each test begins with a new one that has no
    // records.
    m_forms->window()->mNewClick();
}

void TestDialogs::cleanup() {
    m_session->finish();
    m_session.reset();
}

// The results are 6 for yes, 7 for no and 2 for closing the box. Esc counts as a spoken no, not as
// closing, so a caller can tell the two apart.
void TestDialogs::askAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << "enter" << 6;
    QTest::newRow("Esc") << "esc" << 7;
    QTest::newRow("Yes button") << "yes" << 6;
    QTest::newRow("No button") << "no" << 7;
    QTest::newRow("close box") << "close" << 2;
}

void TestDialogs::askAnswers() {
    QFETCH(QString, how);
    QFETCH(int, result);
    // exec() blocks, so the keys and clicks are queued beforehand and run once the box is up.
    m_modals->answer([how](QWidget *w) {
        if (how == u"enter")
            QTest::keyClick(w, Qt::Key_Return);
        else if (how == u"esc")
            QTest::keyClick(w, Qt::Key_Escape);
        else if (how == u"yes")
            QTest::mouseClick(AskForm->BitBtn1, Qt::LeftButton);
        else if (how == u"no")
            QTest::mouseClick(AskForm->BitBtn2, Qt::LeftButton);
        else
            w->close();
    });
    AskForm->Ask->setText(QStringLiteral("Удалить запись ?"));
    QCOMPARE(AskForm->exec(), result);
    // The text outlives the box; closing does not clear the question.
    QCOMPARE(AskForm->Ask->text(), QStringLiteral("Удалить запись ?"));
}

void TestDialogs::askQuestionStaysOnOneLine() {
    QCOMPARE(AskForm->windowTitle(), QStringLiteral("Подтверждение"));
    QCOMPARE(AskForm->size(), QSize(377, 70));
    QCOMPARE(AskForm->BitBtn1->text(), QStringLiteral("&Yes"));
    QCOMPARE(AskForm->BitBtn2->text(), QStringLiteral("&No"));
    QVERIFY(!AskForm->Ask->wordWrap());
    QCOMPARE(AskForm->Ask->alignment(), Qt::AlignCenter);
    QCOMPARE(AskForm->Ask->geometry(), QRect(0, 0, 377, 41));
    // Ninety wide letters cannot fit into 377 pixels. The label must neither grow in height nor
    // get a line break for them.
    const QString longName(90, u'Ш');
    AskForm->Ask->setText(
        QStringLiteral("Коллекция \"%1\" не сохранена. Сохранить?").arg(longName));
    QCOMPARE(AskForm->Ask->height(), 41);
    QVERIFY(!AskForm->Ask->text().contains(u'\n'));
}

void TestDialogs::editorLayout() {
    QCOMPARE(ChangeDisk->windowTitle(), QStringLiteral("Свойства записи"));
    QCOMPARE(ChangeDisk->size(), QSize(325, 188));
    // The order of the names fixes the indexes that text(), field() and the histories are used
    // with in the other tests.
    const char *edits[] = {"eName", "eAuthor", "eType", "ePerson", "eComment"};
    const char *captions[] = {"pNumber", "pName", "pAuthor", "pType", "pPerson", "pComment"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(ChangeDisk->Edits[size_t(i)]->objectName(), QLatin1String(edits[i]));
        // The edits start one row below the captions, as row 0 belongs to the number: edit 0 is at
        // y = 32, and caption 1 at 8 + 24 = 32 stands beside it.
        QCOMPARE(ChangeDisk->Edits[size_t(i)]->geometry(), QRect(135, 32 + 24 * i, 186, 23));
        QVERIFY(ChangeDisk->Edits[size_t(i)]->isEditable());
        // The combo box shows the history object itself, not a copy, so a value added to or
        // removed from the history is at once in the drop-down list.
        QCOMPARE(ChangeDisk->Edits[size_t(i)]->model(), ChangeDisk->Histories[size_t(i)]);
    }
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(ChangeDisk->Captions[size_t(i)]->objectName(), QLatin1String(captions[i]));
        QCOMPARE(ChangeDisk->Captions[size_t(i)]->geometry(), QRect(7, 8 + 24 * i, 127, 23));
    }
    QCOMPARE(ChangeDisk->pType->text(), QStringLiteral("Категория")); // until first shown
    QCOMPARE(ChangeDisk->eNumber->geometry(), QRect(136, 8, 183, 23));
    QCOMPARE(ChangeDisk->BitBtn1->text(), QStringLiteral("Clear"));
    QCOMPARE(ChangeDisk->BitBtn1->toolTip(),
             QStringLiteral("Очистка содержимого выпадающих списков"));
    // Clear is left out of the Tab order, so moving through the fields by keyboard does not land
    // on a button that leads to deleting values.
    QVERIFY(!(ChangeDisk->BitBtn1->focusPolicy() & Qt::TabFocus));
    QVERIFY(ChangeDisk->BtnOk->isDefault());
}

// Enter in a field has to do the same as OK, and the close box the same as Cancel.
void TestDialogs::editorEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK button") << "ok" << 1;
    QTest::newRow("Enter in a field") << "enter" << 1;
    QTest::newRow("Cancel button") << "cancel" << 2;
    QTest::newRow("Esc") << "esc" << 2;
    QTest::newRow("close box") << "close" << 2;
}

void TestDialogs::editorEnds() {
    QFETCH(QString, how);
    QFETCH(int, result);
    // Two fields are filled so that the histories can show whether the texts were taken over; the
    // other three stay empty.
    const int got = runEditor(
        *m_modals, {QStringLiteral("Новый диск"), QStringLiteral("Автор"), {}, {}, {}}, [how] {
            if (how == u"ok")
                QTest::mouseClick(ChangeDisk->BtnOk, Qt::LeftButton);
            else if (how == u"enter")
                QTest::keyClick(field(1), Qt::Key_Return);
            else if (how == u"cancel")
                QTest::mouseClick(ChangeDisk->BtnCancel, Qt::LeftButton);
            else if (how == u"esc")
                QTest::keyClick(field(1), Qt::Key_Escape);
            else
                ChangeDisk->close();
        });
    QCOMPARE(got, result);
    // Only OK touches the histories; the texts stay for the caller to read.
    QCOMPARE(history(0), result == 1 ? QStringList{QStringLiteral("Новый диск")} : QStringList());
    QCOMPARE(history(1), result == 1 ? QStringList{QStringLiteral("Автор")} : QStringList());
    // The text is still in the field after a cancelled run as well.
    QCOMPARE(ChangeDisk->text(0), QStringLiteral("Новый диск"));
}

void TestDialogs::editorUpdatesHistories() {
    const auto ok = [] { QTest::mouseClick(ChangeDisk->BtnOk, Qt::LeftButton); };
    // All empty: nothing added.
    QCOMPARE(runEditor(*m_modals, {}, ok), 1);
    for (int i = 0; i < 5; ++i)
        QVERIFY(history(i).isEmpty());
    // The same new value in two fields goes into both.
    runEditor(*m_modals,
              {QStringLiteral("Цой"), QStringLiteral("Маша"), {}, QStringLiteral("Маша"), {}}, ok);
    QCOMPARE(history(1), QStringList{QStringLiteral("Маша")});
    QCOMPARE(history(3), QStringList{QStringLiteral("Маша")});
    // Already there: nothing; differing in case: a second entry beside it; blanks kept.
    runEditor(*m_modals,
              {QStringLiteral("Цой"), QStringLiteral("маша"), {}, {}, QStringLiteral("  ")}, ok);
    QCOMPARE(history(0), QStringList{QStringLiteral("Цой")});
    // Values are compared exactly: "Цой" typed again adds nothing, while "маша" joins "Маша". The
    // two blanks in the comment field are a value of their own, neither trimmed nor treated as
    // empty.
    QCOMPARE(history(1), (QStringList{QStringLiteral("Маша"), QStringLiteral("маша")}));
    QCOMPARE(history(4), QStringList{QStringLiteral("  ")});
    // A value picked from the drop-down list is the field's text.
    m_modals->answer([](QWidget *) {
        // Index 1 is the second entry of the author's history, "маша" from the run before.
        ChangeDisk->eAuthor->setCurrentIndex(1);
        QCOMPARE(ChangeDisk->text(1), QStringLiteral("маша"));
        QTest::keyClick(field(1), Qt::Key_Return);
    });
    // exec() is called directly here, so the result is the dialog's own code, not the one worked
    // out by runEditor().
    QCOMPARE(ChangeDisk->exec(), 1);
    QCOMPARE(history(1).size(), 2);
    // Enter in a field never adds to its list by itself.
    runEditor(*m_modals, {QStringLiteral("Кино"), {}, {}, {}, {}},
              [] { QTest::keyClick(field(0), Qt::Key_Escape); });
    // "Кино" was typed and then dropped with Esc, so the list is as before.
    QCOMPARE(history(0), QStringList{QStringLiteral("Цой")});
}

void TestDialogs::editorLimitsWhatCanBeTyped() {
    m_modals->answer([](QWidget *) {
        // Of 120 letters typed the field keeps the first 99.
        talmera::test::typeText(field(0), QString(120, u'д'));
        QCOMPARE(field(0)->text(), QString(99, u'д'));
        talmera::test::typeText(field(1),
                                QStringLiteral("Ab\u0101c\u65e5d")); // ā and 日 are refused
        QCOMPARE(field(1)->text(), QStringLiteral("Abcd"));
        // Quotation marks, Ё, the long dash, № and € look unusual but are all in Windows-1251, so
        // the limit must not stop them.
        talmera::test::typeText(field(2), QStringLiteral("«Ёж» — №1 €"));
        QCOMPARE(field(2)->text(), QStringLiteral("«Ёж» — №1 €"));
        // Pasting a text with a foreign character leaves the field as it was.
        QGuiApplication::clipboard()->setText(QStringLiteral("Dvořák"));
        field(3)->setFocus();
        field(3)->paste();
        // Unlike typing, a paste is taken whole or not at all: the ř refuses the entire word, and
        // no "Dvok" is left behind.
        QCOMPARE(field(3)->text(), QString());
        QGuiApplication::clipboard()->setText(QStringLiteral("Дворжак"));
        field(3)->paste();
        QCOMPARE(field(3)->text(), QStringLiteral("Дворжак"));
        QTest::mouseClick(ChangeDisk->BtnCancel, Qt::LeftButton);
    });
    QCOMPARE(ChangeDisk->exec(), 2);
}

void TestDialogs::editorShowsCurrentCaptions() {
    TDataBase *w = m_forms->window();
    // Caption 3 belongs to pType and caption 5 to pComment. The changes are made while the editor
    // is hidden and must appear when it is next shown.
    w->Records->setCaption(3, QStringLiteral("Стиль"));
    w->Records->setCaption(5, QString());
    QString focused;
    m_modals->answer([&](QWidget *) {
        focused =
            QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        // The focus lies in the line edit inside the combo box, which need not carry the name of
        // the box, so it is recognised by its pointer and given the expected name.
        if (QApplication::focusWidget() == field(0)) focused = QStringLiteral("eName");
        QTest::keyClick(field(0), Qt::Key_Escape);
    });
    ChangeDisk->exec();
    QCOMPARE(focused, QStringLiteral("eName"));
    QCOMPARE(ChangeDisk->pNumber->text(), QStringLiteral("№"));
    QCOMPARE(ChangeDisk->pName->text(), QStringLiteral("Название"));
    QCOMPARE(ChangeDisk->pType->text(), QStringLiteral("Стиль"));
    // A caption set to an empty text stays empty; no default takes its place.
    QCOMPARE(ChangeDisk->pComment->text(), QString());
}

void TestDialogs::editorClearKeepsTypedTexts() {
    ChangeDisk->Histories[0]->insert(QStringLiteral("Старое"));
    // Three answers serve two dialogs: the editor, then the cleanup dialog that its Clear button
    // opens, then the editor again once the cleanup dialog has closed. They must be queued in that
    // order.
    m_modals->answer([](QWidget *) {
        talmera::test::typeText(field(0), QStringLiteral("Старое"));
        QTest::mouseClick(ChangeDisk->BitBtn1, Qt::LeftButton);
    });
    // The cleanup dialog opens over the editor; the value typed is deleted there.
    m_modals->answer([](QWidget *w) {
        QCOMPARE(w, static_cast<QWidget *>(ClearForm));
        // Row 0 is the one value that was inserted above.
        ClearForm->ListBox->setCurrentRow(0);
        QTest::mouseClick(ClearForm->BtnDelete, Qt::LeftButton);
        QTest::mouseClick(ClearForm->BtnOk, Qt::LeftButton);
    });
    m_modals->answer([](QWidget *w) {
        QCOMPARE(w, static_cast<QWidget *>(ChangeDisk));
        QTest::mouseClick(ChangeDisk->BtnOk, Qt::LeftButton);
    });
    DataBase->mpAddClick();
    QCOMPARE(DataBase->RecordCount(), 1);
    // The typed text survived the deletion of the same value from the list behind the field, so
    // the confirmed record still has it.
    QCOMPARE(ChangeDisk->text(0), QStringLiteral("Старое"));
    // Confirming put the value back into the history.
    QCOMPARE(history(0), QStringList{QStringLiteral("Старое")});
}

// Open's dialog lists a folder with a pipe no program writes to, and a file
// whose contents would say it is a picture: it reads neither (a read of the
// pipe would wait for ever) and stays answerable.
void TestDialogs::openDialogReadsNoFileContents() {
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The file has no extension, so its first bytes alone could tell that it is a picture. The
    // length 8 is given explicitly for the signature, and zero bytes follow it.
    talmera::test::writeFile(dir.filePath(QStringLiteral("picture")),
                             QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'));
    talmera::test::writeFile(dir.filePath(QStringLiteral("c.tlm")), "x");
    // Should anything wait on the pipe, this lets it go when the test is over.
    std::atomic<bool> done = false;
    // The thread looks at `done` up to 600 times, 50 ms apart, about 30 seconds in all. That is
    // longer than the 20 seconds the dialog gets below, so the pipe stays silent while the types
    // are being waited for.
    std::thread writer([&] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Opening for reading and writing does not wait for a partner at the other end on Linux.
        // The byte, and then the close, wake a reader stuck on the pipe.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) {
            [[maybe_unused]] const auto written = ::write(fd, "x", 1);
            ::close(fd);
        }
    });
    QStringList types;
    m_modals->answer([&](QWidget *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        QVERIFY(dialog);
        // fileNameEdit is the name Qt's own file dialog gives its input line; a native dialog
        // would have no such child.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        // A directory typed with a slash at the end and confirmed makes the dialog go there
        // instead of returning it.
        talmera::test::typeText(name, dir.path() + u'/');
        QTest::keyClick(name, Qt::Key_Return);
        auto *files = dialog->findChild<QFileSystemModel *>();
        const auto typeOf = [&](const char *file) {
            // Column 2 of QFileSystemModel is the type of the file, the text that would give away
            // a look into the contents.
            const QModelIndex i = files->index(dir.filePath(QLatin1String(file)), 2);
            return i.data().toString();
        };
        // The model collects its file information in the background, so the types may come late. A
        // failing check leaves this lambda only, and the code after chooseFile() still runs.
        QTRY_VERIFY_WITH_TIMEOUT(!typeOf("pipe").isEmpty() && !typeOf("picture").isEmpty(), 20000);
        types << typeOf("pipe") << typeOf("picture");
        // The bare name is enough now, as the dialog is already in the folder; the result must be
        // the full path.
        talmera::test::typeText(name, QStringLiteral("c.tlm"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<QString> chosen = m_forms->window()->chooseFile(false);
    const bool released = done.exchange(true);
    // A std::thread must be joined before it is destroyed, and the thread uses `pipe` and `done`
    // of this function. With `done` set, its loop ends at the next look, within about 50 ms.
    writer.join();
    QVERIFY(!released);
    QCOMPARE(chosen, std::optional(dir.filePath(QStringLiteral("c.tlm"))));
    // types holds the pipe first and the picture second. value(1) gives an empty string if the
    // lambda stopped before filling the list, where an index would be out of range.
    QVERIFY2(!types.value(1).contains(QStringLiteral("PNG")), qPrintable(types.join(u'|')));
}

TALMERA_TEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
