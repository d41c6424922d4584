#pragma once

#include "platform/FormOnUse.h"
#include "platform/ModalForm.h"

class QLabel;
class QPushButton;
class QUrl;

// The about box: title, version, credits, rights and the maker's addresses.
class TAboutForm : public ModalForm {
    Q_OBJECT
public:
    // One address serves as the link's text and as what it opens.
    static const QString WebAddress;
    static const QString EmailAddress;
    // What a click on the address opens.
    static QUrl webUrl();

    explicit TAboutForm(QWidget *parent = nullptr);

    QLabel *Image1, *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QPushButton *BitOk;

    void Label5Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern FormOnUse<TAboutForm> AboutForm;
