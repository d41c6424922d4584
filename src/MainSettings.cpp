#include "Main.h"

#include "MainCommon.h"
#include "core/IniFile.h"
#include "core/TalmeraError.h"
#include "platform/AppDir.h"
#include "platform/Guard.h"
#include "platform/ModalForm.h"
#include "platform/StatusLine.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

using talmera::connectGuarded;
using namespace talmera::window;

// ---------------------------------------------------------------------------
// Settings and view options

QString TDataBase::userSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u'/' +
           kSettingsName;
}

namespace {

// An installed copy has its share directory beside its bin directory, as
// installing lays them out; its settings are the user's, wherever the
// executable lies and whoever may write there (root may write /usr/bin).
// A copy in its build directory or a folder of its own keeps them beside it.
bool installedCopy() {
    return QFileInfo(talmera::executableDir() + QStringLiteral("../share/talmera")).isDir();
}

// The directory of the executable can hold the settings when it is no
// installed copy's and a file can be created there, or the file there can be
// rewritten.
bool executableDirWritable() {
    if (installedCopy()) return false;
    const QString dir = talmera::executableDir();
    const QFileInfo file(dir + kSettingsName);
    return QFileInfo(dir).isWritable() && (!file.exists() || (file.isFile() && file.isWritable()));
}

// Where a window of these bounds can be reached: where it is, unless most
// of it lies off every screen (a screen since removed, a hand-edited file);
// then on the nearest screen, its top left corner in view.
QPoint reachablePosition(const QRect &stored) {
    // A window not laid out yet may have no size; it still has a place.
    const QRect bounds(stored.topLeft(), stored.size().expandedTo(QSize(1, 1)));
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return bounds.topLeft();
    const auto area = [](const QRect &r) { return qint64(r.width()) * r.height(); };
    qint64 shown = 0;
    for (const QScreen *screen : screens)
        shown = std::max(shown, area(bounds & screen->availableGeometry()));
    if (2 * shown >= area(bounds)) return bounds.topLeft();
    const auto distance = [&bounds](const QRect &r) {
        const QPoint c = bounds.center();
        const qint64 dx = std::max({r.left() - c.x(), 0, c.x() - r.right()});
        const qint64 dy = std::max({r.top() - c.y(), 0, c.y() - r.bottom()});
        return dx * dx + dy * dy;
    };
    QRect nearest = screens.first()->availableGeometry();
    for (const QScreen *screen : screens)
        if (distance(screen->availableGeometry()) < distance(nearest))
            nearest = screen->availableGeometry();
    const QPoint last =
        nearest.bottomRight() - QPoint(bounds.width(), bounds.height()) + QPoint(1, 1);
    return {std::max(nearest.left(), std::min(bounds.left(), last.x())),
            std::max(nearest.top(), std::min(bounds.top(), last.y()))};
}

} // namespace

QString TDataBase::settingsPathForReading() const {
    // Beside the executable first, unless a copy that cannot be rewritten there
    // was superseded by the user's own.
    const QString beside = talmera::executableDir() + kSettingsName;
    const QString user = userSettingsPath();
    const QFileInfo file(beside);
    // A file beside an installed program was left there by an older version.
    if (installedCopy()) return user;
    // A directory of that name holds no settings: they are written to the user's copy.
    if (file.isFile() && (executableDirWritable() || !QFileInfo::exists(user))) return beside;
    return QFileInfo::exists(user) ? user : beside;
}

void TDataBase::ReadWriteSettings(bool Load) {
    const QString Window = QStringLiteral("Window"), Font = QStringLiteral("Font"),
                  Bar = QStringLiteral("ToolBar");
    if (Load) {
        const IniFile ini(settingsPathForReading());
        const auto read = [&ini](const QString &section, const char *key, qint32 def) {
            return ini.readInteger(section, QLatin1String(key), def);
        };
        // Sizes beyond what a window system can show are cut to its limit.
        const auto bounded = [](qint32 v) { return std::clamp(v, -32768, 32767); };
        // A window larger than all screens together only costs memory: its
        // size is cut to theirs.
        const QSize screens = QGuiApplication::primaryScreen()
                                  ? QGuiApplication::primaryScreen()->availableVirtualSize()
                                  : QSize(32767, 32767);
        move(x(), bounded(read(Window, "Top", 52)));
        move(bounded(read(Window, "Left", 95)), y());
        resize(std::min(bounded(read(Window, "Width", 592)), screens.width()), height());
        resize(width(), std::min(bounded(read(Window, "Height", 463)), screens.height()));
        move(reachablePosition(QRect(pos(), size())));
        switch (read(Window, "State", 0)) {
        case 1:
            setWindowState(Qt::WindowMinimized);
            break;
        case 2:
            setWindowState(Qt::WindowMaximized);
            break;
        default:
            setWindowState(Qt::WindowNoState);
            break;
        }

        FontDialog->Font.setFamily(
            ini.readString(Font, QStringLiteral("Name"), QStringLiteral("Comic Sans MS")));
        const qint32 size = read(Font, "Size", 8);
        // Qt refuses sizes below 1; an absurd size would only freeze the list.
        FontDialog->Font.setPointSize(size >= 1 && size <= 500 ? size : 8);
        FontDialog->Color = read(Font, "Color", talmera::WindowTextColor);

        ToolBar->setVisible(ini.readBool(Bar, QStringLiteral("Visible"), true));
        mToolBar->setChecked(!ToolBar->isHidden());
        readRecent(ini);
        return;
    }

    saveSettings([&](IniFile &ini) {
        const auto write = [&ini](const QString &section, const char *key, qint32 value) {
            ini.writeInteger(section, QLatin1String(key), value);
        };
        write(Window, "Top", y());
        write(Window, "Left", x());
        write(Window, "Width", width());
        write(Window, "Height", height());
        write(Window, "State", isMinimized() ? 1 : isMaximized() ? 2 : 0);
        ini.writeString(Font, QStringLiteral("Name"), FontDialog->Font.family());
        const int points = FontDialog->Font.pointSize() > 0
                               ? FontDialog->Font.pointSize()
                               : QFontInfo(FontDialog->Font).pointSize();
        write(Font, "Size", points);
        write(Font, "Color", FontDialog->Color);
        ini.writeBool(Bar, QStringLiteral("Visible"), !ToolBar->isHidden());
        // The recent list stays as the file has it: written as it changed,
        // it holds what other copies of the program added since. Only one
        // that could not be written then is written now.
        if (!m_recentAsFile) writeRecent(ini);
    });
}

bool TDataBase::saveSettings(const std::function<void(IniFile &)> &change) {
    // Beside the executable first; the user's own directory when that fails.
    const QString source = settingsPathForReading();
    QString error;
    if (executableDirWritable() &&
        IniFile::update(source, talmera::executableDir() + kSettingsName, change, &error))
        return true;
    const QString user = userSettingsPath();
    if (QDir().mkpath(QFileInfo(user).path()) && IniFile::update(source, user, change, &error))
        return true;
    qWarning("talmera: the settings were not saved: %s", qPrintable(error));
    return false;
}

void TDataBase::applyListFont() {
    ListView->setFont(shownFont(FontDialog->Font));
    QPalette palette = ListView->palette();
    palette.setColor(QPalette::Text, talmera::toQColor(FontDialog->Color, QApplication::palette()));
    ListView->setPalette(palette);
    ListView->verticalHeader()->setDefaultSectionSize(QFontMetrics(ListView->font()).height() + 4);
}

void TDataBase::mFontClick() {
    // The list's font as stored: a face this system lacks keeps its name.
    const QFont listFont = FontDialog->Font;
    if (!FontDialog->execute(this)) {
        FontDialog->Font = listFont;
        return;
    }
    applyListFont();
}

void TDataBase::focusWorkArea() {
    if (!Opened || !m_workArea || PageControl->isHidden())
        setFocus();
    else if (PageControl->currentWidget() == SheetData)
        ListView->setFocus();
    else
        PageControl->setFocus();
}

void TDataBase::mToolBarClick() {
    if (mToolBar->isChecked()) {
        ToolBar->hide();
        mToolBar->setChecked(false);
    } else {
        ToolBar->show();
        mToolBar->setChecked(true);
    }
}

// ---------------------------------------------------------------------------
// Opening from outside the window

void TDataBase::openArguments(const QStringList &arguments) {
    if (arguments.isEmpty()) return;
    if (arguments.size() == 1 && QFileInfo(arguments.first()).isFile()) {
        // Nobody has asked for a window yet: a file that cannot be read is
        // reported like one that is not a collection, not with an error box.
        try {
            OpenFile(QFileInfo(arguments.first()).absoluteFilePath());
        } catch (const talmera::Error &) {
            Opened = false;
        }
        if (Opened) return;
    }
    StatusLine->setText(QStringLiteral("Ошибка открытия файла"));
}

namespace {

// A regular file this process may read, the one kind a collection can be.
bool isReadableFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(native.constData(), R_OK) == 0;
}

} // namespace

void TDataBase::openDropped(const QString &path) {
    // Looked at before the open collection is closed: a directory or a FIFO
    // named like a collection would close it for nothing.
    if (!isReadableFile(path)) {
        StatusLine->setText(QStringLiteral("Ошибка открытия файла"));
        return;
    }
    mCloseClick();
    OpenFile(path);
}

std::optional<QString> TDataBase::droppedCollection(const QMimeData *data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().first();
    if (!url.isLocalFile() ||
        !url.toLocalFile().endsWith(QLatin1String(".tlm"), Qt::CaseInsensitive))
        return std::nullopt;
    return url.toLocalFile();
}

void TDataBase::dragEnterEvent(QDragEnterEvent *event) {
    if (droppedCollection(event->mimeData())) event->acceptProposedAction();
}

void TDataBase::dragMoveEvent(QDragMoveEvent *event) {
    if (droppedCollection(event->mimeData())) event->acceptProposedAction();
}

void TDataBase::dropEvent(QDropEvent *event) {
    const std::optional<QString> path = droppedCollection(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // The drop ends first: the save question must not hold the other
    // program's drag open.
    QTimer::singleShot(0, this,
                       [this, file = *path] { talmera::guarded([&] { openDropped(file); }); });
}

// ---------------------------------------------------------------------------
// Recent collections

namespace {
const QString kRecentSection = QStringLiteral("Recent");
QString recentKey(int i) {
    return QStringLiteral("File%1").arg(i + 1);
}
} // namespace

void TDataBase::readRecent(const IniFile &ini) {
    RecentFiles.clear();
    for (int i = 0; i < RecentMax; ++i) {
        const QString path = ini.readString(kRecentSection, recentKey(i), QString());
        if (!path.isEmpty() && !RecentFiles.contains(path)) RecentFiles << path;
    }
    updateRecentMenu();
}

void TDataBase::writeRecent(IniFile &ini) const {
    // A settings file that never had a recent list gets none for an empty one.
    if (RecentFiles.isEmpty() && !ini.hasSection(kRecentSection)) return;
    for (int i = 0; i < RecentMax; ++i) {
        if (i < RecentFiles.size())
            ini.writeString(kRecentSection, recentKey(i), RecentFiles[i]);
        else
            ini.removeKey(kRecentSection, recentKey(i));
    }
}

void TDataBase::changeRecent(const std::function<void(QStringList &)> &change) {
    // Merged with what the settings file holds now and written at once, so
    // that another copy's entries stay and a crash loses none.
    const QStringList before = RecentFiles;
    if (!saveSettings([&](IniFile &ini) {
            readRecent(ini);
            change(RecentFiles);
            writeRecent(ini);
        })) {
        RecentFiles = before;
        change(RecentFiles);
        // Kept here only: reading the file again would lose the change.
        m_recentAsFile = false;
    }
    updateRecentMenu();
}

void TDataBase::refreshRecent() {
    const QString path = settingsPathForReading();
    if (m_recentAsFile && QFileInfo(path).isFile()) readRecent(IniFile(path));
}

void TDataBase::addRecent(const QString &path) {
    const QString file = QFileInfo(path).absoluteFilePath();
    changeRecent([&file](QStringList &files) {
        files.removeAll(file);
        files.prepend(file);
        while (files.size() > RecentMax)
            files.removeLast();
    });
}

void TDataBase::openRecent(int index) {
    if (index < 0 || index >= RecentFiles.size()) return;
    const QString path = RecentFiles[index];
    if (!QFileInfo(path).isFile()) {
        changeRecent([&path](QStringList &files) { files.removeAll(path); });
        StatusLine->setText(QStringLiteral("Файл %1 не найден и убран из списка")
                                .arg(QDir::toNativeSeparators(path)));
        return;
    }
    mCloseClick();
    OpenFile(path);
}

void TDataBase::updateRecentMenu() {
    mRecent->clear();
    for (int i = 0; i < RecentFiles.size(); ++i) {
        QString shown = QDir::toNativeSeparators(RecentFiles[i]);
        shown.replace(u'&', QStringLiteral("&&"));
        QAction *a = mRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        a->setObjectName(QStringLiteral("mRecent%1").arg(i + 1));
        connectGuarded(a, &QAction::triggered, this, [this, i] { openRecent(i); });
    }
    mRecent->menuAction()->setEnabled(!RecentFiles.isEmpty());
}
