/*
 * Declares the dialog whose list mirrors the history chosen in its combo box. showEvent() and
 * done() frame each showing, and the event filter passes the list's keys and focus changes to the
 * handlers.
 */
#pragma once

#include "platform/FormOnUse.h"
#include "platform/ModalForm.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// Removes single values from the five value histories of the record editor.
class TClearForm : public ModalForm {
    Q_OBJECT
public:
    explicit TClearForm(QWidget *parent = nullptr);

    QLabel *StaticText1;
    QComboBox *ComboBox;
    QLabel *Label1;
    QListWidget *ListBox;
    QPushButton *BtnDelete;
    QPushButton *BtnOk;

    void FormShow();
    void ComboBoxChange();
    // Delete is enabled only while a value is selected.
    void UpdateControl();
    void BtnDeleteClick();
    void ListBoxKeyDown(int key);
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern FormOnUse<TClearForm> ClearForm;
