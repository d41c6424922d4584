/*
 * Builds the yes/no dialog once; the question itself is written into Ask by the caller before each
 * exec(), as the main window does when it closes an unsaved collection. Each button only sets a
 * modal result, which exec() hands back to the caller.
 */
#include "Ask.h"

#include "Main.h"

#include <QLabel>
#include <QPushButton>

// DataBase is read when the lambda runs; at static initialisation it would still be null.
FormOnUse<TAskForm> AskForm([] { return new TAskForm(DataBase); });

TAskForm::TAskForm(QWidget *parent)
    : ModalForm(parent), Ask(new QLabel(this)), BitBtn1(new QPushButton(this)),
      BitBtn2(new QPushButton(this)) {
    setObjectName(QStringLiteral("AskForm"));
    setWindowTitle(QStringLiteral("Подтверждение"));
    setFixedSize(377, 70);
    const QFont font = designFont(QStringLiteral("Comic Sans MS"), 11);

    Ask->setObjectName(QStringLiteral("Ask"));
    Ask->setGeometry(0, 0, 377, 41);
    Ask->setAlignment(Qt::AlignCenter);
    Ask->setWordWrap(false);
    Ask->setFont(font);
    Ask->setText(QStringLiteral("Empty"));

    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(106, 40, 75, 25);
    BitBtn1->setText(QStringLiteral("&Yes"));
    BitBtn1->setFont(font);
    setGlyph(BitBtn1, QStyle::SP_DialogYesButton);
    BitBtn1->setDefault(true);

    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(194, 40, 75, 25);
    BitBtn2->setText(QStringLiteral("&No"));
    BitBtn2->setFont(font);
    setGlyph(BitBtn2, QStyle::SP_DialogNoButton);
    // No does not become the default button on taking the focus, so Yes stays the default.
    BitBtn2->setAutoDefault(false);
    setCancelButton(BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, &TAskForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAskForm::BitBtn2Click);
}
