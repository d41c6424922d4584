#include "Change.h"

#include "Clear.h"
#include "Main.h"
#include "core/RecordModel.h"
#include "core/ValueHistory.h"
#include "platform/Cp1251Validator.h"
#include "platform/Guard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>

#include <algorithm>

FormOnUse<TChangeDisk> ChangeDisk([] { return new TChangeDisk(DataBase->Histories, DataBase); });

namespace {

QLabel *panel(QWidget *parent, const char *name, const QString &caption, int x, int y, int w) {
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(x, y, w, 23);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The list of history values that match what is being typed, found without
// regard to case. Arrows move in it and Enter takes the value marked there;
// an Enter with nothing marked is the dialog's, as it is with the list shut.
class MatchList : public QCompleter {
public:
    MatchList(ValueHistory *history, QComboBox *combo) : QCompleter(combo) {
        // The matches are found here, in one pass over the history: the
        // completer's own search would ask the history for every value as a
        // variant, a fifth of a second for one letter at 100 000 values.
        auto *matches = new QStringListModel(this);
        setModel(matches);
        setCaseSensitivity(Qt::CaseInsensitive);
        setCompletionMode(QCompleter::PopupCompletion);
        setMaxVisibleItems(8);
        // Not the line edit's own completer: the combo box would then look
        // typed text up without regard to case and replace it on Enter and
        // when the focus leaves.
        setWidget(combo->lineEdit());
        popup()->setObjectName(combo->objectName() + QStringLiteral("Matches"));
        popup()->setFont(combo->font()); // a window of its own: it would take the desktop's
        popup()->setAttribute(Qt::WA_NoMouseReplay);
        // One line of one font each: measuring every match lays out thousands of texts.
        if (auto *list = qobject_cast<QListView *>(popup())) list->setUniformItemSizes(true);
        connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                [this, combo, history, matches](const QString &t) {
                    matches->setStringList(t.isEmpty() ? QStringList() : history->startingWith(t));
                    setCompletionPrefix(t);
                    if (t.isEmpty()) {
                        popup()->hide();
                        return;
                    }
                    // As wide as the whole box, under it.
                    const QPoint at = combo->lineEdit()->mapFrom(combo, QPoint(0, 0));
                    complete(QRect(at, combo->size()));
                });
        connect(this, qOverload<const QString &>(&QCompleter::activated), combo,
                [combo](const QString &t) { combo->setEditText(t); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Asking for popup() here would make it while it is being made.
        if (event->type() == QEvent::KeyPress && watched == popup()) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && !popup()->selectionModel()->hasSelection()) {
                popup()->hide();
                QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text());
                QApplication::sendEvent(widget(), &again);
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonPress && watched == popup()) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint global = mouse->globalPosition().toPoint();
            QWidget *target = QApplication::widgetAt(global);
            if (!popup()->isAncestorOf(target) && target != popup()) {
                // A press beside the list shuts it and clicks where it landed,
                // so OK or another field takes it at once: the list would eat
                // it otherwise, as lists on X11 do. Nothing else replays it.
                popup()->hide();
                if (target && target->window() == widget()->window()) {
                    const QPoint local = target->mapFromGlobal(global);
                    QMouseEvent press(QEvent::MouseButtonPress, local, global, mouse->button(),
                                      mouse->buttons(), mouse->modifiers());
                    const QPointer<QWidget> pressed(target);
                    QApplication::sendEvent(target, &press);
                    QMouseEvent release(QEvent::MouseButtonRelease, local, global, mouse->button(),
                                        Qt::NoButton, mouse->modifiers());
                    if (pressed) QApplication::sendEvent(pressed, &release);
                }
                return true;
            }
        }
        return QCompleter::eventFilter(watched, event);
    }
};

} // namespace

TChangeDisk::TChangeDisk(const std::array<ValueHistory *, 5> &histories, QWidget *parent)
    : ModalForm(parent), Histories(histories) {
    setObjectName(QStringLiteral("ChangeDisk"));
    setWindowTitle(QStringLiteral("Свойства записи"));
    setFixedSize(325, 188);
    setFont(designFont(QStringLiteral("Comic Sans MS"), 11));

    pNumber = panel(this, "pNumber", QStringLiteral("№"), 7, 8, 127);
    eNumber = panel(this, "eNumber", QString(), 136, 8, 183);
    pName = panel(this, "pName", QStringLiteral("Название"), 7, 32, 127);
    pAuthor = panel(this, "pAuthor", QStringLiteral("Автор"), 7, 56, 127);
    pType = panel(this, "pType", QStringLiteral("Категория"), 7, 80, 127);
    pPerson = panel(this, "pPerson", QStringLiteral("Кто взял"), 7, 104, 127);
    pComment = panel(this, "pComment", QStringLiteral("Комментарий"), 7, 128, 127);
    Captions = {pNumber, pName, pAuthor, pType, pPerson, pComment};

    const char *names[] = {"eName", "eAuthor", "eType", "ePerson", "eComment"};
    for (int i = 0; i < 5; ++i) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(names[i]));
        combo->setGeometry(135, 32 + 24 * i, 186, 23);
        combo->setEditable(true);
        // The history grows only on OK, never when Enter is pressed in a field.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setDuplicatesEnabled(true);
        combo->setMaxVisibleItems(8);
        ValueHistory *history = Histories[size_t(i)];
        combo->setModel(history);
        // Qt's own completion writes the rest of a longer value into the
        // field and swaps typed text for an entry of another case: the field
        // keeps what was typed, and the matches drop down instead.
        combo->setCompleter(nullptr);
        m_matches[size_t(i)] = new MatchList(history, combo);
        combo->lineEdit()->setMaxLength(MaxLength);
        auto *validator = new Cp1251Validator(combo);
        combo->lineEdit()->setValidator(validator);
        connect(validator, &Cp1251Validator::refused, this,
                [this, i](const QString &c) { showRefused(i, c); });
        Edits[size_t(i)] = combo;
    }
    eName = Edits[0];
    eAuthor = Edits[1];
    eType = Edits[2];
    ePerson = Edits[3];
    eComment = Edits[4];
    for (QComboBox *combo : Edits)
        combo->setEditText(QString());

    BitBtn1 = new QPushButton(QStringLiteral("Clear"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(7, 159, 73, 25);
    BitBtn1->setToolTip(QStringLiteral("Очистка содержимого выпадающих списков"));
    BitBtn1->setFocusPolicy(Qt::ClickFocus);
    BitBtn1->setAutoDefault(false);

    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setGeometry(157, 159, 75, 25);
    setGlyph(BtnOk, QStyle::SP_DialogOkButton);
    BtnOk->setDefault(true);

    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(245, 159, 75, 25);
    setGlyph(BtnCancel, QStyle::SP_DialogCancelButton);
    BtnCancel->setAutoDefault(false);
    setCancelButton(BtnCancel);

    // A window of its own beside the dialog: over the dialog it would hide a
    // field, and the list of matches drops down under each field.
    pNotice = new QLabel(this, Qt::ToolTip);
    pNotice->setObjectName(QStringLiteral("pNotice"));
    pNotice->setAttribute(Qt::WA_ShowWithoutActivating);
    pNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    pNotice->setFont(font());
    pNotice->setFrameStyle(QFrame::Box | QFrame::Plain);
    pNotice->setMargin(2);
    pNotice->setAutoFillBackground(true);
    QPalette tip = pNotice->palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, tip.color(QPalette::ToolTipText));
    pNotice->setPalette(tip);
    pNotice->hide();
    // Long enough to be read while typing on; a further refusal starts it again.
    m_noticeTime.setSingleShot(true);
    m_noticeTime.setInterval(NoticeMs);
    connect(&m_noticeTime, &QTimer::timeout, this, [this] { hideNotice(); });

    talmera::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { BtnClear(); });
    talmera::connectGuarded(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    talmera::connectGuarded(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

QString TChangeDisk::text(int i) const {
    return Edits.at(size_t(i))->currentText();
}

void TChangeDisk::setText(int i, const QString &text) {
    QComboBox *combo = Edits.at(size_t(i));
    // No entry stays current under a text set from outside, so nothing can
    // bring that entry's text back.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void TChangeDisk::showEvent(QShowEvent *event) {
    hideNotice();
    ModalForm::showEvent(event);
    talmera::guarded([this] { FormShow(); });
}

void TChangeDisk::hideEvent(QHideEvent *event) {
    hideNotice();
    ModalForm::hideEvent(event);
}

void TChangeDisk::showRefused(int field, const QString &character) {
    // Only what the user types or pastes is told about.
    if (!isVisible()) return;
    const char32_t code = QStringView(character).toUcs4().value(0);
    const QString named =
        QChar::isPrint(code)
            ? QStringLiteral("«%1»").arg(character)
            : QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
    pNotice->setText(QStringLiteral("Символа %1 нет в Windows-1251").arg(named));
    pNotice->adjustSize();
    m_noticeField = field;
    placeNotice();
    pNotice->show();
    pNotice->raise();
    m_noticeTime.start();
}

void TChangeDisk::placeNotice() {
    // Under the dialog, below the field's left edge; above the dialog when
    // the screen ends under it.
    const QRect frame = frameGeometry();
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    const int left = Edits.at(size_t(m_noticeField))->mapToGlobal(QPoint(0, 0)).x();
    QPoint at(left, frame.bottom() + 2);
    if (!screen.isEmpty()) {
        if (at.y() + pNotice->height() > screen.bottom())
            at.setY(frame.top() - pNotice->height() - 2);
        at.setX(std::clamp(at.x(), screen.left(),
                           std::max(screen.left(), screen.right() + 1 - pNotice->width())));
    }
    pNotice->move(at);
}

void TChangeDisk::moveEvent(QMoveEvent *event) {
    ModalForm::moveEvent(event);
    if (pNotice->isVisible()) placeNotice();
}

void TChangeDisk::hideNotice() {
    m_noticeTime.stop();
    pNotice->hide();
}

void TChangeDisk::FormShow() {
    eName->setFocus();
    for (int i = 0; i < 6; ++i)
        Captions[size_t(i)]->setText(DataBase->Records->caption(i));
    // A screen reader names each field by the caption beside it.
    for (int i = 0; i < 5; ++i)
        Edits[size_t(i)]->setAccessibleName(Captions[size_t(i) + 1]->text());
}

void TChangeDisk::BtnOkClick() {
    // The values new to the histories go in with the record, as one change.
    setModalResult(ModalResult::Ok);
}

void TChangeDisk::BtnCancelClick() {
    setModalResult(ModalResult::Cancel);
}

void TChangeDisk::BtnClear() {
    // The editor stays open under the cleanup dialog with its texts as typed.
    std::array<QString, 5> typed;
    for (int i = 0; i < 5; ++i)
        typed[size_t(i)] = text(i);
    ClearForm->exec();
    for (int i = 0; i < 5; ++i)
        setText(i, typed[size_t(i)]);
}
