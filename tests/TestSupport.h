#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class TDataBase;

namespace talmera::test {

// Points HOME and the XDG directories at a private temporary directory, fixes
// the locale to Russian and runs Qt offscreen; call before the application exists.
void prepareEnvironment();

// Files, whole: read (empty when unreadable), written (the test fails when
// it cannot), and the golden files of tests/fixtures.
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray fixture(const char *name);
// Today as the Russian short date format writes it (dd.MM.yyyy), spelt out
// here rather than asked of the program, so a wrong format cannot pass.
QString today();
// A collection file's bytes with today's date as the date of saving.
QByteArray savedToday(QByteArray bytes);

// A disk that fills up: no file this process writes may grow past `bytes`
// for as long as the object lives (the write fails, the process goes on).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    unsigned long long m_old = 0;
};

// Types `text` into `w` as a keyboard would, any character (QTest::keyClicks
// knows ASCII only).
void typeText(QWidget *w, const QString &text);

// Answers modal dialogs as they appear, in order, while the code under test
// waits in exec(). A modal dialog that appears with no answer armed is closed
// and recorded in `unexpected`.
class Modals : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void(QWidget *)>;

    Modals();
    ~Modals() override;

    void answer(Answer a) { m_pending.push_back(std::move(a)); }
    bool allAnswered() const { return m_pending.empty(); }
    void reset();

    QStringList seen;       // object names of the dialogs answered, in order
    QStringList unexpected; // object names of dialogs that had no answer

    // Ready-made answers.
    static Answer click(const QString &buttonName);
    static Answer key(int key);
    static Answer reject();
    static Answer acceptFile(const QString &path); // a QFileDialog
    static Answer run(std::function<void(QWidget *)> f) { return f; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();
    std::deque<Answer> m_pending;
    QPointer<QWidget> m_last;
    QElapsedTimer m_answered;
    int m_timer = 0;
    void timerEvent(QTimerEvent *) override { poll(); }
};

// The six forms of the program, created for one test with an executable
// directory of their own.
class Forms {
public:
    // `exeDir` empty: a fresh temporary directory.
    explicit Forms(const QString &exeDir = QString());
    ~Forms();
    Forms(const Forms &) = delete;
    Forms &operator=(const Forms &) = delete;

    TDataBase *window() const { return m_window; }
    QString exeDir() const { return m_exeDir; }
    QString iniPath() const { return m_exeDir + QStringLiteral("/talmera.ini"); }

private:
    QTemporaryDir m_dir;
    QString m_exeDir;
    TDataBase *m_window;
};

// One test's program: the six forms with the main window shown, and the
// answers to its dialogs. Make it in init(); finish() it in cleanup().
class Session {
public:
    Session();
    // Destroys the forms, then fails the test for dialogs that came unasked
    // or answers that were never used.
    void finish();

    Modals modals;
    std::unique_ptr<Forms> forms;
    TDataBase *w;
};

// A key as the window system delivers it: to the window that has the
// keyboard, with the text it types.
void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

} // namespace talmera::test

#define TALMERA_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char **argv) {                                                              \
        talmera::test::prepareEnvironment();                                                       \
        TApplication app(argc, argv);                                                              \
        app.loadTranslations();                                                                    \
        TestClass tc;                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
