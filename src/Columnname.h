#pragma once

#include "platform/FormOnUse.h"
#include "platform/ModalForm.h"

class QLineEdit;
class QPushButton;

// The dialog in which the user gives a list column a caption of their own.
class TColumnNameForm : public ModalForm {
    Q_OBJECT
public:
    static constexpr int MaxLength = 49; // room of a caption in the collection file

    explicit TColumnNameForm(QWidget *parent = nullptr);

    QLineEdit *ColumnName;
    QPushButton *BitBtn1; // OK
    QPushButton *BitBtn2; // Cancel

    void BitBtn1Click() { setModalResult(ModalResult::Ok); }
    void BitBtn2Click() { setModalResult(ModalResult::Cancel); }
};

extern FormOnUse<TColumnNameForm> ColumnNameForm;
