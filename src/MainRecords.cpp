/*
 * Fills the info page and carries out the record, undo, search and help commands of the main
 * window. A record handler reads the selection as a stored row, runs a shared modal dialog where
 * it needs input, and pushes a command object on the document instead of editing the record
 * itself. The view may show fewer rows or another order than the collection holds, so rows are
 * translated on the way in and out of the list. A search starts below the list's current row and
 * makes its hit the current one, so repeating it carries on from there. Help gathers the documents
 * worth trying and opens them in turn until one succeeds.
 */
#include "Main.h"

#include "About.h"
#include "Ask.h"
#include "Change.h"
#include "Clear.h"
#include "Columnname.h"
#include "core/Cp1251.h"
#include "core/RecordModel.h"
#include "core/TalmeraError.h"
#include "document/Commands.h"
#include "platform/AppDir.h"
#include "platform/Guard.h"
#include "platform/OpenDocument.h"
#include "platform/StatusLine.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

using talmera::connectGuarded;

// ---------------------------------------------------------------------------
// Info page

void TDataBase::SheetPropetiesEnter() {
    fNumber->setText(Records->caption(0));
    sNumber->setText(QString::number(Records->count()));
    QLabel *const captions[] = {fName, fAuthor, fType, fWho, fComment};
    QLabel *const counts[] = {sName, sAuthor, sType, sWho, sComment};
    // Column 0 is the number, so text k has its caption in column k + 1: for k = 0 the caption
    // comes from column 1 and the count from filled(0).
    for (int k = 0; k < Record::TextCount; ++k) {
        captions[k]->setText(Records->caption(k + 1));
        counts[k]->setText(QString::number(Records->records().filled(k)));
    }
    // Counted only when the page is seen: it reads every record.
    if (PageControl->currentWidget() == SheetPropeties) showLent();
    // Last, because the accessible names are built from the label texts set above.
    nameInfoFields();
}

void TDataBase::nameInfoFields() {
    // A screen reader speaks a label's name alone: the name says what the
    // figure is and the figure itself; the description repeats the figure.
    const auto dated = [](QLabel *date, const QString &caption) {
        date->setAccessibleName(
            date->text().isEmpty() ? caption : caption + QStringLiteral(": ") + date->text());
        date->setAccessibleDescription(date->text());
    };
    dated(pDate, QStringLiteral("Дата создания"));
    dated(pLast, QStringLiteral("Дата изменения"));
    QLabel *const captions[] = {fNumber, fName, fAuthor, fType, fWho, fComment};
    QLabel *const counts[] = {sNumber, sName, sAuthor, sType, sWho, sComment};
    // Both arrays follow the column order and hold six labels; a further column needs a label in
    // each, or this loop reads past their ends.
    for (int k = 0; k < RecordModel::ColumnCount; ++k) {
        // The two-argument arg() fills both places in one pass, so a column caption that itself
        // contains %2 stays as typed.
        counts[k]->setAccessibleName(
            QStringLiteral("%1 — кол-во записей: %2").arg(captions[k]->text(), counts[k]->text()));
        counts[k]->setAccessibleDescription(counts[k]->text());
    }
}

// What is typed in the name or the author field changes the collection as it
// goes; the document merges one visit's keystrokes into one change.
void TDataBase::pNameChange() {
    // Text equal to the document's name pushes nothing, so filling the field from the document
    // adds no undo step.
    if (pName->text() != Document->name())
        Document->push(
            new talmera::EditGeneral(Document, talmera::EditGeneral::Name, pName->text()));
}

void TDataBase::pAuthorChange() {
    if (pAuthor->text() != Document->author())
        Document->push(
            new talmera::EditGeneral(Document, talmera::EditGeneral::Author, pAuthor->text()));
}

// ---------------------------------------------------------------------------
// Records

int TDataBase::selectedRow() const {
    // The list knows rows of the view, while Records and the commands take stored rows; -1 stands
    // for no selection.
    const QModelIndexList rows = ListView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : View->storedRow(rows.first().row());
}

// Takes a stored row. With focus the row also becomes the current one, from which the next search
// starts; without it only the selection moves and the current row stays where it was.
void TDataBase::selectRow(int row, bool focus) {
    QItemSelectionModel *selection = ListView->selectionModel();
    const QModelIndex index = View->index(View->include(row), 0);
    if (focus)
        selection->setCurrentIndex(index,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

namespace {

// The record as the editor holds it.
Record edited() {
    // Read after the dialog is accepted and before its fields are filled again. A number that does
    // not parse becomes 0.
    Record record;
    record.Number = ChangeDisk->eNumber->text().toInt();
    for (int i = 0; i < Record::TextCount; ++i)
        record.Texts[size_t(i)] = ChangeDisk->text(i);
    return record;
}

} // namespace

void TDataBase::mpAddClick() {
    PageControl->setCurrentWidget(SheetData);
    ListView->setFocus();
    ChangeDisk->setWindowTitle(QStringLiteral("Добавление записи"));
    // The number offered comes from the count of records, not from the highest number in use: with
    // 12 records it is 13.
    ChangeDisk->eNumber->setText(QString::number(RecordCount() + 1));
    // The dialog is shared with mpChangeClick and would otherwise still show the texts of its last
    // use.
    for (int i = 0; i < Record::TextCount; ++i)
        ChangeDisk->setText(i, QString());
    // Taken before the dialog runs, so the command gets the selection the user started from; it is
    // -1 when nothing was selected.
    const int selected = selectedRow();
    if (ChangeDisk->exec() != ModalResult::Ok) {
        StatusLine->setText(QStringLiteral("Отмена добавления записи"));
        return;
    }
    Document->push(new talmera::AddRecord(Document, edited(), selected));
    StatusLine->setText(QStringLiteral("Запись добавлена"));
}

void TDataBase::mpChangeClick() {
    const int row = selectedRow();
    if (row < 0) return;
    ChangeDisk->setWindowTitle(QStringLiteral("Изменение записи"));
    ChangeDisk->eNumber->setText(QString::number(Records->at(row).Number));
    for (int i = 0; i < Record::TextCount; ++i)
        ChangeDisk->setText(i, Records->at(row).Texts[size_t(i)]);
    if (ChangeDisk->exec() != ModalResult::Ok) {
        StatusLine->setText(QStringLiteral("Отмена изменения записи"));
        return;
    }
    // The dialog held only copies, so the stored record is untouched until this command. It is
    // pushed on every Ok, even when nothing was edited.
    Document->push(new talmera::ChangeRecord(Document, row, edited()));
    StatusLine->setText(QStringLiteral("Запись изменена"));
}

void TDataBase::mpDeleteClick() {
    if (selectedRow() < 0) return;
    AskForm->Ask->setText(QStringLiteral("Удалить запись ?"));
    if (AskForm->exec() != ModalResult::Yes) return;
    // Asked again because events are handled while the question is open, and the selection may
    // have changed or gone; the first check only avoids a question about nothing.
    const int p = selectedRow();
    if (p < 0) return;
    Document->push(new talmera::DeleteRecord(Document, p));
    StatusLine->setText(QStringLiteral("Запись удалена"));
}

void TDataBase::mpUpClick() {
    // Moving acts in the stored order, which a view does not show.
    if (!m_query.isWhole() || !View->isWhole()) return;
    const int p = selectedRow();
    // Covers both -1, nothing selected, and 0, already at the top.
    if (p <= 0) return;
    Document->push(new talmera::MoveRecord(Document, p, p - 1));
    StatusLine->setText(QStringLiteral("Запись передвинута вверх"));
}

void TDataBase::mpDownClick() {
    if (!m_query.isWhole() || !View->isWhole()) return;
    const int p = selectedRow();
    // With 5 records, row 4 is the last and has nowhere to go.
    if (p < 0 || p == RecordCount() - 1) return;
    Document->push(new talmera::MoveRecord(Document, p, p + 1));
    StatusLine->setText(QStringLiteral("Запись передвинута вниз"));
}

void TDataBase::ListViewDblClick() {
    // The selection decides, not the place clicked: with no row selected a double click adds a
    // record.
    if (selectedRow() >= 0)
        mpChangeClick();
    else
        mpAddClick();
}

void TDataBase::ListViewKeyDown(QKeyEvent *event) {
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    // Needs no check of the selection, since mpChangeClick returns when there is none.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) mpChangeClick();
    if (event->key() == Qt::Key_Up && alt) mpUpClick();
    if (event->key() == Qt::Key_Down && alt) mpDownClick();
}

void TDataBase::ListViewColumnClick(int column) {
    // Column 0, the number, keeps its caption; only the text columns can be renamed.
    if (column <= 0 || column >= RecordModel::ColumnCount) return;
    ColumnNameForm->ColumnName->setText(Records->caption(column));
    if (ColumnNameForm->exec() != ModalResult::Ok) return;
    Document->push(new talmera::RenameColumn(Document, column, ColumnNameForm->ColumnName->text()));
}

void TDataBase::mClearClick() {
    ClearForm->exec();
}

void TDataBase::mUndoClick() {
    // Comes before canUndo() and undoText(), so that both answer for the history as it stands once
    // editing has ended.
    Document->endEdits();
    if (!Document->canUndo()) return;
    // Read before undo(), after which undoText() would describe the next step back.
    const QString text = Document->undoText();
    Document->undo();
    StatusLine->setText(QStringLiteral("Отменено: ") + text);
}

void TDataBase::mRedoClick() {
    Document->endEdits();
    if (!Document->canRedo()) return;
    const QString text = Document->redoText();
    Document->redo();
    StatusLine->setText(QStringLiteral("Повторено: ") + text);
}

// ---------------------------------------------------------------------------
// Find, help, about

void TDataBase::tFindClick() {
    FindDialog->execute();
}

void TDataBase::FindDialogFind() {
    if (FindDialog.built() && FindDialog->isVisible()) FindDialog->close();
    // The list must be in front to show the hit.
    if (Opened) PageControl->setCurrentWidget(SheetData);
    ListView->setFocus();
    // The record the user or a command focused; with none, from the top.
    const QModelIndex current = ListView->currentIndex();
    const QString text = FindDialog->findText();
    // With row 4 current the search starts at 5, so a repeated search moves past the last hit. It
    // does not wrap round to the top.
    const int start = current.isValid() ? current.row() + 1 : 0;
    // Through the records shown, in the order shown.
    int hit = -1;
    // In a whole view the view's rows serve as stored rows, so start can go to the model's own
    // search unchanged.
    if (View->isWhole()) {
        hit = Records->find(start, text);
    } else {
        QByteArray bytes;
        // The texts are compared as Cp1251 bytes, so case matters. An empty text, or one with
        // characters the code page lacks, leaves hit at -1 and ends in the message below.
        if (!text.isEmpty() && Cp1251::encode(text, bytes))
            for (int v = start; v < View->rowCount() && hit < 0; ++v)
                for (int k = 0; k < Record::TextCount; ++k)
                    if (Records->records()
                            .textBytes(size_t(View->storedRow(v)), k)
                            .contains(bytes)) {
                        // Kept as a stored row, like the result of Records->find. The break leaves
                        // only the loop over the texts; the outer loop stops because hit is no
                        // longer negative.
                        hit = View->storedRow(v);
                        break;
                    }
    }
    if (hit >= 0) {
        const QModelIndex index = View->index(View->viewRow(hit), 0);
        ListView->scrollTo(index, QAbstractItemView::EnsureVisible);
        selectRow(hit, true);
        return;
    }
    // Built at the first search that finds nothing and used again afterwards; the window is its
    // parent and deletes it.
    if (!m_findEnd) {
        m_findEnd = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Поиск"),
                                    QStringLiteral("Поиск закончен"), QMessageBox::Ok, this);
        m_findEnd->setObjectName(QStringLiteral("FindEnd"));
    }
    m_findEnd->exec();
}

namespace {

// The help documents lie beside the executable; an installed program keeps
// them in its share directory.
QString helpFile(const QString &name) {
    const QString beside = talmera::executableDir() + name;
    const QString shared = talmera::executableDir() + QStringLiteral("../share/talmera/") + name;
    // When neither file exists the path beside the executable is returned, so callers must check
    // it. From /usr/bin/ the shared path is cleaned to /usr/share/talmera/help.doc.
    return QFileInfo::exists(beside) || !QFileInfo::exists(shared) ? beside
                                                                   : QDir::cleanPath(shared);
}

// Whether the desktop names a program for the file's type. Without the tool
// that knows, the desktop is left to try.
bool desktopCanOpen(const QString &path) {
    const QMimeDatabase db;
    // Name and content can disagree: a .doc that holds RTF gives two types, and a program for
    // either will do. Equal types are asked about once.
    QStringList types{db.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name(),
                      db.mimeTypeForFile(path, QMimeDatabase::MatchContent).name()};
    types.removeDuplicates();
    for (const QString &type : std::as_const(types)) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), type});
        // False both when the tool does not start and when it takes over 5 seconds; either way the
        // answer is unknown and counts as yes. The wait blocks the window.
        if (!query.waitForFinished(5000)) return true;
        // The tool prints the default program's desktop entry, or nothing when there is none.
        if (!query.readAllStandardOutput().trimmed().isEmpty()) return true;
    }
    return false;
}

} // namespace

void TDataBase::HelpClick() {
    const QString path = helpFile(QStringLiteral("help.doc"));
    if (!QFileInfo::exists(path))
        throw talmera::Error(QStringLiteral("Не найден файл справки ") +
                             QDir::toNativeSeparators(path));
    QStringList tries;
    if (desktopCanOpen(path)) tries << path;
    // No word processor, or one that does not start: the same manual as a
    // web page, in the browser.
    const QString page = helpFile(QStringLiteral("help.html"));
    if (QFileInfo::exists(page)) tries << page;
    // Also keeps the list passed to openHelp from being empty, which takeFirst() requires.
    if (tries.isEmpty())
        throw talmera::Error(QStringLiteral("Нет программы, которая открыла бы файл справки ") +
                             QDir::toNativeSeparators(path));
    openHelp(tries);
}

void TDataBase::openHelp(QStringList tries) {
    const QString path = tries.takeFirst();
    // The lambda owns copies of the path and the remaining tries, so it can outlive this call.
    // With help.doc and help.html listed, failure of the first calls openHelp with the page alone;
    // failure of the page finds the list empty and reports that last path, inside guarded() so the
    // error does not leave the callback.
    talmera::openDocument(this, path, [this, path, tries] {
        if (!tries.isEmpty()) return openHelp(tries);
        talmera::guarded([&] {
            throw talmera::Error(
                QStringLiteral("Не удалось открыть файл справки ") +
                QDir::toNativeSeparators(path) +
                QStringLiteral(": нет программы для него, или она не запускается"));
        });
    });
}

void TDataBase::AboutClick() {
    AboutForm->exec();
}
