#include "ModalForm.h"

#include <QAbstractButton>
#include <QKeyEvent>

ModalForm::ModalForm(QWidget *parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
}

void ModalForm::reject() {
    done(ModalResult::Cancel);
}

void ModalForm::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_cancel) {
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
