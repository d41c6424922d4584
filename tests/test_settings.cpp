// The settings file as the main window reads it at construction and writes it at close.
#include "Application.h"
#include "Main.h"
#include "TestSupport.h"
#include "core/IniFile.h"
#include "platform/AppDir.h"
#include "platform/ModalForm.h"
#include "platform/WinColor.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <unistd.h>

using talmera::test::fixture;
using talmera::test::Forms;
using talmera::test::Modals;
using talmera::test::readFile;
using talmera::test::writeFile;

namespace {

// The keys of the file in the order they stand, as "Section/Key".
QStringList keysInOrder(const QByteArray &bytes) {
    // A key standing before the first section header would come out as "/Key", and repeated keys
    // stay in the list, so a comparison with the expected list notices both.
    QStringList keys;
    QString section;
    for (const QByteArray &raw : bytes.split('\n')) {
        // Trimming also drops a carriage return, so CRLF files give the same names.
        const QString line = QString::fromUtf8(raw).trimmed();
        // For "[Window]" the bracket is found at index 7, so six characters are taken from index
        // 1, giving "Window".
        if (line.startsWith(u'['))
            section = line.mid(1, line.indexOf(u']') - 1);
        else if (line.contains(u'='))
            keys << section + u'/' + line.left(line.indexOf(u'='));
    }
    return keys;
}

// Compared as a whole list, so a missing, extra or moved key fails the test. Top stands before
// Left here, while the QPoint values in the tests take left first.
const QStringList kNineKeys = {QStringLiteral("Window/Top"),     QStringLiteral("Window/Left"),
                               QStringLiteral("Window/Width"),   QStringLiteral("Window/Height"),
                               QStringLiteral("Window/State"),   QStringLiteral("Font/Name"),
                               QStringLiteral("Font/Size"),      QStringLiteral("Font/Color"),
                               QStringLiteral("ToolBar/Visible")};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the test of the same name. A run of the program is played by a Forms object whose directory
// stands for the executable's. Settings are read while the window is built and written when it
// closes, so a file must be in place before Forms is created, and a second Forms on the same
// directory acts as the next run.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutFile();
    void valuesAreApplied();
    void windowIsKeptOnAScreen_data();
    void windowIsKeptOnAScreen();
    void stateStartsWindow_data();
    void stateStartsWindow();
    void junkGivesDefaultsAndKeepsTheRest();
    void closeWritesNineKeysInOrder();
    void roundTripThroughTwoRuns();
    void styleIsNotKept();
    void fileBesideExecutableWhateverTheCurrentDirectory();
    void unwritableExecutableDirectoryFallsBackToUserConfig_data();
    void unwritableExecutableDirectoryFallsBackToUserConfig();
    void installedCopyKeepsSettingsInUserConfig_data();
    void installedCopyKeepsSettingsInUserConfig();
    void viewOptionsLeaveCollectionUnchanged();
    void fontDialogAnsweredByKeys_data();
    void fontDialogAnsweredByKeys();
};

void TestSettings::defaultsWithoutFile() {
    Forms forms;
    TDataBase *w = forms.window();
    // Left is 95 and Top is 52; the tests with partial or unreadable files expect these same
    // numbers for values they cannot read.
    QCOMPARE(w->pos(), QPoint(95, 52));
    QCOMPARE(w->size(), QSize(592, 463));
    QCOMPARE(w->windowState(), Qt::WindowNoState);
    QCOMPARE(w->FontDialog->Font.family(), QStringLiteral("Comic Sans MS"));
    QCOMPARE(w->FontDialog->Font.pointSize(), 8);
    QCOMPARE(w->FontDialog->Color, talmera::WindowTextColor);
    QVERIFY(!w->ToolBar->isHidden());
    QVERIFY(w->mToolBar->isChecked());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Showing gives the list the stored font, in the window-text colour; a face
    // this system lacks shows as the desktop's own and keeps its stored name.
    QCOMPARE(w->ListView->font(), shownFont(w->FontDialog->Font));
    QCOMPARE(w->ListView->font().pointSize(), 8);
    QCOMPARE(w->ListView->palette().color(QPalette::Text),
             QApplication::palette().color(QPalette::WindowText));
    QVERIFY(!QFile::exists(forms.iniPath())); // reading creates nothing
}

void TestSettings::valuesAreApplied() {
    QTemporaryDir dir;
    // Written before Forms is built, because the window takes its values during construction.
    writeFile(dir.filePath(QStringLiteral("talmera.ini")),
              "[Window]\nTop=30\nLeft=40\nWidth=700\nHeight=500\nState=0\n"
              "[Font]\nName=DejaVu Serif\nSize=12\nColor=255\n[ToolBar]\nVisible=0\n");
    Forms forms(dir.path());
    TDataBase *w = forms.window();
    // Top=30 and Left=40 become the point (40, 30); unequal numbers expose a swap of the two.
    QCOMPARE(w->pos(), QPoint(40, 30));
    QCOMPARE(w->size(), QSize(700, 500));
    QVERIFY(w->ToolBar->isHidden());
    // The menu action has to agree with the toolbar, or the first click on it would appear to do
    // nothing.
    QVERIFY(!w->mToolBar->isChecked());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->ListView->font().family(), QStringLiteral("DejaVu Serif"));
    QCOMPARE(w->ListView->font().pointSize(), 12);
    QCOMPARE(w->ListView->palette().color(QPalette::Text), QColor(Qt::red)); // 0x0000FF is red
}

// The window is 592 wide, so Left=-400 leaves 192 pixels in view and Left=-200 leaves 392. The
// last two rows show that a position is respected even when part of the window is hidden, as long
// as enough remains visible.
void TestSettings::windowIsKeptOnAScreen_data() {
    QTest::addColumn<QByteArray>("bounds");
    QTest::addColumn<bool>("kept");
    QTest::newRow("far right and below") << QByteArray("Top=5000\nLeft=5000") << false;
    QTest::newRow("far left and above") << QByteArray("Top=-4000\nLeft=-4000") << false;
    QTest::newRow("two thirds off") << QByteArray("Top=10\nLeft=-400") << false;
    QTest::newRow("a third off") << QByteArray("Top=10\nLeft=-200") << true;
    QTest::newRow("in view") << QByteArray("Top=30\nLeft=40") << true;
}

void TestSettings::windowIsKeptOnAScreen() {
    QFETCH(QByteArray, bounds);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("talmera.ini")),
              "[Window]\n" + bounds + "\nWidth=592\nHeight=463\n");
    // The expected position is read back from the same file, so the rows need to give the bounds
    // only once, as ini text.
    const IniFile ini(dir.filePath(QStringLiteral("talmera.ini")));
    const QPoint stored(ini.readInteger(QStringLiteral("Window"), QStringLiteral("Left"), 0),
                        ini.readInteger(QStringLiteral("Window"), QStringLiteral("Top"), 0));
    Forms forms(dir.path());
    TDataBase *w = forms.window();
    // The position is checked after the window is exposed, so that a correction made while showing
    // counts as well.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (kept) {
        QCOMPARE(w->pos(), stored);
    } else {
        // Its corner and (the screen being larger) nearly all of it on the screen.
        const QRect frame = w->frameGeometry();
        // The intersection is the part of the frame that lies on the available screen area.
        const QRect shown = frame & screen;
        QVERIFY(screen.contains(frame.topLeft()));
        // Nine tenths of the area, tested in whole numbers without division. A bare 592 by 463
        // frame covers 274096 pixels, of which at least 246687 must be in view.
        QVERIFY(10 * shown.width() * shown.height() >= 9 * frame.width() * frame.height());
        // The window is brought back by moving it, not by shrinking it.
        QCOMPARE(w->size(), QSize(592, 463));
    }
}

// The stored numbers 0, 1 and 2 select normal, minimised and maximised; a number outside these,
// such as 9, starts the window normal instead of being passed on to Qt.
void TestSettings::stateStartsWindow_data() {
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<int>("expected");
    QTest::newRow("normal") << QByteArray("0") << int(Qt::WindowNoState);
    QTest::newRow("minimised") << QByteArray("1") << int(Qt::WindowMinimized);
    QTest::newRow("maximised") << QByteArray("2") << int(Qt::WindowMaximized);
    QTest::newRow("unknown value") << QByteArray("9") << int(Qt::WindowNoState);
}

void TestSettings::stateStartsWindow() {
    QFETCH(QByteArray, state);
    QFETCH(int, expected);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("talmera.ini")), "[Window]\nState=" + state + "\n");
    Forms forms(dir.path());
    // The state is already set once construction is over, so the window need not be shown. The
    // cast turns Qt's flags into the int held in the column.
    QCOMPARE(int(forms.window()->windowState()), expected);
}

void TestSettings::junkGivesDefaultsAndKeepsTheRest() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("talmera.ini"));
    // Several kinds of bad value at once: text, control bytes, an empty value, and a Height too
    // large for a 32-bit integer, whose limit is 2147483647. LEFT=10 is valid, and its odd case
    // checks that section and key names are matched without regard to case.
    static const char junkBytes[] = "[wInDoW]\ntop=abc\nLEFT=10\nWidth=-\x01\xff\n"
                                    "Height=99999999999\n\x00\x02garbage\xfe\n[Font]\nSize=zero\n"
                                    "Color=\n[Mine]\nkeep=1\n";
    // The length is passed explicitly because the text contains a zero byte, at which a plain C
    // string would end. The subtraction leaves out the terminator added by the compiler.
    const QByteArray junk(junkBytes, sizeof(junkBytes) - 1);
    writeFile(ini, junk);
    // Created before the window, so it is watching from construction through to close.
    Modals modals;
    {
        Forms forms(dir.path());
        TDataBase *w = forms.window();
        // The usable LEFT=10 is taken while top=abc falls back to 52: one bad value does not
        // discard its neighbours.
        QCOMPARE(w->pos(), QPoint(10, 52));
        QCOMPARE(w->size(), QSize(592, 463));
        QCOMPARE(w->FontDialog->Font.pointSize(), 8);
        QCOMPARE(w->FontDialog->Color, talmera::WindowTextColor);
        QVERIFY(!w->ToolBar->isHidden());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Closing triggers the write; the end of the block then destroys the window before the
        // file is examined.
        w->close();
    }
    QVERIFY(modals.unexpected.isEmpty()); // no message about the junk
    const QByteArray written = readFile(ini);
    // The file is rewritten with clean values; the lines it cannot read stay.
    const IniFile after = IniFile::fromBytes(written);
    QCOMPARE(after.readInteger(QStringLiteral("Window"), QStringLiteral("Top"), 0), 52);
    QCOMPARE(after.readInteger(QStringLiteral("Window"), QStringLiteral("Height"), 0), 463);
    QCOMPARE(after.readInteger(QStringLiteral("Font"), QStringLiteral("Size"), 0), 8);
    // Eleven bytes: the two control bytes, the seven letters, the 0xfe byte and the newline. The
    // count is needed because the sequence starts with a zero byte.
    QVERIFY(written.contains(QByteArray("\x00\x02garbage\xfe\n", 11)));
    QVERIFY(written.contains("[Mine]\nkeep=1\n"));
    // Values are replaced in place: the header and keys keep their spelling and order, and only
    // abc has become 52.
    QVERIFY(written.contains("[wInDoW]\ntop=52\nLEFT=10\n"));
}

void TestSettings::closeWritesNineKeysInOrder() {
    Forms forms;
    forms.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(forms.window()));
    forms.window()->close();
    const QByteArray written = readFile(forms.iniPath());
    // Starting with no file, this also fixes the order in which a new one is laid out.
    QCOMPARE(keysInOrder(written), kNineKeys);
    // The colour is stored as a signed decimal: the 32-bit pattern 0x80000008 is -2147483648 + 8.
    // The newline in the search text rules out a longer number.
    QVERIFY(written.contains("Color=-2147483640\n"));
    QVERIFY(written.contains("[Font]\nName=Comic Sans MS\nSize=8\n"));
    QVERIFY(written.contains("Visible=1\n"));
}

void TestSettings::roundTripThroughTwoRuns() {
    QTemporaryDir dir;
    {
        Forms forms(dir.path());
        TDataBase *w = forms.window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // These values differ from the defaults, so a second run that merely fell back to defaults
        // would fail.
        w->move(120, 80);
        w->resize(640, 480);
        w->mToolBar->trigger(); // hides the toolbar
        QVERIFY(w->ToolBar->isHidden());
        // Font and colour are set on the dialog object without applying them to the list, so what
        // close stores has to come from the dialog object and not from the list's appearance.
        w->FontDialog->Font = QFont(QStringLiteral("DejaVu Sans Mono"), 14);
        // Three different colour bytes, so a change in their order between writing and reading
        // would show.
        w->FontDialog->Color = 0x00804020;
        w->close();
    }
    Forms forms(dir.path());
    TDataBase *w = forms.window();
    QCOMPARE(w->pos(), QPoint(120, 80));
    QCOMPARE(w->size(), QSize(640, 480));
    QVERIFY(w->ToolBar->isHidden());
    QVERIFY(!w->mToolBar->isChecked());
    QCOMPARE(w->FontDialog->Font.family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(w->FontDialog->Font.pointSize(), 14);
    QCOMPARE(w->FontDialog->Color, 0x00804020);
}

void TestSettings::styleIsNotKept() {
    QTemporaryDir dir;
    {
        Forms forms(dir.path());
        TDataBase *w = forms.window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QFont bold = w->FontDialog->Font;
        bold.setBold(true);
        w->FontDialog->Font = bold;
        // Copies the dialog object's font to the list; without this call the bold set above would
        // not be visible there.
        w->applyListFont();
        QVERIFY(w->ListView->font().bold());
        w->close();
    }
    Forms forms(dir.path());
    forms.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(forms.window()));
    QCOMPARE(forms.window()->FontDialog->Font.family(), QStringLiteral("Comic Sans MS"));
    QCOMPARE(forms.window()->ListView->font().pointSize(), 8);
    // Family and size survive but bold does not, since none of the nine keys holds a style.
    QVERIFY(!forms.window()->ListView->font().bold());
}

void TestSettings::fileBesideExecutableWhateverTheCurrentDirectory() {
    QTemporaryDir exeDir, elsewhere;
    // The two files differ in Left, so the x position alone tells which one was read.
    writeFile(exeDir.filePath(QStringLiteral("talmera.ini")), "[Window]\nLeft=33\n");
    writeFile(elsewhere.filePath(QStringLiteral("talmera.ini")), "[Window]\nLeft=44\n");
    // The current directory belongs to the whole process, so it is remembered here and put back
    // for the tests that follow.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    {
        Forms forms(exeDir.path());
        QCOMPARE(forms.window()->x(), 33);
        forms.window()->move(66, 52);
        forms.window()->close();
    }
    // Restored ahead of the remaining checks, because a failed check returns from the function at
    // once.
    QDir::setCurrent(before);
    QVERIFY(readFile(exeDir.filePath(QStringLiteral("talmera.ini"))).contains("Left=66"));
    // Compared byte for byte: the file in the current directory must be neither updated nor
    // reformatted.
    QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("talmera.ini"))),
             QByteArray("[Window]\nLeft=44\n"));
}

void TestSettings::unwritableExecutableDirectoryFallsBackToUserConfig_data() {
    QTest::addColumn<bool>("iniIsADirectory");
    QTest::newRow("directory that cannot be written") << false;
    QTest::newRow("talmera.ini that is a directory") << true;
}

void TestSettings::unwritableExecutableDirectoryFallsBackToUserConfig() {
    QFETCH(bool, iniIsADirectory);
    QTemporaryDir dir;
    QString exeDir = dir.path();
    if (iniIsADirectory) {
        // A directory holding the file's name makes the path exist without being openable as a
        // file, although its parent stays writable.
        QVERIFY(QDir(exeDir).mkdir(QStringLiteral("talmera.ini")));
    } else {
        // An installed copy: nothing can be created beside the executable. Root
        // may write into any directory it owns, so there a directory of /proc
        // stands in.
        QFile::setPermissions(exeDir, QFile::ReadOwner | QFile::ExeOwner);
        // Actually creating a file is the test, since permission bits do not bind root. If it
        // succeeds, the probe is deleted and the other directory is used.
        if (QFile probe(exeDir + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            exeDir = QStringLiteral("/proc/self");
        }
    }
    const QString user = TDataBase::userSettingsPath();
    // This path lies outside the temporary directory and is shared between tests, so a leftover
    // file could supply the values this one expects to see written.
    QFile::remove(user);
    {
        Forms forms(exeDir);
        forms.window()->move(71, 52);
        forms.window()->close();
    }
    QVERIFY2(readFile(user).contains("Left=71"), qPrintable(user));
    {
        // The next run reads what the last one wrote.
        Forms forms(exeDir);
        // Reading must choose the same fallback as writing, or the settings would be saved and
        // then never found.
        QCOMPARE(forms.window()->x(), 71);
        forms.window()->close();
    }
    QFile::remove(user);
    // Write permission is given back so that QTemporaryDir can delete the directory when it goes
    // out of scope.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettings::installedCopyKeepsSettingsInUserConfig_data() {
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed: share/talmera beside bin") << true;
    QTest::newRow("build directory or a folder of its own") << false;
}

void TestSettings::installedCopyKeepsSettingsInUserConfig() {
    QFETCH(bool, installed);
    // A writable bin directory, as /usr/bin is to root, holding a file an
    // older version wrote there.
    QTemporaryDir prefix;
    const QDir root(prefix.path());
    QVERIFY(root.mkpath(QStringLiteral("bin")));
    // The two rows differ in this directory alone; its presence next to bin is what marks the copy
    // as installed.
    if (installed) QVERIFY(root.mkpath(QStringLiteral("share/talmera")));
    const QString exeDir = root.filePath(QStringLiteral("bin"));
    const QString beside = exeDir + QStringLiteral("/talmera.ini");
    writeFile(beside, "[Window]\nLeft=44\n");
    const QString user = TDataBase::userSettingsPath();
    QFile::remove(user);
    {
        Forms forms(exeDir);
        // An installed copy ignores Left=44 beside the executable and starts at the default 95,
        // even though that file is readable. Otherwise the file is used and gives 44.
        QCOMPARE(forms.window()->x(), installed ? 95 : 44);
        forms.window()->move(71, 52);
        forms.window()->close();
    }
    // Together with the next check, this shows that exactly one of the two places receives the new
    // position: beside the executable when not installed, the user's file when installed.
    QCOMPARE(readFile(beside).contains("Left=71"), !installed);
    QCOMPARE(QFileInfo::exists(user), installed);
    if (installed) {
        QVERIFY2(readFile(user).contains("Left=71"), qPrintable(user));
        QCOMPARE(readFile(beside), QByteArray("[Window]\nLeft=44\n"));
        // The next run reads the user's file.
        Forms forms(exeDir);
        QCOMPARE(forms.window()->x(), 71);
        forms.window()->close();
    }
    QFile::remove(user);
}

void TestSettings::viewOptionsLeaveCollectionUnchanged() {
    Forms forms;
    TDataBase *w = forms.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->mNewClick();
    // The checks at the end mean something only if a collection is open and starts out with
    // nothing to save.
    QVERIFY(w->Opened && w->Saved());
    // Triggered twice, the toggle returns to where it began, with the toolbar shown and the action
    // checked.
    w->mToolBar->trigger();
    w->mToolBar->trigger();
    QVERIFY(!w->ToolBar->isHidden());
    QVERIFY(w->mToolBar->isChecked());
    Modals modals;
    // Confirm the font dialog with a bold font in a colour of its list.
    modals.answer([](QWidget *dialog) {
        auto *chooser = dialog->findChild<QFontDialog *>(QStringLiteral("FontChooser"));
        QVERIFY(chooser);
        chooser->setCurrentFont(
            QFontDatabase::font(QStringLiteral("DejaVu Sans"), QStringLiteral("Bold"), 10));
        auto *colors = dialog->findChild<QComboBox *>(QStringLiteral("FontColor"));
        QVERIFY(colors);
        // The colour is found by its visible Russian name. If that text were missing, findText
        // would give -1, the box would have no selection, and the colour checks below would catch
        // it.
        colors->setCurrentIndex(colors->findText(QStringLiteral("Красный")));
        static_cast<QDialog *>(dialog)->accept();
    });
    w->mFontClick();
    QVERIFY(modals.allAnswered());
    QVERIFY(w->ListView->font().bold());
    QCOMPARE(w->FontDialog->Color, 0x0000FF);
    QCOMPARE(w->ListView->palette().color(QPalette::Text), QColor(Qt::red));
    // Cancelling changes nothing.
    modals.answer(Modals::reject());
    w->mFontClick();
    QVERIFY(w->ListView->font().bold());
    QVERIFY(w->Saved());
    // Font and toolbar are settings of the program, not part of the collection, so they must not
    // make Save available.
    QVERIFY(!w->mSave->isEnabled());
}

// Sixteen rows: for each of two faces, two keys in three fields, plus two rows with a size typed
// first. The second face is one the system is not expected to have, to check that its stored name
// survives the dialog.
void TestSettings::fontDialogAnsweredByKeys_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("where"); // the field the key is pressed in
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed"); // typed into that field first
    QTest::addColumn<bool>("confirmed");
    for (const char *face : {"DejaVu Serif", "No Such Face 123"}) {
        // The test recognises "size" and "colour" by these exact words; "first field" matches
        // neither and means whichever widget has the focus when the dialog opens.
        for (const char *where : {"first field", "size", "colour"}) {
            QTest::addRow("%s, Enter in the %s", face, where)
                << face << where << int(Qt::Key_Return) << QString() << true;
            QTest::addRow("%s, Esc in the %s", face, where)
                << face << where << int(Qt::Key_Escape) << QString() << false;
        }
        QTest::addRow("%s, a size typed, Enter", face)
            << face << "size" << int(Qt::Key_Return) << "14" << true;
        QTest::addRow("%s, a size typed, Esc", face)
            << face << "size" << int(Qt::Key_Escape) << "14" << false;
    }
}

void TestSettings::fontDialogAnsweredByKeys() {
    QFETCH(QString, face);
    QFETCH(QString, where);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("talmera.ini")),
              "[Font]\nName=" + face.toUtf8() + "\nSize=12\nColor=255\n");
    {
        Forms forms(dir.path());
        TDataBase *w = forms.window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Taken after showing, when the list already has its font from the file, as the reference
        // for what the dialog may change.
        const QFont before = w->ListView->font();
        Modals modals;
        bool closed = false;
        modals.answer([&](QWidget *dialog) {
            auto *chooser = dialog->findChild<QFontDialog *>(QStringLiteral("FontChooser"));
            QVERIFY(chooser);
            // Used as it stands for the "first field" rows, which therefore also check that the
            // dialog opens with the focus on something inside it.
            QWidget *field = QApplication::focusWidget();
            if (where == u"size") {
                // The chooser's three fields: face, style, size.
                const QList<QLineEdit *> edits = chooser->findChildren<QLineEdit *>();
                QVERIFY(edits.size() >= 3);
                // The size field is picked by its place among the chooser's line edits, so this
                // depends on the order in which Qt's dialog creates them.
                field = edits.at(2);
                field->setFocus();
            } else if (where == u"colour") {
                field = dialog->findChild<QComboBox *>(QStringLiteral("FontColor"));
                field->setFocus();
            }
            QVERIFY(field && dialog->isAncestorOf(field));
            if (!typed.isEmpty()) {
                // Selecting the old text first makes the typed 14 replace the 12 instead of being
                // added to it.
                static_cast<QLineEdit *>(field)->selectAll();
                QTest::keyClicks(field, typed);
            }
            QTest::keyClick(field, Qt::Key(key));
            // Recorded inside the callback, straight after the key, so that a dialog closed later
            // by other means does not count.
            closed = !dialog->isVisible();
        });
        w->mFontClick();
        QVERIFY(modals.allAnswered());
        QVERIFY(modals.unexpected.isEmpty());
        QVERIFY2(closed, "the key left the dialog open");
        // The stored face name must remain even when the system lacks it and shows another in its
        // place.
        QCOMPARE(w->FontDialog->Font.family(), face);
        QCOMPARE(w->FontDialog->Color, 255);
        // The font stays as it was except in the row that types 14 and confirms. Typing 14 and
        // pressing Esc must leave 12.
        QFont expected = before;
        if (confirmed && !typed.isEmpty()) expected.setPointSize(typed.toInt());
        // Compared with the family the list had before, not with the name in the file, because a
        // missing face is shown under another family.
        QCOMPARE(w->ListView->font().family(), expected.family());
        QCOMPARE(w->ListView->font().pointSize(), expected.pointSize());
        QCOMPARE(w->ListView->font().italic(), false);
        QCOMPARE(w->ListView->font().bold(), false);
        // Confirming without a change must not bring in a style or stretch from whatever font the
        // chooser matched.
        QCOMPARE(w->ListView->font().stretch(), before.stretch());
        w->close();
    }
    const IniFile after(dir.filePath(QStringLiteral("talmera.ini")));
    // The file must still name the requested face after closing, so a substitute used for display
    // never replaces the stored choice.
    QCOMPARE(after.readString(QStringLiteral("Font"), QStringLiteral("Name"), QString()), face);
    QCOMPARE(after.readInteger(QStringLiteral("Font"), QStringLiteral("Size"), 0),
             confirmed && !typed.isEmpty() ? typed.toInt() : 12);
}

// The moc output is included after this line because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same translation unit.
TALMERA_TEST_MAIN(TestSettings)
#include "test_settings.moc"
