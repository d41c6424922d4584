/*
 * Gives the tests a private world to run in and plays the user at the keyboard. Forms builds the
 * program's windows over an executable directory of its own, and Session joins it with a Modals
 * object whose timer keeps polling, so dialogs opened by nested exec() calls get the answers armed
 * for them in order. Session::finish() ends a test by destroying the forms and only then reporting
 * stray dialogs or unused answers. Helpers that check something do so through QtTest macros, which
 * on failure leave only the helper, so the calling test runs on.
 */
#include "TestSupport.h"

#include "Application.h"
#include "Main.h"
#include "platform/AppDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <sys/resource.h>

namespace talmera::test {

void prepareEnvironment() {
    // Static, so the directory lasts until the process ends rather than vanishing when this call
    // returns.
    static QTemporaryDir home;
    const QByteArray h = QFile::encodeName(home.path());
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_RUNTIME_DIR", h);
    // A platform already chosen in the environment wins, so the tests can also be run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray fixture(const char *name) {
    QFile f(QStringLiteral(TALMERA_FIXTURES "/") + QLatin1String(name));
    // qFatal() ends the whole run: a test without its golden file has nothing to compare with.
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return f.readAll();
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    // The default action of SIGXFSZ kills the process; ignored, it lets the write fail with an
    // error instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_old = limit.rlim_cur;
    // Only the soft limit moves. The hard one stays as it was, so the destructor may raise the
    // soft limit again without privileges.
    limit.rlim_cur = bytes;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_old;
    setrlimit(RLIMIT_FSIZE, &limit);
}

QString today() {
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QByteArray savedToday(QByteArray bytes) {
    // Ten digits and points: the whole date field, no NUL.
    return bytes.replace(310, 10, today().toLatin1());
}

void typeText(QWidget *w, const QString &text) {
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

Modals::Modals() {
    qApp->installEventFilter(this);
    m_timer = startTimer(10);
}

Modals::~Modals() {
    qApp->removeEventFilter(this);
}

void Modals::reset() {
    m_pending.clear();
    seen.clear();
    unexpected.clear();
}

bool Modals::eventFilter(QObject *watched, QEvent *event) {
    // A dialog that hides may be shown again as the same object; forgetting it here lets poll()
    // treat that as a new dialog.
    if (event->type() == QEvent::Hide && watched == m_last) m_last = nullptr;
    return false;
}

void Modals::poll() {
    QWidget *w = QApplication::activeModalWidget();
    if (!w) return;
    // The timer ticks many times while one dialog stands open, yet the dialog may take only one
    // answer from the queue.
    if (w == m_last) {
        // An answer that did not end its dialog would hang the test: end it.
        if (m_answered.elapsed() > 5000) {
            unexpected << QStringLiteral("still open after its answer: ") + w->objectName();
            if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
            m_answered.restart();
        }
        return;
    }
    m_last = w;
    m_answered.restart();
    if (m_pending.empty()) {
        const auto *box = qobject_cast<QMessageBox *>(w);
        unexpected << (box ? w->objectName() + QStringLiteral(": ") + box->text()
                           : w->objectName());
        if (auto *d = qobject_cast<QDialog *>(w)) QTimer::singleShot(0, d, &QDialog::reject);
        return;
    }
    Answer a = std::move(m_pending.front());
    m_pending.pop_front();
    seen << w->objectName();
    // From a fresh event so an answer that opens a nested dialog can be answered too.
    QPointer<QWidget> target(w);
    QTimer::singleShot(0, w, [a = std::move(a), target] {
        if (target) a(target);
    });
}

Modals::Answer Modals::click(const QString &buttonName) {
    return [buttonName](QWidget *w) {
        auto *b = w->findChild<QAbstractButton *>(buttonName);
        QVERIFY2(b, qPrintable(QStringLiteral("no button ") + buttonName));
        b->click();
    };
}

Modals::Answer Modals::key(int key) {
    return [key](QWidget *w) {
        // The focused widget gets the key only when it lies inside this dialog; otherwise the
        // dialog itself does.
        QWidget *target =
            QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget())
                ? QApplication::focusWidget()
                : w;
        QTest::keyClick(target, Qt::Key(key));
    };
}

Modals::Answer Modals::reject() {
    return [](QWidget *w) {
        if (auto *d = qobject_cast<QDialog *>(w)) d->reject();
    };
}

Modals::Answer Modals::acceptFile(const QString &path) {
    return [path](QWidget *w) {
        auto *d = qobject_cast<QFileDialog *>(w);
        QVERIFY2(d, "not a file dialog");
        // Typed as a user types it: selectFile() leaves a focused name field alone.
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY2(name, "no file name field");
        name->setText(path);
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(d)->accept();
    };
}

namespace {

// The offscreen platform reports every window feature it lacks; those reports
// say nothing about the program and bury the test's own output.
QtMessageHandler g_testHandler = nullptr;
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    g_testHandler(type, context, text);
}

} // namespace

Forms::Forms(const QString &exeDir) {
    // Installed once per process: a second install would hand back quietOffscreen itself, which
    // would then call itself without end.
    if (!g_testHandler) g_testHandler = qInstallMessageHandler(quietOffscreen);
    m_exeDir = exeDir.isEmpty() ? m_dir.path() : exeDir;
    setExecutableDirForTesting(m_exeDir);
    m_window = createForms();
}

Forms::~Forms() {
    destroyForms();
    setExecutableDirForTesting(QString());
}

Session::Session() : forms(std::make_unique<Forms>()), w(forms->window()) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void Session::finish() {
    // Results are copied first and checked last: a failing QVERIFY2 returns at once, and the forms
    // must be gone by then.
    const QStringList unexpected = modals.unexpected;
    const bool answered = modals.allAnswered();
    w->Document->setSaved(); // leave without the save question
    forms.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral("; "))));
    QVERIFY2(answered, "an answer was never used");
}

void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods) {
    QWindow *target =
        QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window->windowHandle();
    QVERIFY(target);
    // Key codes below 0x10000 are the characters themselves, so Qt::Key_A (0x41) types "a";
    // Qt::Key_Return lies above and carries no text.
    const QString text = key >= 0x20 && key < 0x10000 && !(mods & Qt::ControlModifier)
                             ? QString(QChar(char16_t(key))).toLower()
                             : QString();
    QTest::sendKeyEvent(QTest::Press, target, key, text, mods);
    QTest::sendKeyEvent(QTest::Release, target, key, text, mods);
}

} // namespace talmera::test
