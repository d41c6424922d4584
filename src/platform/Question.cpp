/*
 * Asks a yes/no question in a modal box and waits for the answer.
 */
#include "Question.h"

#include "Guard.h"

#include <QMessageBox>

namespace talmera {

bool askYesNo(QWidget *parent, const QString &objectName, const QString &text, bool yesFirst) {
    QMessageBox box(QMessageBox::Question, applicationTitle(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(objectName);
    box.setDefaultButton(yesFirst ? QMessageBox::Yes : QMessageBox::No);
    // Named explicitly, so that Esc means no even when yes is the default.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace talmera
