/*
 * Shows one of the five value histories in a list and removes the value picked there. Each showing
 * fills the combo box and loads the first history, a pick in the combo box loads another, and
 * closing empties the combo box again. A removal is pushed to the document as a command straight
 * away, by history number and row, so the list must keep the order of the history.
 */
#include "Clear.h"

#include "Change.h"
#include "Main.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "document/Commands.h"
#include "platform/Guard.h"
#include "platform/StatusLine.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

FormOnUse<TClearForm> ClearForm([] { return new TClearForm(DataBase); });

TClearForm::TClearForm(QWidget *parent) : ModalForm(parent) {
    setObjectName(QStringLiteral("ClearForm"));
    setWindowTitle(QStringLiteral("Очистка списков"));
    setFixedSize(219, 206);
    setFont(designFont(QStringLiteral("Comic Sans MS"), 11));

    StaticText1 = new QLabel(QStringLiteral("Выберите список:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setGeometry(12, 6, 180, 19);

    ComboBox = new QComboBox(this);
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    ComboBox->setGeometry(8, 24, 201, 23);
    ComboBox->setEditable(false);

    Label1 = new QLabel(QStringLiteral("Выберите запись:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 54, 180, 17);

    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setGeometry(8, 72, 201, 97);
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // The row of an item is passed on as its index in the history; sorting would make
    // BtnDeleteClick() name another value.
    ListBox->setSortingEnabled(false);
    ListBox->installEventFilter(this);
    // A screen reader names the list and the combo box by the captions above them.
    StaticText1->setBuddy(ComboBox);
    ComboBox->setAccessibleName(StaticText1->text());
    Label1->setBuddy(ListBox);
    ListBox->setAccessibleName(Label1->text());

    BtnDelete = new QPushButton(QStringLiteral("Удалить запись"), this);
    BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
    BtnDelete->setGeometry(8, 176, 113, 25);
    BtnDelete->setAutoDefault(false);
    BtnDelete->setEnabled(false);

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setGeometry(136, 176, 75, 25);
    setGlyph(BtnOk, QStyle::SP_DialogOkButton);
    BtnOk->setDefault(true);
    // OK is the cancel button too: removals are already made when the dialog closes, so there is
    // nothing to call off.
    setCancelButton(BtnOk);

    using talmera::connectGuarded;
    // activated comes only from a pick by the user, not from setCurrentIndex() or clear(), so
    // FormShow() has to load the first list itself.
    connectGuarded(ComboBox, &QComboBox::activated, this, [this] { ComboBoxChange(); });
    connectGuarded(ListBox, &QListWidget::itemSelectionChanged, this, [this] { UpdateControl(); });
    connectGuarded(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { setModalResult(ModalResult::Ok); });

    UpdateControl();
}

void TClearForm::showEvent(QShowEvent *event) {
    ModalForm::showEvent(event);
    talmera::guarded([this] { FormShow(); });
}

// Accepting and rejecting a dialog both end here, so the combo box is emptied whichever way it
// closes.
void TClearForm::done(int result) {
    talmera::guarded([this] { FormClose(); });
    ModalForm::done(result);
}

// Only watches the list: the event still goes on to the base class and the list, so arrow keys
// keep working.
bool TClearForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ListBox) {
        if (event->type() == QEvent::KeyPress)
            talmera::guarded([&] { ListBoxKeyDown(static_cast<QKeyEvent *>(event)->key()); });
        else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            talmera::guarded([this] { UpdateControl(); });
    }
    return ModalForm::eventFilter(watched, event);
}

void TClearForm::FormShow() {
    // Caption 0 belongs to the record number, which has no history. Entry k of the combo box
    // therefore carries caption k + 1 and stands for Histories[k]: entry 0 shows caption 1.
    for (int c = 1; c <= 5; ++c)
        ComboBox->addItem(DataBase->Records->caption(c));
    ComboBox->setCurrentIndex(0);
    ComboBoxChange();
    UpdateControl();
}

void TClearForm::ComboBoxChange() {
    ListBox->clear();
    const int k = ComboBox->currentIndex();
    // An empty combo box gives index -1, which leaves the list empty.
    if (k >= 0 && k < 5)
        ListBox->addItems(DataBase->Histories[size_t(k)]->entries().toStringList());
    UpdateControl();
}

void TClearForm::UpdateControl() {
    BtnDelete->setEnabled(!ListBox->selectedItems().isEmpty());
}

void TClearForm::BtnDeleteClick() {
    const QList<QListWidgetItem *> selected = ListBox->selectedItems();
    // The Delete key gets here even while the button is disabled.
    if (selected.isEmpty()) return;
    const int i = ListBox->row(selected.first());
    const int k = ComboBox->currentIndex();
    // takeItem() hands over ownership, hence the delete. The list is not reloaded: after row 2
    // goes, the former row 3 is row 2.
    delete ListBox->takeItem(i);
    ListBox->clearSelection();
    // Taking an item out can make a neighbour current and selected; with that cleared, a second
    // Delete does not remove the next value unasked.
    ListBox->setCurrentRow(-1, QItemSelectionModel::Clear);
    DataBase->Document->push(new talmera::RemoveHistoryValue(DataBase->Document, k, i));
    UpdateControl();
    DataBase->StatusLine->setText(QStringLiteral("Запись удалена"));
}

void TClearForm::ListBoxKeyDown(int key) {
    if (key == Qt::Key_Delete) BtnDeleteClick();
}

void TClearForm::FormClose() {
    // FormShow() appends its five captions, so without this a second showing would offer ten.
    ComboBox->clear();
}
