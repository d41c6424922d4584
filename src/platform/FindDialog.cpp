/*
 * Builds the find dialog and leaves the searching to others: Find next only emits find(), and the
 * receiver can read findText() for what to look for. Cancel closes the window, which hides it
 * without clearing the field, so execute() can bring it back with the last text still there.
 */
#include "FindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget *parent)
    : QDialog(parent), m_text(new QLineEdit(this)), m_findNext(new QPushButton(this)) {
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Найти"));
    setModal(false);

    auto *label = new QLabel(QStringLiteral("&Найти:"), this);
    // The buddy makes the label's Alt+Н shortcut move the focus to the text field.
    label->setBuddy(m_text);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setMaxLength(MaxLength);

    auto *wholeWord = new QCheckBox(QStringLiteral("Только слово &целиком"), this);
    wholeWord->setObjectName(QStringLiteral("WholeWord"));
    wholeWord->setEnabled(false);
    auto *matchCase = new QCheckBox(QStringLiteral("С учётом &регистра"), this);
    matchCase->setObjectName(QStringLiteral("MatchCase"));
    matchCase->setEnabled(false);

    auto *direction = new QGroupBox(QStringLiteral("Направление"), this);
    direction->setObjectName(QStringLiteral("Direction"));
    direction->setEnabled(false);
    auto *up = new QRadioButton(QStringLiteral("&Вверх"), direction);
    auto *down = new QRadioButton(QStringLiteral("В&низ"), direction);
    down->setChecked(true);
    auto *dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(up);
    dirLayout->addWidget(down);

    m_findNext->setObjectName(QStringLiteral("FindNext"));
    m_findNext->setText(QStringLiteral("Найти &далее"));
    // Enter in the text field presses this button.
    m_findNext->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("FindCancel"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_text, 0, 1, 1, 2);
    grid->addWidget(m_findNext, 0, 3);
    grid->addWidget(wholeWord, 1, 0, 1, 2);
    grid->addWidget(cancel, 1, 3);
    grid->addWidget(matchCase, 2, 0, 1, 2);
    grid->addWidget(direction, 1, 2, 2, 1);
    grid->setColumnStretch(1, 1);

    connect(m_findNext, &QPushButton::clicked, this, &TFindDialog::find);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

QString TFindDialog::findText() const {
    return m_text->text();
}

// The field's length limit applies here too: a text of 300 characters is cut to its first 255.
void TFindDialog::setFindText(const QString &text) {
    m_text->setText(text);
}

// On a dialog already open show() changes nothing, so raising and activating bring it forward.
// Selecting the old text lets typing replace it.
void TFindDialog::execute() {
    show();
    raise();
    activateWindow();
    m_text->setFocus();
    m_text->selectAll();
}
