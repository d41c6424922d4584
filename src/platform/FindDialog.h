#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The modeless find dialog: the text to find (at most 255 characters, kept
// between uses), Find next and Cancel. The search always runs downwards, case
// sensitive, on any part of a text; the controls that would change that are
// shown but disabled.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxLength = 255;

    explicit TFindDialog(QWidget *parent = nullptr);

    QString findText() const;
    void setFindText(const QString &text);
    // Shows the dialog, or brings it to the front when it is already shown.
    void execute();

signals:
    void find();

private:
    QLineEdit *m_text;
    QPushButton *m_findNext;
};
