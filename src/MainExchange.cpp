/*
 * Writes the collection out as CSV or a web page, reads records in from CSV and prints the
 * catalogue. The three commands take the same path: they return at once if no collection is open,
 * ask through a dialog, do the work and report on StatusLine, while failures leave as a
 * talmera::Error. Export and print only read Document and Records; import changes them, through a
 * single command pushed to Document. The dialogs start in dialogFolder(), and import and print
 * store the folder used last in m_fileDialogDir.
 */
#include "Main.h"

#include "MainCommon.h"
#include "Printing.h"
#include "core/RecordModel.h"
#include "core/SafeWrite.h"
#include "core/SystemError.h"
#include "core/TalmeraError.h"
#include "core/ValueHistory.h"
#include "document/Commands.h"
#include "platform/Guard.h"
#include "platform/StatusLine.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTableView>
#include <QTimer>

#include <cerrno>

using talmera::connectGuarded;
using namespace talmera::window;

// ---------------------------------------------------------------------------
// Export, import, print

namespace {

// The file types of Export; the choice of type is the choice of format.
const char16_t *const kExportTypes[] = {u"Текст CSV, UTF-8 (*.csv)",
                                        u"Текст CSV, Windows-1251 (*.csv)",
                                        u"Веб-страница (*.html *.htm)"};
// Goes with kExportTypes by position, and the position is also cast to Exchange::Format. A new
// type must therefore be added at the same place in both arrays and in that enumeration.
const char16_t *const kExportSuffixes[] = {u"csv", u"csv", u"html"};
// The file types of Import: the first and the last detect the encoding.
const char16_t *const kImportTypes[] = {u"Текст CSV (*.csv *.txt)",
                                        u"Текст CSV, UTF-8 (*.csv *.txt)",
                                        u"Текст CSV, Windows-1251 (*.csv *.txt)", u"Все файлы (*)"};
// How many bad rows the question lists before it only counts the rest.
constexpr int kBadRowsShown = 20;

QStringList types(const auto &list) {
    QStringList out;
    for (const char16_t *t : list)
        out << str(t);
    return out;
}

} // namespace

void TDataBase::mExportClick() {
    if (!Opened) return;
    const QStringList filters = types(kExportTypes);
    // A collection without a file of its own lends its title as the proposed name; otherwise the
    // file's name is used without its last suffix, so music.old.dat proposes music.old.
    const bool ownFile = FileName() != NewFileName && !FileName().isEmpty();
    QString base = ownFile ? QFileInfo(FileName()).completeBaseName() : Document->name();
    // A slash in a title would be read as a folder: Rock/Pop becomes Rock_Pop.
    base.replace(u'/', u'_');
    // The type chosen last time.
    const int chosenType = std::clamp(m_exportType, 0, int(filters.size()) - 1);
    // A function that makes the dialog, not the dialog itself: chooseToWrite gets a new one from
    // the path and type it passes in. filters is captured by reference, which holds because the
    // call ends before this method does.
    const auto make = [this, &filters](const Chosen &typed) {
        std::unique_ptr<QFileDialog> dialog =
            fileDialog(true, QStringLiteral("ExportDialog"), QStringLiteral("Экспорт"), filters);
        QFileDialog *d = dialog.get();
        d->selectNameFilter(typed.type);
        // indexOf gives -1 for a filter it does not find, and max turns that into the first type.
        // The same guard is used below before each index into the suffixes.
        const qsizetype type = std::max<qsizetype>(filters.indexOf(d->selectedNameFilter()), 0);
        d->setDefaultSuffix(str(kExportSuffixes[type]));
        if (const QString folder = dialogFolder(); !folder.isEmpty()) d->setDirectory(folder);
        d->selectFile(typed.path);
        // A new type changes the suffix of the name typed so far.
        connect(d, &QFileDialog::filterSelected, d, [d, filters](const QString &f) {
            const qsizetype i = std::max<qsizetype>(filters.indexOf(f), 0);
            const QString suffix = str(kExportSuffixes[i]);
            d->setDefaultSuffix(suffix);
            // fileNameEdit is a child of Qt's own file dialog. Where it is not found, only the
            // default suffix changes and the typed name stays.
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name) return;
            const QFileInfo typedName(name->text());
            const QString old = typedName.suffix().toLower();
            // Only suffixes that Export itself gives are replaced: list.csv becomes list.html,
            // while list.v2 is left alone because v2 may be part of the name.
            if (old == u"csv" || old == u"html" || old == u"htm")
                name->setText(typedName.completeBaseName() + u'.' + suffix);
        });
        return dialog;
    };
    // Asked, as Save as asks, about the name with its suffix added.
    const std::optional<Chosen> chosen = chooseToWrite(
        make, {base + u'.' + str(kExportSuffixes[chosenType]), filters[chosenType]}, false);
    if (!chosen) {
        StatusLine->setText(QStringLiteral("Отмена экспорта"));
        return;
    }
    const QString path = chosen->path;
    // The extension typed wins over the type chosen: a page named .html is a page.
    const qsizetype type = std::max<qsizetype>(filters.indexOf(chosen->type), 0);
    m_exportType = int(type);
    // The whole export is built in memory first, so an error in the conversion occurs before a
    // file is touched.
    const QByteArray bytes =
        Exchange::exportAs(Exchange::formatFor(path, Exchange::Format(type)),
                           {Document->name(), Document->author(), Document->creationDate(),
                            Document->modificationDate()},
                           *Records);
    // Whole or not at all, as a collection is saved: a full disk leaves an
    // older file of that name as it was, and a file replaced keeps its owner.
    talmera::SafeFile file(path);
    const auto failed = [&path](const char16_t *what) {
        const int error = errno; // the reason of the call that has just failed
        return talmera::Error(QString::fromUtf16(what).arg(QDir::toNativeSeparators(path),
                                                           talmera::systemErrorText(error)));
    };
    // Cleared so that a failure that does not set errno is not explained by the reason of some
    // earlier call.
    errno = 0;
    // Unbuffered, so a write that fails does so inside writeFully, while errno still tells why,
    // and not later when a buffer is emptied.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failed(u"Не удалось создать файл %1: %2");
    // commit is reached only if the bytes were written in full; after a short write the test stops
    // there and the target is not replaced.
    if (!talmera::writeFully(file, bytes) || !file.commit())
        throw failed(u"Не удалось записать файл %1: %2");
    StatusLine->setText(QStringLiteral("Коллекция экспортирована"));
}

void TDataBase::mImportClick() {
    if (!Opened) return;
    const QStringList filters = types(kImportTypes);
    const std::unique_ptr<QFileDialog> dialog =
        fileDialog(false, QStringLiteral("ImportDialog"), QStringLiteral("Импорт"), filters);
    if (const QString folder = dialogFolder(); !folder.isEmpty()) dialog->setDirectory(folder);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // Stored after a cancel too, so the folder the user went to is kept for next time.
    m_fileDialogDir = dialog->directory().absolutePath();
    if (!accepted || dialog->selectedFiles().isEmpty()) {
        StatusLine->setText(QStringLiteral("Отмена импорта"));
        return;
    }
    const QString path = dialog->selectedFiles().first();
    const qsizetype type = filters.indexOf(dialog->selectedNameFilter());
    // Types 1 and 2 fix the encoding. Types 0 and 3, and a filter that is not found, give nullopt
    // and leave it to readCsv to detect.
    const std::optional<Csv::Encoding> encoding = type == 1 ? std::optional(Csv::Encoding::Utf8)
                                                  : type == 2
                                                      ? std::optional(Csv::Encoding::Windows1251)
                                                      : std::nullopt;
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw talmera::Error(
            QStringLiteral("Не удалось открыть файл %1: %2")
                .arg(QDir::toNativeSeparators(path), talmera::systemErrorText(errno)));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so a cut-off file can be told from a short one
    // only by asking error().
    if (file.error() != QFileDevice::NoError)
        throw talmera::Error(
            QStringLiteral("Не удалось прочитать файл %1: %2")
                .arg(QDir::toNativeSeparators(path), talmera::systemErrorText(errno)));
    file.close();

    std::array<QString, RecordModel::ColumnCount> captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions[size_t(c)] = Records->caption(c);
    Exchange::Table table = Exchange::readCsv(bytes, encoding, captions, RecordCount() == 0);
    if (table.unreadable) {
        StatusLine->setText(QStringLiteral("Отмена импорта"));
        throw talmera::Error(Exchange::describe(*table.unreadable, QFileInfo(path).fileName()));
    }
    if (!table.bad.empty() && !confirmImport(path, table)) {
        StatusLine->setText(QStringLiteral("Отмена импорта"));
        return;
    }
    // A file without rows is still taken if it brings captions and the collection is empty: the
    // import then goes on with 0 records. With records already present, or without captions, there
    // is nothing to do.
    if (table.rows.empty() && (!table.captions || RecordCount() > 0)) {
        StatusLine->setText(QStringLiteral("В файле нет записей для импорта"));
        return;
    }
    // table is moved from here and must not be used afterwards. The number of records is likewise
    // read before batch is moved into the command.
    Exchange::Batch batch = Exchange::prepare(std::move(table), *Records, Histories);
    const int added = int(batch.records.size());
    Document->push(new talmera::ImportRecords(Document, std::move(batch), selectedRow()));
    StatusLine->setText(QStringLiteral("Импортировано записей: %1").arg(added));
}

bool TDataBase::confirmImport(const QString &path, const Exchange::Table &table) {
    // Returns true only for an explicit Yes. If no good rows are left, the box has just an Ok
    // button, so the answer is false and the caller cancels the import.
    std::array<QString, RecordModel::ColumnCount> captions;
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        captions[size_t(c)] = Records->caption(c);
    QStringList lines;
    for (size_t i = 0; i < table.bad.size() && i < size_t(kBadRowsShown); ++i)
        lines << Exchange::describe(table.bad[i], captions);
    // With 23 bad rows, 20 are described and this line counts the other 3. The test also keeps the
    // unsigned subtraction from wrapping round.
    if (table.bad.size() > size_t(kBadRowsShown))
        lines << QStringLiteral("… и ещё строк: %1").arg(table.bad.size() - kBadRowsShown);
    const bool any = !table.rows.empty();
    QMessageBox box(any ? QMessageBox::Question : QMessageBox::Warning, QStringLiteral("Импорт"),
                    QStringLiteral("Эти строки файла %1 не могут стать записями:")
                        .arg(QFileInfo(path).fileName()),
                    any ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ImportQuestion"));
    box.setInformativeText(
        lines.join(u'\n') + QStringLiteral("\n\n") +
        (any ? QStringLiteral("Импортировать остальные записи (%1) без этих строк?")
                   .arg(table.rows.size())
             : QStringLiteral("Других записей в файле нет, импортировать нечего.")));
    if (any) box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void TDataBase::mPrintClick() {
    if (!Opened) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Document->name());
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    // A PDF file is proposed in the folder the other dialogs start in; the
    // dialog fills its field as it shows.
    QTimer::singleShot(0, &dialog, [this, &dialog] {
        const QString folder = dialogFolder();
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        if (folder.isEmpty() || !name) return;
        QString base = FileName() == NewFileName || FileName().isEmpty()
                           ? Document->name()
                           : QFileInfo(FileName()).completeBaseName();
        base.replace(u'/', u'_');
        name->setText(QDir(folder).filePath(base + QStringLiteral(".pdf")));
    });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // outputFileName is empty when a real printer is used, and then there is no folder to
    // remember.
    if (accepted && !printer.outputFileName().isEmpty())
        m_fileDialogDir = QFileInfo(printer.outputFileName()).absolutePath();
    if (!accepted) {
        StatusLine->setText(QStringLiteral("Отмена печати"));
        return;
    }
    std::array<int, RecordModel::ColumnCount> widths{};
    // The widths come from the list as it stands on the screen, so the print follows what the user
    // sees.
    for (int c = 0; c < RecordModel::ColumnCount; ++c)
        widths[size_t(c)] = ListView->columnWidth(c);
    talmera::CataloguePrint catalogue({Document->name(), Document->author(),
                                       Document->creationDate(), Document->modificationDate()},
                                      *Records, widths, ListView->font());
    // A long catalogue shows how far it has come and can be stopped.
    std::unique_ptr<QProgressDialog> progress;
    // Called back by print; false asks it to stop. With a total of 49 no window appears, with 50
    // it does. The window is made on the first call because the total is not known before.
    const auto step = [&](int done, int total) {
        if (total < 50) return true;
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Печать коллекции…"),
                                                         QStringLiteral("Отмена"), 0, total, this);
            progress->setObjectName(QStringLiteral("PrintProgress"));
            progress->setWindowTitle(QStringLiteral("Печать"));
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
        }
        // For a modal progress dialog setValue also processes events. Without that a click on the
        // cancel button would not be noticed before the next line asks for it.
        progress->setValue(done);
        return !progress->wasCanceled();
    };
    // A negative result means stopped, 0 that printing did not start, and a positive one the pages
    // printed. The page range is 0 to 0 when the user has chosen none.
    const int pages = catalogue.print(&printer, printer.fromPage(), printer.toPage(), step);
    if (pages < 0) {
        printer.abort();
        StatusLine->setText(QStringLiteral("Печать прервана"));
        return;
    }
    if (pages == 0) {
        // A name means that the output was going to a file, so the message names that file;
        // otherwise it speaks of printing in general.
        const QString target = printer.outputFileName();
        throw talmera::Error(target.isEmpty() ? QStringLiteral("Не удалось начать печать")
                                              : QStringLiteral("Не удалось создать файл ") +
                                                    QDir::toNativeSeparators(target));
    }
    StatusLine->setText(QStringLiteral("Коллекция напечатана"));
}
