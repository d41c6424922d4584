#include "Change.h"

#include "Clear.h"
#include "Main.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "platform/Cp1251Validator.h"
#include "platform/Guard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TChangeDisk *ChangeDisk = nullptr;

namespace {

QLabel *panel(QWidget *parent, const char *name, const QString &caption, int x, int y, int w) {
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(x, y, w, 23);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TChangeDisk::TChangeDisk(QWidget *parent) : ModalForm(parent) {
    setObjectName(QStringLiteral("ChangeDisk"));
    setWindowTitle(QStringLiteral("Свойства записи"));
    setFixedSize(325, 188);
    setFont(designFont(QStringLiteral("Comic Sans MS"), 11));

    pNumber = panel(this, "pNumber", QStringLiteral("№"), 7, 8, 127);
    eNumber = panel(this, "eNumber", QString(), 136, 8, 183);
    pName = panel(this, "pName", QStringLiteral("Название"), 7, 32, 127);
    pAuthor = panel(this, "pAuthor", QStringLiteral("Автор"), 7, 56, 127);
    pType = panel(this, "pType", QStringLiteral("Категория"), 7, 80, 127);
    pPerson = panel(this, "pPerson", QStringLiteral("Кто взял"), 7, 104, 127);
    pComment = panel(this, "pComment", QStringLiteral("Комментарий"), 7, 128, 127);
    Captions = {pNumber, pName, pAuthor, pType, pPerson, pComment};

    const char *names[] = {"eName", "eAuthor", "eType", "ePerson", "eComment"};
    for (int i = 0; i < 5; ++i) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(names[i]));
        combo->setGeometry(135, 32 + 24 * i, 186, 23);
        combo->setEditable(true);
        // The history grows only on OK, never when Enter is pressed in a field.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setDuplicatesEnabled(true);
        combo->setMaxVisibleItems(8);
        auto *history = new ValueHistory(combo);
        combo->setModel(history);
        combo->lineEdit()->setMaxLength(MaxLength);
        combo->lineEdit()->setValidator(new Cp1251Validator(combo));
        Edits[size_t(i)] = combo;
        Histories[size_t(i)] = history;
    }
    eName = Edits[0];
    eAuthor = Edits[1];
    eType = Edits[2];
    ePerson = Edits[3];
    eComment = Edits[4];
    for (QComboBox *combo : Edits)
        combo->setEditText(QString());

    BitBtn1 = new QPushButton(QStringLiteral("Clear"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(7, 159, 73, 25);
    BitBtn1->setToolTip(QStringLiteral("Очистка содержимого выпадающих списков"));
    BitBtn1->setFocusPolicy(Qt::ClickFocus);
    BitBtn1->setAutoDefault(false);

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setGeometry(157, 159, 75, 25);
    setGlyph(BtnOk, QStyle::SP_DialogOkButton);
    BtnOk->setDefault(true);

    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(245, 159, 75, 25);
    setGlyph(BtnCancel, QStyle::SP_DialogCancelButton);
    BtnCancel->setAutoDefault(false);
    setCancelButton(BtnCancel);

    talmera::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { BtnClear(); });
    talmera::connectGuarded(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    talmera::connectGuarded(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

QString TChangeDisk::text(int i) const {
    return Edits.at(size_t(i))->currentText();
}

void TChangeDisk::setText(int i, const QString &text) {
    Edits.at(size_t(i))->setEditText(text);
}

void TChangeDisk::showEvent(QShowEvent *event) {
    ModalForm::showEvent(event);
    talmera::guarded([this] { FormShow(); });
}

void TChangeDisk::FormShow() {
    eName->setFocus();
    for (int i = 0; i < 6; ++i)
        Captions[size_t(i)]->setText(DataBase->Records->caption(i));
    // A screen reader names each field by the caption beside it.
    for (int i = 0; i < 5; ++i)
        Edits[size_t(i)]->setAccessibleName(Captions[size_t(i) + 1]->text());
}

void TChangeDisk::BtnOkClick() {
    for (int i = 0; i < 5; ++i) {
        const QString value = text(i);
        ValueHistory *history = Histories[size_t(i)];
        if (!value.isEmpty() && !history->containsExact(value)) {
            history->insert(value);
            // Inserting into the model must not replace what the field shows.
            setText(i, value);
        }
    }
    setModalResult(ModalResult::Ok);
}

void TChangeDisk::BtnCancelClick() {
    setModalResult(ModalResult::Cancel);
}

void TChangeDisk::BtnClear() {
    // The editor stays open under the cleanup dialog with its texts as typed.
    std::array<QString, 5> typed;
    for (int i = 0; i < 5; ++i)
        typed[size_t(i)] = text(i);
    ClearForm->exec();
    for (int i = 0; i < 5; ++i)
        setText(i, typed[size_t(i)]);
}
