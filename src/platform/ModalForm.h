#pragma once

#include <QDialog>
#include <QStyle>

class QAbstractButton;

// The modal results the callers of a dialog test for.
namespace ModalResult {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace ModalResult

// A dialog shown modally with a modal result. Esc presses the cancel (or no)
// button; the close box ends it with Cancel.
class ModalForm : public QDialog {
    Q_OBJECT
public:
    explicit ModalForm(QWidget *parent = nullptr);

    // Ends the modal loop with `result`, as a button's handler does.
    void setModalResult(int result) { done(result); }
    void reject() override;

protected:
    void setCancelButton(QAbstractButton *button) { m_cancel = button; }
    // The button's picture from the style, put on when the dialog is first
    // shown: loading them all at start-up would slow every start.
    void setGlyph(QAbstractButton *button, QStyle::StandardPixmap glyph);
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAbstractButton *m_cancel = nullptr;
    QList<std::pair<QAbstractButton *, QStyle::StandardPixmap>> m_glyphs;
};

#include <QFont>

// The fonts of the window designs: a face and its pixel height. A face the
// system does not have gives way to the desktop's own (asking the font system
// to stand in for a missing face costs a noticeable part of the start-up).
QFont designFont(const QString &family, int pixelSize);
// `font` as it can be shown here: its face, or the desktop's own when missing.
QFont shownFont(QFont font);
