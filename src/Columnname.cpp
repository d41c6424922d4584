/*
 * Builds a small dialog with one text field for a column caption. OK and Cancel only set the modal
 * result; the typed text stays in ColumnName, to be read after OK and ignored after Cancel.
 */
#include "Columnname.h"

#include "Main.h"

#include "platform/Cp1251Validator.h"

#include <QLineEdit>
#include <QPushButton>

FormOnUse<TColumnNameForm> ColumnNameForm([] { return new TColumnNameForm(DataBase); });

TColumnNameForm::TColumnNameForm(QWidget *parent)
    : ModalForm(parent), ColumnName(new QLineEdit(this)), BitBtn1(new QPushButton(this)),
      BitBtn2(new QPushButton(this)) {
    setObjectName(QStringLiteral("ColumnNameForm"));
    setWindowTitle(QStringLiteral("Колонка"));
    setFixedSize(186, 73);
    setFont(designFont(QStringLiteral("Comic Sans MS"), 11));

    ColumnName->setObjectName(QStringLiteral("ColumnName"));
    // No label stands beside the field, so a screen reader needs the name given here.
    ColumnName->setAccessibleName(QStringLiteral("Колонка"));
    ColumnName->setGeometry(8, 8, 169, 23);
    // The limit counts characters; as Windows-1251 takes one byte for each, 49 characters fill 49
    // bytes.
    ColumnName->setMaxLength(MaxLength);
    ColumnName->setValidator(new Cp1251Validator(ColumnName));

    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 40, 75, 25);
    BitBtn1->setText(QStringLiteral("OK"));
    setGlyph(BitBtn1, QStyle::SP_DialogOkButton);
    BitBtn1->setDefault(true);

    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(104, 40, 75, 25);
    BitBtn2->setText(QStringLiteral("Cancel"));
    setGlyph(BitBtn2, QStyle::SP_DialogCancelButton);
    BitBtn2->setAutoDefault(false);
    setCancelButton(BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, &TColumnNameForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TColumnNameForm::BitBtn2Click);
}
