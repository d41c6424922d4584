#pragma once

#include "platform/FormOnUse.h"
#include "platform/ModalForm.h"

class QLabel;
class QPushButton;

// The yes/no question: the caller writes the whole question into `Ask`, shows
// the dialog modally and takes Yes (6) as consent.
class TAskForm : public ModalForm {
    Q_OBJECT
public:
    explicit TAskForm(QWidget *parent = nullptr);

    QLabel *Ask;
    QPushButton *BitBtn1; // Yes
    QPushButton *BitBtn2; // No

    void BitBtn1Click() { setModalResult(ModalResult::Yes); }
    void BitBtn2Click() { setModalResult(ModalResult::No); }
};

extern FormOnUse<TAskForm> AskForm;
