#pragma once

#include "platform/FormOnUse.h"
#include "platform/ModalForm.h"

#include <QTimer>

#include <array>

class QComboBox;
class QCompleter;
class QLabel;
class QPushButton;
class ValueHistory;

// The record editor: the number of the record and its five texts, each typed or
// picked from that field's value history. The five histories are the main
// window's (a file's histories load with no editor built); the five combo
// boxes show them as their models.
class TChangeDisk : public ModalForm {
    Q_OBJECT
public:
    static constexpr int MaxLength = 99;

    TChangeDisk(const std::array<ValueHistory *, 5> &histories, QWidget *parent = nullptr);

    QLabel *pNumber, *eNumber;
    QLabel *pName, *pAuthor, *pType, *pPerson, *pComment;
    QComboBox *eName, *eAuthor, *eType, *ePerson, *eComment;
    QPushButton *BitBtn1; // "Clear": the history cleanup dialog
    QPushButton *BtnOk, *BtnCancel;
    // Names a character the fields refused, for NoticeMs or until the next refusal.
    QLabel *pNotice;
    static constexpr int NoticeMs = 3000;

    std::array<QComboBox *, 5> Edits;        // name, author, type, person, comment
    std::array<QLabel *, 6> Captions;        // number, then the five fields
    std::array<ValueHistory *, 5> Histories; // the models of Edits, in the same order

    void FormShow();
    void BtnOkClick();
    void BtnCancelClick();
    void BtnClear();

    // The text of field i as typed or picked, and setting it.
    QString text(int i) const;
    void setText(int i, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void showRefused(int field, const QString &character);
    void hideNotice();
    void placeNotice();
    QTimer m_noticeTime;
    int m_noticeField = 0;

    std::array<QCompleter *, 5> m_matches{}; // the list of matching values under each field
};

extern FormOnUse<TChangeDisk> ChangeDisk;
