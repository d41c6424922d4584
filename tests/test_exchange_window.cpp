// Export, import and print from the File menu, through the real dialogs.
#include "Application.h"
#include "Change.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/Cp1251.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "platform/StatusLine.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using talmera::test::Modals;
using talmera::test::readFile;
using talmera::test::Session;
using talmera::test::typeText;
using talmera::test::writeFile;

namespace {

// Holds the characters HTML must escape: exportHtml expects them as &lt;, &amp; and &quot;, while
// printToPdf expects the same name unescaped on the first page.
const QString kName = QStringLiteral("Фонотека <Ивана> & \"друзей\"");
const QString kAuthor = QStringLiteral("Иван Петров");

// The texts go in the order name, author, type, person, comment, so Texts[0] is the name. Captions
// count the number column too: caption(1) belongs to Texts[0] and caption(4) to the person. The
// literals are read as UTF-8.
Record record(int number, const char *name, const char *author = "", const char *type = "",
              const char *person = "", const char *comment = "") {
    return {number,
            {QString::fromUtf8(name), QString::fromUtf8(author), QString::fromUtf8(type),
             QString::fromUtf8(person), QString::fromUtf8(comment)}};
}

// Commas, semicolons and quotes stand inside the texts, so a CSV writer must quote them under
// either separator. Every character also exists in Windows-1251, so the same records suit both
// encodings. The last record is empty and must still count as one: tests rely on there being four.
std::vector<Record> awkwardRecords() {
    return {record(1, "Группа крови", "Кино", "Рок", "", "Альбом 1988, с песней \"Кончится лето\""),
            record(2, "Ночь; день", "ДДТ", "Рок, панк", "Маша", ""),
            record(3, "\"Кавычки\"", "a,b;c", "", "", "«ёлочки» — „лапки“ №1"),
            record(4, "", "", "", "", "")};
}

// Numbers out of turn, repeated and zero, a tab, texts a spreadsheet would compute.
std::vector<Record> trickyRecords() {
    // The numbers end up as 10, 3, 7, 0 and 7, in that order. An import that sorted, renumbered or
    // dropped duplicates would change the list that the round trip compares.
    std::vector<Record> out = awkwardRecords();
    out[0].Number = 10;
    out[1].Number = 3;
    out[2].Number = 7;
    out[3].Number = 0;
    out.push_back(record(7, "a\tb", "=1+2", "-", "@дом", "'=x"));
    return out;
}

// Opens the File menu with Alt+Ф, as a person does, and picks an item by its
// underlined letter.
void fileMenu(TDataBase *w, const QString &letter) {
    // A closed menu or dialog may leave no window active here; a desktop's
    // window manager gives the main window the focus back.
    w->activateWindow();
    // A failed check in a helper returns from the helper alone: the test is marked as failed, but
    // its function runs on after the call.
    QVERIFY(QTest::qWaitForWindowActive(w));
    // The menu bar lays out the menus a command has just shown, as the screen
    // shows them before a person can press a key.
    QApplication::processEvents();
    // QTest names Latin keys only: the key of Ф is sent with its text.
    for (auto action : {QTest::Press, QTest::Release})
        QTest::sendKeyEvent(action, w, Qt::Key(0x0424), QStringLiteral("Ф"), Qt::AltModifier);
    // The letter is sent to the menu itself, so the menu has to be on screen first. An empty
    // letter leaves it open, which lets a test look at its items and close it with Esc.
    QTRY_VERIFY(w->mFile->isVisible());
    if (!letter.isEmpty()) typeText(w->mFile, letter);
}

// Types the name into a file dialog's name field and presses Enter; the file
// type is first chosen with the arrow keys in its combo box.
Modals::Answer typeFile(const QString &path, int type = 0) {
    // Path and type are captured by value because the answer runs later, when the dialog is up and
    // this function has long returned.
    return [path, type](QWidget *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        QVERIFY2(dialog, "not a file dialog");
        // The object names here and below are those of the widgets in Qt's own file dialog; a
        // native dialog of the desktop would have no such children.
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        types->setFocus();
        // Each Down moves one entry on, so the count is right only if the dialog opens with its
        // first type chosen. The comparison after the loop catches a dialog that opened with
        // another one.
        for (int i = 0; i < type; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentIndex(), type);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        // Select everything first, so that the typed path replaces a suggested name instead of
        // being added to it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        typeText(name, path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// Gives the text of the PDF page by page, with -layout keeping the columns side by side and "-"
// sending the text to standard output. The list is empty if the program can't start, takes over a
// minute or reports an error.
QStringList pdfPages(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    // pdftotext ends each page with a form feed, the last one too, so splitting leaves an empty
    // piece after the final page. Kept, it would count as one page too many.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Prints through the print dialog into `pdf`: all pages, or (`from` > 0) the
// pages from `from` to `to` set in the dialog's page range, and returns the
// numbers of the pages printed as their footers tell them.
QList<int> printedPages(TDataBase *w, Modals &modals, const QString &pdf, int from, int to,
                        int *of = nullptr) {
    // Queued before Ctrl+P is sent, since the dialog it fills in opens only then. With `from` at 0
    // the range is left alone and only the file name is typed.
    modals.answer([=](QWidget *d) {
        if (from > 0) {
            auto *range = d->findChild<QRadioButton *>(QStringLiteral("printRange"));
            auto *first = d->findChild<QSpinBox *>(QStringLiteral("from"));
            auto *last = d->findChild<QSpinBox *>(QStringLiteral("to"));
            QVERIFY(range && first && last);
            // The click goes near the left edge, onto the button's mark: a radio button may be
            // wider than its label, and a click on the empty part beyond the label does nothing.
            QTest::mouseClick(range, Qt::LeftButton, {}, QPoint(8, range->height() / 2));
            QVERIFY(range->isChecked());
            for (const auto &[box, n] : {std::pair{first, from}, {last, to}}) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                typeText(box, QString::number(n));
                // Leaving the box makes it take the typed text as its value.
                QTest::keyClick(box, Qt::Key_Tab);
            }
            // A spin box may correct a number outside its limits, so both values are read back
            // once both boxes have been left.
            QCOMPARE(first->value(), from);
            QCOMPARE(last->value(), to);
        }
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(name);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        typeText(name, pdf);
        QTest::keyClick(name, Qt::Key_Return);
    });
    // The closed dialog may leave no window active; a window manager gives
    // the main window the focus back.
    w->activateWindow();
    // The failure results can't be mistaken for page numbers: -2 means that the window did not
    // become active, -1 that the dialog was not answered in time. Compared with the expected
    // pages, either one fails the test and shows which step went wrong.
    if (!QTest::qWaitForWindowActive(w)) return {-2};
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_P));
    if (!QTest::qWaitFor([&] { return modals.allAnswered(); })) return {-1};
    QList<int> numbers;
    static const QRegularExpression footer(QStringLiteral("Страница (\\d+) из (\\d+)"));
    for (const QString &page : pdfPages(pdf)) {
        const QRegularExpressionMatch m = footer.match(page);
        // A page without a footer counts as 0 and is not left out, so the list keeps one entry for
        // each page in the file.
        numbers.append(m.hasMatch() ? m.captured(1).toInt() : 0);
        if (of && m.hasMatch()) *of = m.captured(2).toInt();
    }
    return numbers;
}

} // namespace

// Drives the main window with real keys and checks what a person would notice: the dialogs that
// came, the status line, the records and the files on disk. A test fills a collection, queues one
// answer for each dialog it expects, in the order they will come, and only then sends the menu key
// or Ctrl+P. It waits until the answers are used up before it checks anything. The session and the
// temporary folder are new for each test.
class TestExchangeWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commandsNeedAnOpenCollection();
    void roundTripThroughTheMenu_data();
    void roundTripThroughTheMenu();
    void importByTheHeadersNames();
    void importOfBinaryIsRefused();
    void exportFollowsTheTypedExtension_data();
    void exportFollowsTheTypedExtension();
    void exportHtml();
    void exportToAFullDiskKeepsTheOldFile();
    void exportReplacesAFileAsASaveDoes();
    void importAsksAboutBadRows_data();
    void importAsksAboutBadRows();
    void importOfNothing();
    void cancelled_data();
    void cancelled();
    void printToPdf();
    void printsThePagesAsked_data();
    void printsThePagesAsked();
    void longPrintShowsProgressAndStops();
    void dialogsStartInTheCollectionsFolder_data();
    void dialogsStartInTheCollectionsFolder();
    void dialogsStartInTheLastFolderAndExportKeepsItsType();

private:
    void fill(const std::vector<Record> &records);
    std::unique_ptr<Session> m_session;
    // Points into m_session, so it is valid only between init() and cleanup().
    Modals *m_modals = nullptr;
    TDataBase *w = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The name is read as Latin-1, so it must be plain ASCII here; it may include a subfolder, as
    // in "discs/c.tlm".
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
};

void TestExchangeWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_session = std::make_unique<Session>();
    w = m_session->w;
    m_modals = &m_session->modals;
    w->activateWindow();
    // Shortcuts such as Ctrl+P work only in an active window, so a test must not start before this
    // one is.
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void TestExchangeWindow::cleanup() {
    // The session ends first and the folder goes last, because destroying m_dir deletes the files
    // that the session may still be using.
    m_session->finish();
    m_session.reset();
    m_dir.reset();
}

// A new collection holding `records`, its name and author set, nothing unsaved.
void TestExchangeWindow::fill(const std::vector<Record> &records) {
    // The new collection comes first, as the fields and records below belong to it. Marking it
    // saved has to follow the edits: later checks of Saved() then tell what the tested command
    // did, not what the filling did.
    w->mNewClick();
    w->pName->setText(kName);
    w->pAuthor->setText(kAuthor);
    w->Records->append(std::vector<Record>(records));
    w->Document->setSaved();
    w->UpdateControl();
}

void TestExchangeWindow::commandsNeedAnOpenCollection() {
    fileMenu(w, QString());
    for (QAction *a : {w->mExport, w->mImport, w->mPrint})
        QVERIFY(!a->isEnabled());
    QTest::keyClick(w->mFile, Qt::Key_Escape);
    QTRY_VERIFY(!w->mFile->isVisible());
    // The second Esc leaves the menu bar.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
    // No dialog comes: the session fails on any that does.
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_P));
    typeText(w, QStringLiteral("x"));
    // Gives a dialog that opens late the time to appear and fail the test.
    QTest::qWait(50);

    // An empty new collection is enough to enable the three commands; they do not wait for a first
    // record.
    w->mNewClick();
    fileMenu(w, QString());
    for (QAction *a : {w->mExport, w->mImport, w->mPrint})
        QVERIFY(a->isEnabled());
    QTest::keyClick(w->mFile, Qt::Key_Escape);
}

void TestExchangeWindow::roundTripThroughTheMenu_data() {
    QTest::addColumn<int>("type"); // the file type chosen in the export dialog
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("importType");                 // and in the import dialog
    const QByteArray utf8 = "\xEF\xBB\xBF\xE2\x84\x96,"; // mark, "№" and the comma
    const QByteArray cp1251 = "\xB9;";
    // Types are indexes in the dialogs' lists. For export 0 is CSV in UTF-8 with commas, 1 is CSV
    // in Windows-1251 with semicolons and 2 is the web page. For import 0 detects the encoding, 1
    // takes UTF-8 and 2 takes Windows-1251.
    QTest::newRow("UTF-8, detected") << 0 << utf8 << 0;
    QTest::newRow("UTF-8, chosen") << 0 << utf8 << 1;
    QTest::newRow("Windows-1251, detected") << 1 << cp1251 << 0;
    QTest::newRow("Windows-1251, chosen") << 1 << cp1251 << 2;
}

// Export, then import into a new collection: the same records, numbers and
// captions.
void TestExchangeWindow::roundTripThroughTheMenu() {
    QFETCH(int, type);
    QFETCH(QByteArray, start);
    QFETCH(int, importType);
    fill(trickyRecords());
    // The captions need quoting as much as the records do: this one holds the separator of the
    // Windows-1251 file, the next one quotes and the comma of the UTF-8 file.
    w->Records->setCaption(2, QStringLiteral("Исполнитель; группа"));
    w->Records->setCaption(5, QStringLiteral("\"Заметки\", разное"));
    const RecordList records = w->Records->records(); // a snapshot
    QStringList captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions << w->Records->caption(c);

    const QString file = path("disks.csv");
    m_modals->answer(typeFile(file, type));
    fileMenu(w, QStringLiteral("Э"));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("ExportDialog")});
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция экспортирована"));
    QVERIFY(readFile(file).startsWith(start));
    QVERIFY(w->Saved()); // exporting changes nothing

    w->mNewClick();
    m_modals->answer(typeFile(file, importType));
    fileMenu(w, QStringLiteral("И"));
    QTRY_VERIFY(m_modals->allAnswered());
    // Into an empty collection the file's own numbers are taken as they are, 10, 3, 7, 0, 7. A
    // collection that has records numbers the imported ones on instead, as importAsksAboutBadRows
    // checks.
    QCOMPARE(w->Records->records(), records);
    QStringList after;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        after << w->Records->caption(c);
    QCOMPARE(after, captions);
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Импортировано записей: 5"));
    // Unlike the export, the import changes the collection, so it must count as unsaved and Save
    // must be offered.
    QVERIFY(!w->Saved());
    QVERIFY(w->mSave->isEnabled());
}

// A spreadsheet's file without a number column, its header naming the columns:
// every text lands under its name.
void TestExchangeWindow::importByTheHeadersNames() {
    fill({});
    const QString file = path("bands.csv");
    QByteArray bytes;
    // The encoding reports failure instead of writing a damaged text, so the result is checked
    // before the file is made.
    QVERIFY(Cp1251::encode(QStringLiteral("Название;Автор;Жанр\r\n"
                                          "Песняры;Мулявин;Фолк\r\n"
                                          "ДДТ;Шевчук;Рок\r\n"),
                           bytes));
    writeFile(file, bytes);
    m_modals->answer(typeFile(file));
    fileMenu(w, QStringLiteral("И"));
    QTRY_VERIFY(m_modals->allAnswered());
    // With no numbers in the file, the records are numbered 1 and 2 in the order of its rows. The
    // genre is the third field of the file but must land in the third text, past the number
    // column.
    QCOMPARE(w->Records->records(), RecordList({record(1, "Песняры", "Мулявин", "Фолк"),
                                                record(2, "ДДТ", "Шевчук", "Рок")}));
    QCOMPARE(w->Records->caption(1), QStringLiteral("Название"));
    QCOMPARE(w->Records->caption(3), QStringLiteral("Жанр"));
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Импортировано записей: 2"));
}

// A file that is not text: one box says so, nothing is added.
void TestExchangeWindow::importOfBinaryIsRefused() {
    fill({record(1, "Было")});
    const QString file = path("photo.csv");
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    for (int i = 0; i < 20000; ++i)
        bytes += char(i * 7 % 256);
    writeFile(file, bytes);
    QString error;
    m_modals->answer(typeFile(file));
    m_modals->answer([&](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box);
        error = box->text();
        QTest::keyClick(d, Qt::Key_Return);
    });
    fileMenu(w, QStringLiteral("И"));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("ImportDialog"), QStringLiteral("ErrorDisplay")}));
    QCOMPARE(error, QStringLiteral("Файл «photo.csv» — не текст: в строке 3 есть байты, которых в "
                                   "тексте не бывает. Импортировать можно только текст CSV."));
    // The refusal leaves the old record alone and does not mark the collection as changed.
    QCOMPARE(w->RecordCount(), 1);
    QVERIFY(w->Saved());
}

void TestExchangeWindow::exportFollowsTheTypedExtension_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // In each row the name and the chosen type disagree, so the expected first bytes show which of
    // the two decided.
    QTest::newRow("a page named with CSV chosen")
        << 0 << "page.html" << QByteArray("<!DOCTYPE html>");
    QTest::newRow(".htm with Windows-1251 chosen")
        << 1 << "page.htm" << QByteArray("<!DOCTYPE html>");
    QTest::newRow("a CSV name with the page chosen")
        << 2 << "disks.csv" << QByteArray("\xEF\xBB\xBF\xE2\x84\x96,");
}

// The name typed says what the file holds, whatever type is chosen.
void TestExchangeWindow::exportFollowsTheTypedExtension() {
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    fill(awkwardRecords());
    const QString file = m_dir->filePath(name);
    m_modals->answer(typeFile(file, type));
    fileMenu(w, QStringLiteral("Э"));
    QTRY_VERIFY(m_modals->allAnswered());
    // Exactly the typed name is on disk: no suffix of the chosen type was added, as in
    // "page.html.csv", and no second file was left.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{name});
    QVERIFY2(readFile(file).startsWith(start), readFile(file).left(40).constData());
}

void TestExchangeWindow::exportHtml() {
    fill(awkwardRecords());
    const QString file = path("disks");
    m_modals->answer(typeFile(file, 2));
    fileMenu(w, QStringLiteral("Э"));
    QTRY_VERIFY(m_modals->allAnswered());
    // The type's suffix is added to a name without one.
    const QString page = QString::fromUtf8(readFile(file + QStringLiteral(".html")));
    QVERIFY(
        page.contains(QStringLiteral("<h1>Фонотека &lt;Ивана&gt; &amp; &quot;друзей&quot;</h1>")));
    QVERIFY(page.contains(QStringLiteral("<p>Автор: Иван Петров</p>")));
    QVERIFY(page.contains(QStringLiteral("<td>&quot;Кавычки&quot;</td><td>a,b;c</td>")));
    // One row of captions and four of records; the empty record gets its row too.
    QCOMPARE(page.count(QLatin1String("<tr>")), 5);
}

void TestExchangeWindow::exportToAFullDiskKeepsTheOldFile() {
    // The export has to outgrow the limit of 1000 bytes set below. Even "Диск 1" takes 10 bytes in
    // UTF-8, so 200 rows come to more than 2000.
    std::vector<Record> records;
    for (int i = 1; i <= 200; ++i)
        records.push_back({i, {QStringLiteral("Диск %1").arg(i), {}, {}, {}, {}}});
    fill(records);
    const QString file = path("disks.csv");
    writeFile(file, "old");
    QString error;
    m_modals->answer(typeFile(file));
    QString question;
    // Three answers are queued in all: the file name, the question about replacing and, once the
    // write has failed, the error box.
    m_modals->answer([&](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box && box->button(QMessageBox::Yes));
        question = box->text();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    m_modals->answer([&](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box);
        error = box->text();
        QTest::keyClick(d, Qt::Key_Return);
    });
    {
        // The limit has to hold until the last answer, since writing starts only after Yes is
        // pressed. The block keeps it away from the checks that follow.
        talmera::test::FileSizeLimit full(1000);
        fileMenu(w, QStringLiteral("Э"));
        QTRY_VERIFY(m_modals->allAnswered());
    }
    QCOMPARE(question, QStringLiteral("Файл «disks.csv» уже существует. Заменить его?"));
    // The reason in Russian, as every message.
    QCOMPARE(error, QStringLiteral("Не удалось записать файл ") + file +
                        QStringLiteral(": файл больше, чем разрешено."));
    // A failed export must leave the old contents whole and no half-written file beside them, so
    // both the bytes and the folder's list are checked.
    QCOMPARE(readFile(file), QByteArray("old"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("disks.csv")});
    QVERIFY(w->StatusLine->text() != QStringLiteral("Коллекция экспортирована"));
}

// An export that replaces a file keeps its owner, group and mode, as a save
// of the collection does, after the same question.
void TestExchangeWindow::exportReplacesAFileAsASaveDoes() {
    fill(awkwardRecords());
    const QString file = path("shared.csv");
    writeFile(file, "old");
    // The system calls below take the path as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray name = QFile::encodeName(file);
    if (::chown(name.constData(), 65534, 65534) != 0)
        QSKIP("only the superuser may give a file to another owner");
    QVERIFY(::chmod(name.constData(), 0640) == 0);
    m_modals->answer(typeFile(file));
    m_modals->answer([](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box && box->button(QMessageBox::Yes));
        QCOMPARE(box->text(), QStringLiteral("Файл «shared.csv» уже существует. Заменить его?"));
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    fileMenu(w, QStringLiteral("Э"));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("ExportDialog"), QStringLiteral("ReplaceQuestion")}));
    // Shows that the contents really were replaced; an untouched old file would pass the checks of
    // owner and mode as well.
    QVERIFY(readFile(file).contains(QStringLiteral("Группа крови").toUtf8()));
    struct stat st {};
    QVERIFY(::stat(name.constData(), &st) == 0);
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    // st_mode also carries the kind of file, so the mask keeps just the permission bits for the
    // comparison.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void TestExchangeWindow::importAsksAboutBadRows_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("records");
    // Of the six rows in the file three are good. Yes gives 1 + 3 = 4 records, no leaves the one
    // that was there.
    QTest::newRow("Enter: yes") << int(Qt::Key_Return) << 4;
    QTest::newRow("Esc: no") << int(Qt::Key_Escape) << 1;
}

void TestExchangeWindow::importAsksAboutBadRows() {
    QFETCH(int, key);
    QFETCH(int, records);
    fill({record(1, "Было", "Кино")});
    // fill() does not feed the histories, so the author already in use is put in by hand. The
    // import brings the same author again, which must not double the entry.
    ChangeDisk->Histories[1]->insert(QStringLiteral("Кино"));
    const QString file = path("disks.csv");
    writeFile(file, QStringLiteral("№;Название;Автор;Жанр;Кто взял;Комментарий\r\n"
                                   "7;Группа крови;Кино;Рок;;\"первый\r\nвторой\"\r\n"
                                   "8;Звезда;кино\r\n"
                                   "9;Ночь;ДДТ;;;;;лишнее\r\n"
                                   "10;Чёрный альбом;Кино;Рок;Маша;\r\n"
                                   "11;;東京\r\n"
                                   "12;Последний;;;;\r\n")
                        .toUtf8());
    QString question;
    m_modals->answer(typeFile(file));
    m_modals->answer([&](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box);
        question = box->text() + u'\n' + box->informativeText();
        QTest::keyClick(d, Qt::Key(key));
    });
    fileMenu(w, QStringLiteral("И"));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("ImportDialog"), QStringLiteral("ImportQuestion")}));
    QCOMPARE(question, QStringLiteral("Эти строки файла disks.csv не могут стать записями:\n"
                                      "Строка 2: перевод строки в столбце «Комментарий»\n"
                                      "Строка 5: полей больше шести (8)\n"
                                      "Строка 7: в столбце «Автор» символы, которых нет в "
                                      "кодировке Windows-1251\n\n"
                                      "Импортировать остальные записи (3) без этих строк?"));
    QCOMPARE(w->RecordCount(), records);
    QStringList names;
    for (int i = 0; i < w->RecordCount(); ++i) {
        // The file's numbers 8, 10 and 12 are not kept: the imported records go on from the
        // existing one as 2, 3 and 4.
        QCOMPARE(w->Records->at(i).Number, i + 1);
        names << w->Records->at(i).Texts[0];
    }
    if (records == 1) {
        QCOMPARE(names, QStringList{QStringLiteral("Было")});
        QVERIFY(w->Saved());
        QCOMPARE(w->StatusLine->text(), QStringLiteral("Отмена импорта"));
        // Declining must leave no trace in the suggestions either, not just in the records.
        QCOMPARE(ChangeDisk->Histories[0]->count(), 0);
        return;
    }
    QCOMPARE(names, (QStringList{QStringLiteral("Было"), QStringLiteral("Звезда"),
                                 QStringLiteral("Чёрный альбом"), QStringLiteral("Последний")}));
    // The entries come sorted, not in the file's order, and hold no name from a refused row.
    // "Было" is absent because fill() bypasses the histories.
    QCOMPARE(ChangeDisk->Histories[0]->entries(),
             (QStringList{QStringLiteral("Звезда"), QStringLiteral("Последний"),
                          QStringLiteral("Чёрный альбом")}));
    // "Кино" stands once although it was there before, while "кино", which differs only in case,
    // is an entry of its own.
    QCOMPARE(ChangeDisk->Histories[1]->entries(),
             (QStringList{QStringLiteral("Кино"), QStringLiteral("кино")}));
    QCOMPARE(ChangeDisk->Histories[3]->entries(), QStringList{QStringLiteral("Маша")});
    QCOMPARE(w->Records->caption(1), QStringLiteral("Название")); // the collection had records
    QVERIFY(!w->Saved());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Импортировано записей: 3"));
    QCOMPARE(w->PageControl->currentWidget(), w->SheetData);
    // Rows count from 0, so 1 is the row just after the old record.
    QCOMPARE(w->selectedRow(), 1); // the first record imported
}

void TestExchangeWindow::importOfNothing() {
    fill({record(1, "Было")});
    const QString file = path("bad.csv");
    // The file's only row has a line break inside a quoted field, so it is refused and no good row
    // is left to offer.
    writeFile(file, QStringLiteral("1,\"a\nb\"\n").toUtf8());
    m_modals->answer(typeFile(file));
    m_modals->answer([](QWidget *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box);
        QVERIFY(box->informativeText().endsWith(
            QStringLiteral("Других записей в файле нет, импортировать нечего.")));
        // With nothing to import there is nothing to choose, so the box has OK alone in place of
        // the question, and the outcome is reported as a cancelled import.
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QTest::keyClick(d, Qt::Key_Return);
    });
    fileMenu(w, QStringLiteral("И"));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(w->RecordCount(), 1);
    QVERIFY(w->Saved());
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Отмена импорта"));
}

void TestExchangeWindow::cancelled_data() {
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("status");
    QTest::newRow("export") << "Э"
                            << "ExportDialog"
                            << "Отмена экспорта";
    QTest::newRow("import") << "И"
                            << "ImportDialog"
                            << "Отмена импорта";
    QTest::newRow("print") << "Ч"
                           << "PrintDialog"
                           << "Отмена печати";
}

void TestExchangeWindow::cancelled() {
    QFETCH(QString, letter);
    QFETCH(QString, dialog);
    QFETCH(QString, status);
    fill(awkwardRecords());
    // Esc is the whole answer; the status line must then name the command given up, and the
    // records and the saved state must stay as they were.
    m_modals->answer(Modals::key(Qt::Key_Escape));
    fileMenu(w, letter);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{dialog});
    QCOMPARE(w->StatusLine->text(), status);
    QCOMPARE(w->RecordCount(), 4);
    QVERIFY(w->Saved());
}

// Ctrl+P, the print dialog told to print into a PDF file: every record is in
// it, each page has the column captions and its number.
void TestExchangeWindow::printToPdf() {
    // A missing tool fails the test instead of skipping it, so a run without it can't pass as a
    // checked print.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("pdftotext (poppler-utils) is needed to read the printed file");
    std::vector<Record> records = awkwardRecords();
    // Wraps inside its column, so in the extracted text its lines may be mixed with other cells.
    // For that reason only its first words are looked for at the end.
    const QString longText = QStringLiteral(
        "Очень длинное название диска, которое не помещается в одну строку столбца и переносится");
    records.push_back(record(5, "", "", "", "", ""));
    records.back().Texts[0] = longText;
    for (int i = 6; i <= 150; ++i)
        records.push_back({i,
                           {QStringLiteral("Диск %1").arg(i),
                            QStringLiteral("Автор %1").arg(i % 7),
                            {},
                            {},
                            {}}});
    fill(records);
    // Changed after the filling, to show that the print takes the collection's current captions
    // and not the default ones.
    w->Records->setCaption(4, QStringLiteral("У кого"));
    const QString pdf = path("catalogue.pdf");
    m_modals->answer([pdf](QWidget *d) {
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(name);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        typeText(name, pdf);
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_P));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen, QStringList{QStringLiteral("PrintDialog")});
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция напечатана"));

    const QStringList pages = pdfPages(pdf);
    // Captions and footers have to repeat on later pages, which a print of one page could not
    // show.
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    QVERIFY(pages[0].contains(QStringLiteral("Фонотека <Ивана> & \"друзей\"")));
    QVERIFY(pages[0].contains(QStringLiteral("Автор: Иван Петров")));
    for (int p = 0; p < pages.size(); ++p) {
        QVERIFY2(
            pages[p].contains(QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages.size())),
            qPrintable(pages[p]));
        // Takes what stands above the page's first numbered disk, with runs of spaces joined so
        // that column padding doesn't matter. On the first page this also includes the title and
        // the records before number 6.
        const QString heading =
            pages[p].left(pages[p].indexOf(QStringLiteral("Диск"))).simplified();
        for (const char16_t *caption : {u"Название", u"Автор", u"Жанр", u"У кого", u"Комментарий"})
            QVERIFY2(heading.contains(QString::fromUtf16(caption)), qPrintable(pages[p]));
    }
    // Every record, each on its own line with its number, once.
    const QString all = pages.join(u'\n');
    for (int i = 6; i <= 150; ++i) {
        // Both places of %1 get the record's number and %2 the author's: for 150 the line must
        // read 150, "Диск 150", "Автор 3", as 150 % 7 is 3. The line ends on both sides keep
        // record 15 from matching inside another line.
        const QRegularExpression line(
            QStringLiteral("(^|\\n)\\s*%1\\s+Диск %1\\s+Автор %2\\s*(\\n|$)").arg(i).arg(i % 7));
        QVERIFY2(all.count(line) == 1, qPrintable(QString::number(i)));
    }
    const QString flat = all.simplified();
    for (const char *text : {"Группа крови", "Ночь; день", "\"Кавычки\"", "a,b;c", "Рок, панк",
                             "«ёлочки» — „лапки“ №1", "Очень длинное название"})
        QVERIFY2(flat.contains(QString::fromUtf8(text)), text);
}

// The page range asked in the print dialog is the range printed; "the last"
// is counted from the catalogue's own pages (0 to N counts back from N).
void TestExchangeWindow::printsThePagesAsked_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("the first page") << 1 << 1;
    QTest::newRow("from the second page to the third") << 2 << 3;
    QTest::newRow("from the second page to the last") << 2 << 0;
    // Zero and negative values are counted from the end once the number of pages is known: with 4
    // pages, -1 becomes 3 and 0 becomes 4.
    QTest::newRow("the last page") << 0 << 0;
    QTest::newRow("from the page before the last") << -1 << 0;
}

void TestExchangeWindow::printsThePagesAsked() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("pdftotext (poppler-utils) is needed to read the printed file");
    QFETCH(int, from);
    QFETCH(int, to);
    std::vector<Record> records;
    for (int i = 1; i <= 200; ++i)
        records.push_back({i, {QStringLiteral("Диск %1").arg(i), {}, {}, {}, {}}});
    fill(records);
    int pages = 0;
    // The first print takes all pages, just to learn how many there are; the total is read from
    // the footers.
    const QList<int> all = printedPages(w, *m_modals, path("all.pdf"), 0, 0, &pages);
    // With at least four pages, "second to third" stops short of the end, so a print that ignored
    // the upper limit would be noticed.
    QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
    QList<int> expected;
    for (int p = 1; p <= pages; ++p)
        expected.append(p);
    QCOMPARE(all, expected);

    // This must come before the second print, because printedPages() reads a `from` of 0 as "all
    // pages". Afterwards both values are real page numbers.
    if (from <= 0) from += pages;
    if (to <= 0) to += pages;
    expected.clear();
    for (int p = from; p <= to; ++p)
        expected.append(p);
    // The footers of a partial print keep the catalogue's numbering: asking for pages 2 to 3 must
    // give 2 and 3, not 1 and 2.
    QCOMPARE(printedPages(w, *m_modals, path("some.pdf"), from, to), expected);
    // The list covers both prints. No progress window is in it, so a print this short must finish
    // without showing one.
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("PrintDialog"), QStringLiteral("PrintDialog")}));
    QCOMPARE(w->StatusLine->text(), QStringLiteral("Коллекция напечатана"));
}

void TestExchangeWindow::longPrintShowsProgressAndStops() {
    std::vector<Record> records;
    for (int i = 1; i <= 4000; ++i) // about a hundred pages
        records.push_back({i, {QStringLiteral("Диск %1").arg(i), {}, {}, {}, {}}});
    fill(records);
    const QString pdf = path("long.pdf");
    m_modals->answer([pdf](QWidget *d) {
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("filename"));
        QVERIFY(name);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        typeText(name, pdf);
        QTest::keyClick(name, Qt::Key_Return);
    });
    // The second answer is for the progress window: Esc there stops the print that is already
    // running.
    m_modals->answer(Modals::key(Qt::Key_Escape));
    QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_P));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(m_modals->seen,
             (QStringList{QStringLiteral("PrintDialog"), QStringLiteral("PrintProgress")}));
    // The window may close before the print has wound up, so the status line is waited for and not
    // read at once.
    QTRY_COMPARE(w->StatusLine->text(), QStringLiteral("Печать прервана"));
}

namespace {

// Where a file dialog or the print dialog's file field stands, then Escape.
Modals::Answer noteFolder(QString *folder) {
    // `folder` is written when the dialog opens, so the variable must outlive the wait for the
    // answers. Esc then leaves the dialog without opening, saving or printing anything.
    return [folder](QWidget *d) {
        if (auto *dialog = qobject_cast<QFileDialog *>(d))
            *folder = dialog->directory().absolutePath();
        else if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("filename")))
            *folder = QFileInfo(name->text()).absolutePath();
        QTest::keyClick(d, Qt::Key_Escape);
    };
}

// Resolves symbolic links, as the temporary folder may be reached through one and the dialog may
// show either path. A path that does not exist gives an empty string, so the folders compared must
// have been made first.
QString canonical(const QString &path) {
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

void TestExchangeWindow::dialogsStartInTheCollectionsFolder_data() {
    QTest::addColumn<QString>("letter");
    QTest::newRow("open") << QStringLiteral("О");
    QTest::newRow("save as") << QStringLiteral("А");
    QTest::newRow("export") << QStringLiteral("Э");
    QTest::newRow("import") << QStringLiteral("И");
    QTest::newRow("print into a file") << QStringLiteral("Ч");
}

// The collection came from the command line, from a folder that is neither
// the home nor the current one: the first dialog starts there.
void TestExchangeWindow::dialogsStartInTheCollectionsFolder() {
    QFETCH(QString, letter);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("discs")));
    const QString file = path("discs/c.tlm");
    fill({record(1, "Диск")});
    w->Document->setFileName(file);
    // fill() left the collection marked as saved; this gives the save below something to write.
    // The file name is set already, so no dialog asks for one.
    w->Document->setUnsaved();
    w->mSaveClick();
    w->mCloseClick();
    // Closing and opening again is the point of the test: the folder has to come from the opened
    // file and not from an earlier dialog.
    w->openArguments({file});
    QVERIFY(w->Opened);
    QString folder;
    m_modals->answer(noteFolder(&folder));
    fileMenu(w, letter);
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(canonical(folder), canonical(path("discs")));
}

void TestExchangeWindow::dialogsStartInTheLastFolderAndExportKeepsItsType() {
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("csv")));
    fill({record(1, "Диск")});
    // Import, left in another folder: the collection has none of its own.
    QString folder;
    QStringList types;
    m_modals->answer([&](QWidget *d) {
        auto *combo = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        // The types are noted here for the check of the fourth one below, while the dialog still
        // exists.
        for (int i = 0; combo && i < combo->count(); ++i)
            types << combo->itemText(i);
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        // Enter on a folder's name goes into it and keeps the dialog open. Esc then cancels the
        // import, yet the folder must still be remembered.
        typeText(name, path("csv"));
        QTest::keyClick(name, Qt::Key_Return); // into the folder
        QTest::keyClick(name, Qt::Key_Escape);
    });
    fileMenu(w, QStringLiteral("И"));
    QTRY_VERIFY(m_modals->allAnswered());
    // value() gives an empty string if the list is too short, so a missing type fails the
    // comparison instead of reading past the end.
    QCOMPARE(types.value(3), QStringLiteral("Все файлы (*)"));
    // Export as a web page starts there, and the next export offers that type again.
    m_modals->answer(typeFile(QStringLiteral("page"), 2));
    fileMenu(w, QStringLiteral("Э"));
    QTRY_VERIFY(m_modals->allAnswered());
    // Only "page" was typed, without a folder or suffix: "csv" can come only from the folder the
    // dialog started in, and ".html" from the chosen type.
    QVERIFY(QFile::exists(path("csv/page.html")));
    QString type, name;
    m_modals->answer([&](QWidget *d) {
        auto *dialog = qobject_cast<QFileDialog *>(d);
        folder = dialog->directory().absolutePath();
        type = dialog->selectedNameFilter();
        name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    fileMenu(w, QStringLiteral("Э"));
    QTRY_VERIFY(m_modals->allAnswered());
    QCOMPARE(canonical(folder), canonical(path("csv")));
    QCOMPARE(type, QStringLiteral("Веб-страница (*.html *.htm)"));
    // The suggested name has to fit the remembered type, since the extension in the name decides
    // what is written.
    QVERIFY2(name.endsWith(QStringLiteral(".html")), qPrintable(name));
}

// The class with Q_OBJECT is defined in a .cpp file, so the .moc include after this line has to
// stay: it brings in the meta-object code through which Qt Test finds the private slots.
TALMERA_TEST_MAIN(TestExchangeWindow)
#include "test_exchange_window.moc"
